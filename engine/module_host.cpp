// The module interface over the engine: each call forwards to the engine's own state or
// function, so a module sees exactly what it saw when it held the engine itself.
#include "engine/module_host.h"

#include "engine/engine.h"
#include "engine/file_pick.h"
#include "engine/frame_loop.h"
#include "engine/surface.h"

namespace velmo {

// Holds a plain pointer to the engine behind the record and does not own it, so the host must not
// outlive that engine.
ModuleHost::ModuleHost(const ModuleRecord* record) : engine_(&EngineOf(*record)) {}

uint32_t ModuleHost::Now() const {
  return engine_->Now();
}
uint32_t ModuleHost::DeadlineAfter(int32_t durationSeconds) const {
  // The :: prefix is needed because the member of the same name hides the engine's function;
  // without it the call would look up the member.
  return ::velmo::DeadlineAfter(*engine_, durationSeconds);
}
bool ModuleHost::DeadlinePassed(uint32_t deadline) const {
  return ::velmo::DeadlinePassed(*engine_, deadline);
}

Random& ModuleHost::random() const {
  // Shared with the engine's own random picks, so with a fixed seed the order of calls decides who
  // gets which number.
  return engine_->random;
}

gfx::Surface& ModuleHost::PlaneSurface(uint32_t plane) const {
  return ::velmo::PlaneSurface(*engine_, plane);
}
int32_t ModuleHost::SurfaceStride() const {
  return ::velmo::SurfaceStride(*engine_);
}
int32_t ModuleHost::SurfaceWidth() const {
  // Closed surfaces report a width of 0, so a loop over the columns does nothing.
  return engine_->output.open ? engine_->output.width : 0;
}
int32_t ModuleHost::SurfaceHeight() const {
  return engine_->output.open ? engine_->output.height : 0;
}
bool ModuleHost::SurfacesOpen() const {
  return engine_->output.open;
}
bool ModuleHost::Running() const {
  return engine_->running.load() != 0;
}
bool ModuleHost::PlaneInUse(uint32_t plane) const {
  // The remainder keeps any number within the planes: kPlaneCount itself means plane 0.
  return engine_->planeInUse[plane % kPlaneCount] != 0;
}

int32_t ModuleHost::ControlIsAnimated(int32_t source) const {
  return ::velmo::ControlIsAnimated(*engine_, source);
}
double ModuleHost::EvaluateSource(int32_t source, float& phase, double rate, double lo,
                                  double hi) const {
  return ::velmo::EvaluateSource(*engine_, source, phase, rate, lo, hi);
}

int32_t ModuleHost::PickFile(const char* pattern, char* buffer, int32_t atRandom) const {
  return ::velmo::PickFile(*engine_, pattern, buffer, atRandom);
}

PlanePalettes& ModuleHost::Palettes(uint32_t plane) const {
  // Gives the engine's live palettes, not a copy; after changing them a module calls
  // MarkPaletteChanged so that the frame's palette step takes notice.
  return engine_->palette.planes[plane % kPlaneCount];
}
void ModuleHost::MarkPaletteChanged() const {
  engine_->palette.paletteChanged = 1;
}
bool ModuleHost::RandomPlanePalette(PlanePalette& out) const {
  return ::velmo::RandomPlanePalette(*engine_, out);
}
int32_t ModuleHost::Brightness() const {
  // Asks for the settings at each call, so a changed brightness shows at once.
  return ReadLoopSettings(*engine_).brightness;
}

const SoundBlock& ModuleHost::Sound() const {
  // Const, so modules read levels and requests here but do not write them.
  return engine_->Sound();
}

BandPool& ModuleHost::bands() const {
  return engine_->bands;
}
void ModuleHost::PointerPosition(int32_t* x, int32_t* y) const {
  engine_->pointer.Position(x, y);
}
// A writable reference to one engine-wide counter: a change by one module is seen by the others.
int32_t& ModuleHost::BitmapColourCounter() const {
  return engine_->rasterModules.colourCounter;
}

void RandomizeControls(ModuleRecord* record) {
  // Picks the overload that takes the engine, so this is no recursion.
  RandomizeControls(EngineOf(*record), record);
}
void AnimateControls(ModuleRecord* record) {
  AnimateControls(EngineOf(*record), record);
}
void UpdateAnimatedSlot(ModuleRecord* record, int slot) {
  UpdateAnimatedSlot(EngineOf(*record), record, slot);
}

}  // namespace velmo
