// Control value sources: fixed, random at each start, oscillations, toggles, noise and the
// music; the draw window; the module restart timer helpers; clamping and duration changes.
#pragma once

#include "platform/export.h"

#include <cstdint>

#include "engine/module_record.h"

namespace velmo {

struct Engine;
struct SoundBlock;

// Stored source numbers.
enum ControlSource : int32_t {
  kSourceSet = 0,
  kSourceRandom = 1,
  kSourceOscillate = 2,
  kSourceVolume = 3,
  kSourceLeftVolume = 4,
  kSourceRightVolume = 5,
  kSourceBand0 = 6,  // 6..21: bands 0..15
  kSourceFastOscillate = 22,
  kSourceSlowOscillate = 23,
  kSourceEvenOscillation = 24,
  kSourceOddOscillation = 25,
  kSourceToggle = 26,
  kSourceFastToggle = 27,
  kSourceSlowToggle = 28,
  kSourceEvenVolume = 29,
  kSourceOddVolume = 30,
  kSourceNoise = 31,
};

// The editor's source list, in its order: {name, number}.
struct SourceName {
  const char* name;
  int32_t number;
};
constexpr int kSourceNameCount = 32;
VELMO_EXPORT extern const SourceName kSourceNames[kSourceNameCount];
// The 16 band names ("150Hz" .. "18KHz").
extern const char kBandNames[16][8];
// The name of a source number, or null when it has none.
const char* SourceNameOf(int32_t source);

// 2048 entries: round(16382 * sin(2*pi*(i+1)/2048)), except entry 1967 = -3980.
extern const int32_t* const SineTable;

// Sound normalisation range: running maximum and minimum.
struct SoundRange {
  float maximum = 1e-11f;
  float minimum = 1e11f;
};

// Program-wide state of the control sources; lives for the whole program.
struct ControlGlobals {
  float drawLevelPhase = 50.0f;
  SoundRange volumeRange;
  SoundRange bandRange;
  uint32_t nextHomingTime = 0;
  // 0 normally; 1 while Shift is held (top of range), 2 while the left Shift is held (bottom).
  int32_t extremesView = 0;
};

int32_t SourceIsSound(int32_t source);
int32_t ControlIsAnimated(const Engine& ctx, int32_t source);
double EvaluateSource(Engine& ctx, int32_t source, float& phase, double rate, double lo, double hi);
int32_t ControlValue(Engine& ctx, int32_t source, float& phase, double rate, int32_t lo,
                     int32_t hi);
int32_t InDrawWindow(Engine& ctx, int32_t drawStart, int32_t drawStop);
double SoundLevel(Engine& ctx, int32_t source);
void SoundRangeHoming(Engine& ctx, int32_t homingRate);

void RandomizeControls(Engine& ctx, ModuleRecord* record);
void AnimateControls(Engine& ctx, ModuleRecord* record);
void ClampControls(ModuleRecord* record);
void AdjustDurations(ModuleLists& lists, int32_t delta, int listCount);
void SoundSourceFallback(Engine& ctx);

// What a module's Draw does for an animated slot: re-evaluate when its source moves.
void UpdateAnimatedSlot(Engine& ctx, ModuleRecord* record, int slot);
// InDrawWindow on slots 30 and 31 of the record.
int32_t RecordInDrawWindow(ModuleRecord* record);
// The restart deadline rule: now + "Duration" seconds.
uint32_t DeadlineAfter(Engine& ctx, int32_t durationSeconds);
// True once the tick count is strictly past the deadline.
bool DeadlinePassed(Engine& ctx, uint32_t deadline);

}  // namespace velmo
