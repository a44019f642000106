// The engine core: the state the engine owns (time, random numbers, the module lists, the
// control-source globals, the sound block, the output, the palette planes, the animation),
// in one object so that a test can make a fresh one. What lives above the engine (settings,
// the settings store, the display store) is reached only through `services`, which the run
// mode fills (see engine/services.h); the program's whole context, displays/context.h,
// derives from this.
#pragma once

#include "platform/export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls.h"
#include "engine/module_record.h"
#include "engine/random.h"
#include "engine/sound_block.h"
#include "platform/clock.h"

// Subsystem state headers (one line each, kept apart to merge cleanly).
#include "engine/palette.h"

#include "platform/pointer.h"

#include "engine/surface.h"

#include "engine/frame_loop.h"

#include "engine/services.h"

#include "engine/band_pool.h"

namespace velmo {

// State shared by all instances of a raster module type.
struct RasterModuleGlobals {
  // Colour offset counter of all Bitmap modules: set by every Bitmap Initialize, advanced by
  // every Bitmap Draw.
  int32_t colourCounter = 0;
};

// The data folders named by the settings ("Image", "WarpDir", "Palette", ...), kept here so
// that defining controls can reset a record's paths without reading the store each time.
// The settings reader fills them; whoever changes a folder setting updates them.
struct DataFolders {
  char image[kPathSize];
  char warp[kPathSize];
  char palette[kPathSize];
  char plugins[kPathSize];
  char settings[kPathSize];
  char blends[kPathSize];
  char screenShots[kPathSize];
};

struct VELMO_EXPORT Engine {
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Time: every read of the time goes through this tick source.
  TickSource* ticks = nullptr;
  uint32_t Now() const { return ticks->Now(); }
  // Replaces the tick source; the context owns it.
  void UseClock(std::unique_ptr<TickSource> clock);

  Random random;
  ModuleLists lists;
  ControlGlobals controls;
  DataFolders folders{};
  // In-turn counter shared by every PickFile in turn.
  uint32_t fileListTurn = 0;

  // The sound block in use: the shared one once opened, else a private zeroed block.
  SoundBlock& Sound() { return *sound; }
  const SoundBlock& Sound() const { return *sound; }
  void UseSharedSoundBlock(SoundBlockView view);
  void UsePrivateSoundBlock();
  bool HasSharedSoundBlock() const { return static_cast<bool>(sharedSound); }

  // Loop flag of the animation thread.
  std::atomic<int32_t> running{1};
  // Set while the configuration sheet runs (sound sources are kept then).
  int32_t configDialogRunning = 0;

  // Planes used by non-Plane modules of the loaded display, and its "ClearFirst".
  int32_t planeInUse[3] = {0, 0, 0};
  int32_t clearFirst = 0;

  // Subsystem state (one member each, kept apart to merge cleanly).
  PaletteState palette;
  RasterModuleGlobals rasterModules;

  // What the engine asks of the layers above it; filled by the run mode.
  EngineServices services;

  PointerSource pointer;  // the mouse pointer, for modules that follow it

  OutputState output;

  AnimationState animation;

  // Worker threads for the frame's row loops; sized by "Threads" when the loop sets up.
  mutable BandPool bands;

 private:
  std::unique_ptr<TickSource> ownedTicks_;
  SoundBlock* sound = nullptr;
  std::unique_ptr<SoundBlock> privateSound_;
  SoundBlockView sharedSound;
};

// The engine behind a record, for the engine's own code and the layers above it (modules
// ask through ModuleHost instead).
struct EngineAccess {
  static Engine& Of(const ModuleRecord& record) { return *record.engine_; }
  static void Attach(ModuleRecord& record, Engine& engine) { record.engine_ = &engine; }
};
inline Engine& EngineOf(const ModuleRecord& record) {
  return EngineAccess::Of(record);
}

// Sound feed state as the sources see it.
inline bool SoundActive(const Engine& ctx) {
  return ctx.Sound().soundActive != 0;
}
inline bool SyncEnabled(const Engine& ctx) {
  return ctx.Sound().syncEnabled != 0;
}

}  // namespace velmo
