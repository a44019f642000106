// What a module may ask of the engine. Module code (the line-art and raster modules and their
// shared helpers) includes this header, never engine/engine.h: it reaches the engine only
// through a ModuleHost, a one-pointer handle on the engine behind a record, and through the
// functions that take only the record (the control calls at the end of this file; the slot
// accessors, DefineControl and MakeState of engine/module_record.h; RecordInDrawWindow of
// engine/controls.h). The plug-in callbacks are built on the same calls.
//
// Every call here is meant for once per Draw, once per row loop or once per element at most;
// none belongs in a per-pixel loop (take `random()` or `bands()` once and use it there).
#pragma once

#include <cstdint>

#include "engine/controls.h"
#include "engine/module_record.h"
#include "engine/palette.h"
#include "engine/random.h"
#include "platform/gfx/surface.h"

namespace velmo {

struct Engine;
struct SoundBlock;  // engine/sound_block.h
class BandPool;     // engine/band_pool.h

class ModuleHost {
 public:
  // The engine a record belongs to.
  explicit ModuleHost(const ModuleRecord* record);
  // Any engine seen as a module's host: for code that runs a module helper without a record
  // (tools, tests, the plug-in loader). Implicit, so such helpers take a ModuleHost and are
  // called with the engine itself.
  ModuleHost(Engine& engine) : engine_(&engine) {}  // NOLINT(google-explicit-constructor)

  // ---- time (milliseconds of the engine's tick source) ----
  uint32_t Now() const;
  // The restart deadline rule: now + `durationSeconds` seconds.
  uint32_t DeadlineAfter(int32_t durationSeconds) const;
  // True once the tick count is strictly past `deadline`.
  bool DeadlinePassed(uint32_t deadline) const;

  // ---- random numbers: the program's one generator, shared by every module ----
  Random& random() const;

  // ---- the plane surfaces ----
  // The 8-bit drawing surface of `plane` (0..2; other values give plane 0).
  gfx::Surface& PlaneSurface(uint32_t plane) const;
  // Bytes per row of the plane surfaces.
  int32_t SurfaceStride() const;
  // The surface size in pixels, 0 while no surface is open.
  int32_t SurfaceWidth() const;
  int32_t SurfaceHeight() const;
  // True between the surfaces' opening and closing.
  bool SurfacesOpen() const;
  // True while the animation loop runs (its loop flag is set).
  bool Running() const;
  // True when a non-Plane module of the loaded display draws into `plane` (0..2).
  bool PlaneInUse(uint32_t plane) const;

  // ---- control sources ----
  // 1 when `source` moves by itself now (oscillations, toggles, noise; the music while a
  // synchronised feed is active).
  int32_t ControlIsAnimated(int32_t source) const;
  // The source's value now over lo..hi (either order), unrounded, advancing `phase` at `rate`.
  double EvaluateSource(int32_t source, float& phase, double rate, double lo, double hi) const;

  // ---- files of the data folders ----
  // 1 and a match of `pattern` in `buffer` (kPathSize bytes), chosen at random when
  // `atRandom` is set, else in turn through the counter every module shares; 0 and an empty
  // buffer when nothing matches.
  int32_t PickFile(const char* pattern, char* buffer, int32_t atRandom) const;

  // ---- the palette ----
  // The palettes of `plane` (0..2; other values wrap).
  PlanePalettes& Palettes(uint32_t plane) const;
  // Asks the frame loop to realise the screen palette once this frame is drawn.
  void MarkPaletteChanged() const;
  // A random ring palette for a plane (the generator is reseeded with the time first);
  // false (out unchanged) when none could be made.
  bool RandomPlanePalette(PlanePalette& out) const;
  // The "Brightness" setting in percent.
  int32_t Brightness() const;

  // ---- the sound block the sources read ----
  const SoundBlock& Sound() const;

  // ---- the rest ----
  // The worker threads a module's row loops run on.
  BandPool& bands() const;
  // The mouse pointer's screen position in pixels; (0, 0) when the output has none.
  void PointerPosition(int32_t* x, int32_t* y) const;
  // Colour offset counter shared by every Bitmap module (set by Initialize, advanced by Draw).
  int32_t& BitmapColourCounter() const;

 private:
  Engine* engine_;
};

// ---- the record's own controls, through its engine ----

// A new random value in lo..hi for every control whose source is "Random".
void RandomizeControls(ModuleRecord* record);
// Every control with a moving source (above "Random") takes its source's value now.
void AnimateControls(ModuleRecord* record);
// Re-evaluates `slot` when its source moves by itself (what a Draw does per animated slot).
void UpdateAnimatedSlot(ModuleRecord* record, int slot);

}  // namespace velmo
