// Module factory, list operations and control definitions.
#include "engine/module_record.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/controls.h"
#include "engine/engine.h"
#include "platform/text.h"

namespace velmo {

// The first 19 entries must stay in ModuleType order, because ModuleTypeName indexes the table
// with the type. "Warp" stands twice, as type 15 and as path key 23.
const char* const kModuleNameTable[kNameTableSize] = {
    "Bitmap",    "Stain", "Pattern", "Vortex",     "Bezier",     "Cyclic",      "Line",
    "Squiggle",  "Whip",  "Star",    "Audio",      "Flow",       "Plug-In",     "Symmetry",
    "Tile",      "Warp",  "Plane",   "Sequencer",  "Random",     "PlaneCol1",   "PlaneCol2",
    "PlaneCol3", "Alpha", "Warp",    "PluginPath", "BitmapPath", "PalettePath",
};

namespace {
// Written only while the library loads (by the registrars), read-only afterwards.
ModuleOps gBuiltinOps[kModuleTypeCount];

void SetFolderPattern(char (&path)[kPathSize], const char* folder, const char* mask) {
  char buf[kPathSize * 2];
  std::snprintf(buf, sizeof buf, "%s/%s", folder, mask);
  CopyText(path, buf);
}
}  // namespace

int FindModuleType(const char* name) {
  // Only the type names are searched, so "Warp" gives 15 and not the path key at 23, and a key
  // such as "Alpha" gives -1.
  for (int i = 0; i < kModuleTypeCount; ++i)
    if (std::strcmp(kModuleNameTable[i], name) == 0) return i;
  return -1;
}

const ModuleOps& BuiltinOps(ModuleType type) {
  return gBuiltinOps[Index(type)];
}

// Registrars run during the static initialisation of other source files, in no order to rely on.
// This works because gBuiltinOps has only constant initialisers and is ready before any of them
// runs.
void RegisterBuiltinOps(ModuleType type, const ModuleOps& ops) {
  gBuiltinOps[Index(type)] = ops;
}

// Planes count from 1 and the other types leave out the first number: Plane instance 0 is "Plane
// #1", Star instance 0 is "Star" and Star instance 2 is "Star2".
void NameModule(ModuleRecord* record) {
  char buf[64];
  if (record->type == ModuleType::Plane) {
    std::snprintf(buf, sizeof buf, "%s #%lu", "Plane",
                  static_cast<unsigned long>(record->instance) + 1);
  } else if (record->instance == 0) {
    std::snprintf(buf, sizeof buf, "%s", ModuleTypeName(record->type));
  } else {
    std::snprintf(buf, sizeof buf, "%s%lu", ModuleTypeName(record->type),
                  static_cast<unsigned long>(record->instance));
  }
  CopyText(record->name, buf);
}

ModuleRecord::~ModuleRecord() {
  // Members are destroyed after this body, so pluginLibrary is still held while the state's
  // release function runs.
  FreeState(this);
  // The rest of the list goes without recursion, however long it is.
  std::unique_ptr<ModuleRecord> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

// The copy also keeps its own serial, engine and moduleLists. The control table comes over whole,
// with the current phases and the defaults.
void CopyRecordData(ModuleRecord& copy, const ModuleRecord& live) {
  copy.editorPage = live.editorPage;
  copy.outputDevice = live.outputDevice;
  copy.plane = live.plane;
  std::memcpy(copy.bitmapPath, live.bitmapPath, sizeof copy.bitmapPath);
  std::memcpy(copy.warpPath, live.warpPath, sizeof copy.warpPath);
  std::memcpy(copy.pluginPath, live.pluginPath, sizeof copy.pluginPath);
  std::memcpy(copy.alphaPath, live.alphaPath, sizeof copy.alphaPath);
  std::memcpy(copy.palettePath, live.palettePath, sizeof copy.palettePath);
  copy.controls = live.controls;
  copy.ops = live.ops;
  std::memcpy(copy.name, live.name, sizeof copy.name);
  copy.type = live.type;
  copy.instance = live.instance;
}

ModuleRecord* CreateModule(Engine& ctx, ModuleType type, uint32_t instance) {
  // The braces zero the plain members, so the state and moduleLists are null until something sets
  // them.
  auto* record = new (std::nothrow) ModuleRecord{};
  if (record == nullptr) return nullptr;
  // This must come before defineControls, because DefineControl finds the data folders through
  // EngineOf.
  EngineAccess::Attach(*record, ctx);
  record->serial = ctx.lists.nextSerial++;
  record->type = type;
  record->instance = instance;
  NameModule(record);
  if (type == ModuleType::Plane) record->plane = instance;
  // These two types leave with empty operations, no controls defined and a null moduleLists.
  if (type == ModuleType::PlugIn || type == ModuleType::Sequencer) return record;
  record->ops = BuiltinOps(type);
  record->ops.about = nullptr;
  record->moduleLists = &ctx.lists;
  if (record->ops.defineControls != nullptr) record->ops.defineControls(record);
  return record;
}

ModuleRecord* AddModule(Engine& ctx, ModuleType type) {
  std::unique_ptr<ModuleRecord>* link = &ctx.lists.heads[Index(type)];
  ModuleRecord* last = nullptr;
  // The walk ends with link at the empty pointer that will own the new record: the list head for
  // an empty list, else the last record's next.
  while (*link != nullptr) {
    last = link->get();
    link = &(*link)->next;
  }
  // Counting on from the last record gives a new name only while instances rise along the list,
  // which RemoveModule keeps up by renumbering.
  uint32_t instance = last == nullptr ? 0 : last->instance + 1;
  ModuleRecord* record = CreateModule(ctx, type, instance);
  if (record == nullptr) return nullptr;
  link->reset(record);
  ctx.lists.drawingEnabled[Index(type)] = 1;
  return record;
}

// For a record that a list owns, use RemoveModule or FreeModuleList instead, since its link would
// delete it a second time. Null does nothing.
void ReleaseRecord(ModuleRecord* record) {
  delete record;
}

void RemoveModule(Engine& ctx, const char* name) {
  ModuleLists& lists = ctx.lists;
  for (size_t t = 0; t < kModuleTypeCount; ++t) {
    if (TypeAt(t) == ModuleType::Plane) continue;
    for (std::unique_ptr<ModuleRecord>* link = &lists.heads[t]; *link != nullptr;
         link = &(*link)->next) {
      if (std::strcmp((*link)->name, name) == 0) {
        // The tail moves into the link before the record goes; otherwise destroying the record
        // would take the rest of the list with it.
        std::unique_ptr<ModuleRecord> gone = std::move(*link);
        *link = std::move(gone->next);
        // This leaves only the current list, and the later types are still searched. Going on here
        // would step through an empty link if the last record was removed.
        break;
      }
    }
  }
  // Closes the gap in the numbering: with Star, Star1 and Star2, removing "Star1" turns Star2 into
  // Star1. Names held from before the call may therefore mean another record.
  for (size_t t = 0; t < kModuleTypeCount; ++t) {
    uint32_t n = 0;
    for (ModuleRecord* r = lists.heads[t].get(); r != nullptr; r = r->next.get()) {
      r->instance = n++;
      NameModule(r);
    }
  }
}

void FreeModuleList(ModuleLists& lists, ModuleType type) {
  // Destroying the head record takes the whole chain with it, through the loop in its destructor.
  lists.heads[Index(type)].reset();
  lists.drawingEnabled[Index(type)] = 0;
}

void FreeAllModules(ModuleLists& lists) {
  for (size_t t = 0; t < kModuleTypeCount; ++t) FreeModuleList(lists, TypeAt(t));
}

ModuleRecord* FindModule(const ModuleLists& lists, const char* name) {
  for (size_t t = 0; t < kModuleTypeCount; ++t)
    for (ModuleRecord* r = lists.heads[t].get(); r != nullptr; r = r->next.get())
      if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

// The slot is not checked here and must be 0..46. The starting values are stored a second time as
// defaults, so later edits leave those intact.
int32_t DefineControl(ModuleRecord* record, int slot, int32_t id, const char* name, int32_t min,
                      int32_t max, int32_t lo, int32_t hi, int32_t defaultValue, int32_t source,
                      int32_t rate, int32_t animatable) {
  ControlTable& c = record->controls;
  CopyText(c.name[slot], name);
  const DataFolders& folders = EngineOf(*record).folders;
  // Each call sets these paths back to the folder patterns, so a file chosen for the record must
  // be stored after its last DefineControl.
  SetFolderPattern(record->bitmapPath, folders.image, "*.BMP");
  SetFolderPattern(record->warpPath, folders.warp, "*.WRP");
  SetFolderPattern(record->palettePath, folders.palette, "*.PAL");
  record->alphaPath[0] = '\0';
  c.used[slot] = 1;
  c.id[slot] = id;
  c.value[slot] = c.defaultValue[slot] = defaultValue;
  c.min[slot] = min;
  c.max[slot] = max;
  c.lo[slot] = c.defaultLo[slot] = lo;
  c.hi[slot] = c.defaultHi[slot] = hi;
  c.rate[slot] = c.defaultRate[slot] = rate;
  c.source[slot] = c.defaultSource[slot] = source;
  c.phase[slot] = 0.5f;
  c.animatable[slot] = animatable;
  return 1;
}

int32_t DefinePlugInControl(ModuleRecord* record, int slot, const char* name, int32_t min,
                            int32_t max, int32_t lo, int32_t hi, int32_t defaultValue,
                            int32_t source, int32_t rate, int32_t animatable) {
  // A plug-in reaches the strength slot only by passing -1, which becomes slot and id 9. Passing 9
  // itself is refused with 0, as are 47 and -2.
  if (slot == -1)
    slot = kSlotStrength;
  else if (slot == kSlotStrength || slot >= kControlSlotCount || slot < 0)
    return 0;
  DefineControl(record, slot, slot, name, min, max, lo, hi, defaultValue, source, rate, animatable);
  return 1;
}

namespace {
bool SlotInRange(int slot) {
  return slot >= 0 && slot < kControlSlotCount;
}
}  // namespace

int32_t SlotValue(const ModuleRecord* record, int slot) {
  return SlotInRange(slot) ? record->controls.value[slot] : 0;
}

int32_t SlotIsAnimated(const ModuleRecord* record, int slot) {
  return SlotInRange(slot) ? ControlIsAnimated(EngineOf(*record), record->controls.source[slot])
                           : 0;
}

// The result is worked out from the slot's source and its lo..hi range and returned; value[slot]
// is not updated.
int32_t SlotControlValue(ModuleRecord* record, int slot) {
  if (!SlotInRange(slot)) return 0;
  ControlTable& c = record->controls;
  return ControlValue(EngineOf(*record), c.source[slot], c.phase[slot],
                      static_cast<double>(c.rate[slot]), c.lo[slot], c.hi[slot]);
}

double SlotEvaluate(ModuleRecord* record, int slot) {
  if (!SlotInRange(slot)) return 0;
  ControlTable& c = record->controls;
  return EvaluateSource(EngineOf(*record), c.source[slot], c.phase[slot],
                        static_cast<float>(c.rate[slot]), static_cast<float>(c.lo[slot]),
                        static_cast<float>(c.hi[slot]));
}

}  // namespace velmo
