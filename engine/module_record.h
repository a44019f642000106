// The module record: one per module of the running display, with its identity, its files,
// its 47 control slots, its operations and its private state; and the 19 per-type lists
// that hold the records of a display, walked in type order by the frame loop.
#pragma once

#include "platform/export.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/library_handle.h"

#include "platform/text.h"

namespace velmo {

struct Engine;

enum class ModuleType : uint32_t {
  Bitmap = 0,
  Stain = 1,
  Pattern = 2,
  Vortex = 3,
  Bezier = 4,
  Cyclic = 5,
  Line = 6,
  Squiggle = 7,
  Whip = 8,
  Star = 9,
  Audio = 10,
  Flow = 11,
  PlugIn = 12,
  Symmetry = 13,
  Tile = 14,
  Warp = 15,
  Plane = 16,
  Sequencer = 17,
  Random = 18,
};

constexpr int kModuleTypeCount = 19;
constexpr int kControlSlotCount = 47;
constexpr int kNameSize = 32;

constexpr size_t Index(ModuleType t) {
  return static_cast<size_t>(t);
}
constexpr ModuleType TypeAt(size_t i) {
  return static_cast<ModuleType>(i);
}

// The 27-entry name table: the 19 type names, then "PlaneCol1".."PlaneCol3" and the path keys
// "Alpha", "Warp", "PluginPath", "BitmapPath", "PalettePath" used by display files.
constexpr int kNameTableSize = 27;
VELMO_EXPORT extern const char* const kModuleNameTable[kNameTableSize];
enum NameTableEntry : int {
  kNamePlaneCol1 = 19,
  kNamePlaneCol2 = 20,
  kNamePlaneCol3 = 21,
  kNameAlphaKey = 22,
  kNameWarpKey = 23,
  kNamePluginPathKey = 24,
  kNameBitmapPathKey = 25,
  kNamePalettePathKey = 26,
};
inline const char* ModuleTypeName(ModuleType t) {
  return kModuleNameTable[Index(t)];
}
// The type whose name is `name` (exact), or -1.
int FindModuleType(const char* name);

// Conventional slots.
constexpr int kSlotDuration = 8;
constexpr int kSlotStrength = 9;
constexpr int kSlotDrawStart = 30;
constexpr int kSlotDrawStop = 31;

// A Draw that finds itself outside its draw window returns this.
constexpr int32_t kOutsideDrawWindow = 42;

// The control table, stored as parallel arrays indexed by slot 0..46.
struct ControlTable {
  int32_t used[kControlSlotCount];
  char name[kControlSlotCount][kNameSize];
  int32_t id[kControlSlotCount];
  int32_t source[kControlSlotCount];
  int32_t defaultSource[kControlSlotCount];
  int32_t value[kControlSlotCount];
  int32_t defaultValue[kControlSlotCount];
  int32_t lo[kControlSlotCount];
  int32_t hi[kControlSlotCount];
  int32_t defaultLo[kControlSlotCount];
  int32_t defaultHi[kControlSlotCount];
  int32_t min[kControlSlotCount];
  int32_t max[kControlSlotCount];
  int32_t rate[kControlSlotCount];
  int32_t defaultRate[kControlSlotCount];
  float phase[kControlSlotCount];
  int32_t animatable[kControlSlotCount];
};

struct ModuleRecord;
using ModuleOp = int32_t (*)(ModuleRecord* record);

// The five operations of a module type, in table order, plus the plug-in's optional About.
struct ModuleOps {
  ModuleOp defineControls = nullptr;
  ModuleOp draw = nullptr;
  ModuleOp allocate = nullptr;
  ModuleOp initialize = nullptr;
  ModuleOp free = nullptr;
  ModuleOp about = nullptr;
  bool Complete() const { return defineControls && draw && allocate && initialize && free; }
};

struct ModuleLists;

// Owned by its list (the one before it, or the list head); destroying a record releases its
// private state and closes its plug-in library. Records are never copied: FreezeCopy copies
// what a saved display needs.
struct VELMO_EXPORT ModuleRecord {
  ModuleRecord() = default;
  ~ModuleRecord();
  ModuleRecord(const ModuleRecord&) = delete;
  ModuleRecord& operator=(const ModuleRecord&) = delete;

  uint32_t editorPage;
  void* outputDevice;        // the window drawing context variable; for plug-ins only
  ModuleLists* moduleLists;  // the table this record lives in
  uint32_t plane;            // palette plane 0..2
  char bitmapPath[kPathSize];
  char warpPath[kPathSize];
  char pluginPath[kPathSize];
  char alphaPath[kPathSize];
  char palettePath[kPathSize];
  LibraryHandle pluginLibrary;  // the library of a Plug-In module
  ControlTable controls;
  ModuleOps ops;
  void* state;  // private state: made by Allocate, released by Free (MakeState, FreeState)
  void (*releaseState)(void* state);  // how `state` is released; set by MakeState
  std::unique_ptr<ModuleRecord> next;
  char name[kNameSize];
  ModuleType type;
  uint32_t instance;
  uint64_t serial;  // set at creation from ModuleLists::nextSerial; never reused

  // Typed view of the private state.
  template <typename T>
  T* State() const {
    return static_cast<T*>(state);
  }

 private:
  // The engine that owns the lists; the engine side reaches it through EngineOf
  // (engine/engine.h), modules through ModuleHost (engine/module_host.h).
  friend struct EngineAccess;
  Engine* engine_ = nullptr;
};

// Releases a record's private state, if any, the way MakeState made it.
inline void FreeState(ModuleRecord* record) {
  if (record->state != nullptr && record->releaseState != nullptr)
    record->releaseState(record->state);
  record->state = nullptr;
  record->releaseState = nullptr;
}

// Makes a record's private state, a value-initialised T (zero for plain structs), releasing
// the one it had first. Null (and no state) when memory runs out.
template <typename T>
T* MakeState(ModuleRecord* record) {
  FreeState(record);
  T* made = new (std::nothrow) T{};
  if (made == nullptr) return nullptr;
  record->state = made;
  record->releaseState = [](void* state) { delete static_cast<T*>(state); };
  return made;
}

// 19 list heads and their drawingEnabled flags, indexed by ModuleType.
struct ModuleLists {
  std::array<std::unique_ptr<ModuleRecord>, kModuleTypeCount> heads{};
  std::array<std::atomic<int32_t>, kModuleTypeCount> drawingEnabled{};
  uint64_t nextSerial = 1;  // the serial of the next record created

  ModuleRecord* Head(ModuleType t) const { return heads[Index(t)].get(); }
};

// The built-in operation table, filled by each module type as it is linked in
// (see VELMO_REGISTER_MODULE). Types without built-in operations keep empty rows.
const ModuleOps& BuiltinOps(ModuleType type);
void RegisterBuiltinOps(ModuleType type, const ModuleOps& ops);

struct BuiltinOpsRegistrar {
  BuiltinOpsRegistrar(ModuleType type, const ModuleOps& ops) { RegisterBuiltinOps(type, ops); }
};
#define VELMO_REGISTER_MODULE(type, ...)                            \
  static const ::velmo::BuiltinOpsRegistrar velmoRegistrar_##type { \
    ::velmo::ModuleType::type, __VA_ARGS__                          \
  }

// Factory and list operations.
ModuleRecord* CreateModule(Engine& ctx, ModuleType type, uint32_t instance);
VELMO_EXPORT ModuleRecord* AddModule(Engine& ctx, ModuleType type);
VELMO_EXPORT void RemoveModule(Engine& ctx, const char* name);
void FreeModuleList(ModuleLists& lists, ModuleType type);
VELMO_EXPORT void FreeAllModules(ModuleLists& lists);
// Destroys a record that is in no list (CreateModule's), with its state and its library.
void ReleaseRecord(ModuleRecord* record);
// Copies what a saved display needs of `live` into `copy` (a record of the same type in
// another list): paths, plane, controls, operations, name and instance; never the private
// state, the library or the list link.
VELMO_EXPORT void CopyRecordData(ModuleRecord& copy, const ModuleRecord& live);
// Names a record by the CreateModule rule from its type and instance.
void NameModule(ModuleRecord* record);
// Calls fn(record) for every record in type order, then list order.
template <typename Fn>
void ForEachModule(const ModuleLists& lists, Fn&& fn) {
  for (size_t t = 0; t < kModuleTypeCount; ++t)
    for (ModuleRecord* r = lists.heads[t].get(); r != nullptr;) {
      ModuleRecord* next = r->next.get();
      fn(r);
      r = next;
    }
}
// The record named `name` (exact), or null.
ModuleRecord* FindModule(const ModuleLists& lists, const char* name);

int32_t DefineControl(ModuleRecord* record, int slot, int32_t id, const char* name, int32_t min,
                      int32_t max, int32_t lo, int32_t hi, int32_t defaultValue, int32_t source,
                      int32_t rate, int32_t animatable);
int32_t DefinePlugInControl(ModuleRecord* record, int slot, const char* name, int32_t min,
                            int32_t max, int32_t lo, int32_t hi, int32_t defaultValue,
                            int32_t source, int32_t rate, int32_t animatable);

// Slot accessors offered to plug-ins.
int32_t SlotValue(const ModuleRecord* record, int slot);
int32_t SlotIsAnimated(const ModuleRecord* record, int slot);
int32_t SlotControlValue(ModuleRecord* record, int slot);
double SlotEvaluate(ModuleRecord* record, int slot);

}  // namespace velmo
