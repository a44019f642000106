// LoadDisplay: the display file into the module lists.
//
// Every stored value is read through the profile semantics: names without regard to case,
// the first occurrence counts, values cut to the reader's buffer. Stored paths arrive in the
// portable form (token byte, '\' separators) and become program paths here.
#include <cstdio>
#include <cstring>

#include "displays/context.h"
#include "displays/display_file.h"
#include "displays/display_file_parts.h"
#include "displays/display_paths.h"
#include "displays/sequence.h"
#include "engine/controls.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace velmo {

namespace {

// Reads a display file into memory once and rebuilds the module lists from it, type by type.
// LoadDisplayFile frees the old lists, then calls ReadModuleSection for each section, which
// appends a record and fills in its plane, paths and controls. A Sequencer section takes another
// path: its items go to ctx.displays.sequence and the other lists are emptied. A plug-in that is
// refused or does not load ends the work with 0, and the records added up to then stay in the
// lists.
constexpr unsigned char kDefaultPaletteMask[] = {kPaletteToken, '\\', '*', '.', 'P', 'A', 'L', 0};
constexpr unsigned char kDefaultBitmapMask[] = {kImageToken, '\\', '*', '.', 'B', 'M', 'P', 0};

// A stored path into a record field: cut to 259 characters, separators and token expanded.
void ReadStoredPath(const Context& ctx, const ProfileFile& file, const char* section,
                    const char* key, const char* fallback, char (&field)[kPathSize]) {
  file.GetString(section, key, fallback, field, sizeof field);
  // Separators are converted before the token is expanded, so only the stored part is changed and
  // the folder's own text goes in as it is. A stored 0x81 byte followed by \FIRE.PAL becomes the
  // palette folder followed by /FIRE.PAL.
  ToProgramSeparators(field);
  ExpandPathToken(ctx, field, sizeof field);
}

// A Plane value outside 0..2 would index past the three planes: it is read as plane 0.
uint32_t ReadPlane(const ProfileFile& file, const char* section) {
  int32_t plane = file.GetInt(section, "Plane", 0);
  return plane >= 0 && plane <= 2 ? static_cast<uint32_t>(plane) : 0;
}

// Gives each used slot its defaults first and then lays the stored line over them, so a control
// with a missing or empty line ends up at its defaults and not at older values. Slots that are not
// marked used are left alone.
void ReadControls(const ProfileFile& file, ModuleRecord* m) {
  ControlTable& c = m->controls;
  for (int s = 0; s < kControlSlotCount; ++s) {
    if (!c.used[s]) continue;
    c.source[s] = c.defaultSource[s];
    c.value[s] = c.defaultValue[s];
    c.lo[s] = c.defaultLo[s];
    c.hi[s] = c.defaultHi[s];
    c.rate[s] = c.defaultRate[s];
    char line[kControlLineSize];
    file.GetString(m->name, c.name[s], "", line, sizeof line);
    if (line[0] == '\0') continue;
    // Seeded with the defaults, which stand wherever ParseIntegerFields stores nothing.
    int32_t fields[5] = {c.source[s], c.value[s], c.lo[s], c.hi[s], c.rate[s]};
    ParseIntegerFields(line, fields, 5);
    c.source[s] = fields[0];
    c.value[s] = fields[1];
    c.lo[s] = fields[2];
    c.hi[s] = fields[3];
    c.rate[s] = fields[4];
  }
}

void ReadSequence(const ProfileFile& file, const char* section, Sequence& sequence) {
  int32_t count = file.GetInt(section, "SeqItems", 0);
  if (count <= 0) {
    sequence.items.clear();
    sequence.current = 0;
    return;
  }
  // The count comes from the file, so it is capped before it sets the size of the item list and
  // the length of the loop.
  if (count > kMaxSequenceItems) count = kMaxSequenceItems;
  sequence.orderedPlay = file.GetInt(section, "OrderedPlay", 0);
  sequence.items.assign(static_cast<size_t>(count), SequenceItem{});
  sequence.current = 0;
  for (int32_t i = 0; i < count; ++i) {
    SequenceItem& item = sequence.items[static_cast<size_t>(i)];
    char key[16];
    // Each item has two keys: item 3 takes its display name from "3" and its seconds and
    // clear-first pair from "3A".
    std::snprintf(key, sizeof key, "%lu", static_cast<unsigned long>(i));
    file.GetString(section, key, "", item.displayName, sizeof item.displayName);
    std::snprintf(key, sizeof key, "%luA", static_cast<unsigned long>(i));
    char times[kControlLineSize];
    file.GetString(section, key, "", times, sizeof times);
    int32_t fields[2] = {kDefaultItemSeconds, kDefaultItemClearFirst};
    ParseIntegerFields(times, fields, 2);
    item.seconds = fields[0];
    item.clearFirst = fields[1];
  }
}

// Modules from sections read earlier must not stay beside the sequence. The Sequencer list is kept
// because ReadModuleSection still holds a pointer to its record and clamps its controls
// afterwards.
void DiscardAllButSequencer(Context& ctx) {
  for (size_t t = 0; t < kModuleTypeCount; ++t)
    if (TypeAt(t) != ModuleType::Sequencer) FreeModuleList(ctx.lists, TypeAt(t));
}

// Loads the library of a Plug-In record, or refuses names that reach outside the plug-ins
// folder. Without a loader the record stays inert when the library file is there.
bool LoadPlugInSection(Context& ctx, const std::string& path, ModuleRecord* m) {
  if (!IsPlainPlugInName(m->pluginPath)) {
    ctx.displays.lastError = path + ": [" + m->name + "] PluginPath \"" + m->pluginPath +
                             "\" is not a file name inside the plug-ins folder; refused";
    return false;
  }
  if (ctx.services.loadPlugIn != nullptr) {
    // Emptied first so that text found after a failed call belongs to this load. LoadPlugInRecord
    // in displays/context.cpp leaves its reason here; the general wording below serves a loader
    // that gives none.
    ctx.displays.lastError.clear();
    if (ctx.services.loadPlugIn(ctx, m)) return true;
    const std::string why =
        ctx.displays.lastError.empty()
            ? "the plug-in library \"" + std::string(m->pluginPath) + "\" could not be loaded"
            : ctx.displays.lastError;
    ctx.displays.lastError = path + ": [" + m->name + "] " + why;
    return false;
  }
  std::string library = std::string(ctx.folders.plugins) + "/" + m->pluginPath;
  if (RegularFileExists(library)) return true;
  ctx.displays.lastError =
      path + ": [" + m->name + "] the plug-in library " + library + " is missing";
  return false;
}

// Steps 1 to 8 for one section of type t; false when loading must stop.
bool ReadModuleSection(Context& ctx, const ProfileFile& file, const std::string& path, ModuleType t,
                       uint32_t k) {
  // The keys below are read from the section called m->name, so the name AddModule gives the
  // record has to match the section that LoadDisplayFile has just tested.
  ModuleRecord* m = AddModule(ctx, t);
  if (m == nullptr) return false;
  m->plane = ReadPlane(file, m->name);
  // A Plane record does not mark its own plane; a plane counts as in use only when a module of
  // another type is placed on it.
  if (t != ModuleType::Plane) ctx.planeInUse[m->plane] = 1;
  if (t == ModuleType::Sequencer) {
    ReadSequence(file, m->name, ctx.displays.sequence);
    DiscardAllButSequencer(ctx);
  } else {
    switch (t) {
      case ModuleType::Plane:
        // Replaces the value read above: the three Plane records stand for planes 0, 1 and 2 in
        // order, whatever their sections say.
        m->plane = k;
        ReadStoredPath(ctx, file, m->name, "PalettePath",
                       reinterpret_cast<const char*>(kDefaultPaletteMask), m->palettePath);
        ReadCustomPaletteFrom(ctx, file, static_cast<int>(k));
        break;
      case ModuleType::Bitmap:
        ReadStoredPath(ctx, file, m->name, "BitmapPath",
                       reinterpret_cast<const char*>(kDefaultBitmapMask), m->bitmapPath);
        break;
      case ModuleType::Warp:
        ReadStoredPath(ctx, file, m->name, "Warp", "", m->warpPath);
        break;
      case ModuleType::PlugIn:
        file.GetString(m->name, "PluginPath", "", m->pluginPath, sizeof m->pluginPath);
        // Comes before ReadControls, which fills only slots already marked used, so slots set up
        // while the library loads still get their stored values.
        if (!LoadPlugInSection(ctx, path, m)) return false;
        break;
      default:
        break;
    }
    ReadStoredPath(ctx, file, m->name, "Alpha", "", m->alphaPath);
    ReadControls(file, m);
  }
  // Stored numbers can be any integers, so clamping comes last, after defaults and file values are
  // both in place.
  ClampControls(m);
  return true;
}

}  // namespace

// Both separators are refused because PluginPath is read without ToProgramSeparators, so a
// backslash arrives as stored. The ".." test looks anywhere in the name: "wave.so" passes, while
// "wave..so" is refused.
bool IsPlainPlugInName(const char* pluginPath) {
  return std::strpbrk(pluginPath, "/\\") == nullptr && std::strstr(pluginPath, "..") == nullptr;
}

int32_t LoadDisplayFile(Context& ctx, const std::string& path, const char* name) {
  // The names are set before the file is looked for, so they change even when the result is 0.
  CopyText(ctx.displays.currentName, name);
  CopyText(ctx.Sound().displayName, sizeof ctx.Sound().displayName, name);
  ctx.displays.lastError.clear();
  if (!RegularFileExists(path)) {
    ctx.displays.lastError = path + ": no such display file";
    return 0;
  }
  ProfileFile file;
  file.Load(path);
  // Freed only once the file is known to exist, which keeps the present display when the name is
  // wrong.
  FreeAllModules(ctx.lists);
  for (int32_t& used : ctx.planeInUse) used = 0;
  for (size_t ti = 0; ti < kModuleTypeCount; ++ti) {
    const ModuleType t = TypeAt(ti);
    // Exactly three Plane modules, whatever Plane sections the file has.
    const uint32_t limit = t == ModuleType::Plane ? 3 : UINT32_MAX;
    char section[kNameSize];
    CopyText(section, ModuleTypeName(t));
    for (uint32_t k = 0; k < limit; ++k) {
      // The first section of a type has the bare type name and later ones add 1, 2 and so on. The
      // first one without a nonzero "Used" ends the type, so after a gap at 2, section 3 is not
      // read. Planes skip this test and get their records even without sections.
      if (t != ModuleType::Plane && file.GetInt(section, "Used", 0) == 0) break;
      if (!ReadModuleSection(ctx, file, path, t, k)) return 0;
      std::snprintf(section, sizeof section, "%s%lu", ModuleTypeName(t),
                    static_cast<unsigned long>(k + 1));
    }
  }
  ctx.clearFirst = file.GetInt("Header", "ClearFirst", 0);
  SoundSourceFallback(ctx);
  return 1;
}

int32_t LoadDisplay(Context& ctx, const char* name) {
  return LoadDisplayFile(ctx, DisplayPath(ctx, name), name);
}

// Looks into a file without loading it as the current display: the module lists and the current
// name stay as they are.
int32_t DisplayHasSection(const Context& ctx, const char* name, const char* section) {
  std::string path = DisplayPath(ctx, name);
  if (!RegularFileExists(path)) return 0;
  ProfileFile file;
  file.Load(path);
  return file.GetInt(section, "Used", 0);
}

}  // namespace velmo
