// Arithmetic of the control sources. Phases are stored as 32-bit floats; intermediate
// values are computed in double precision.
#include "engine/controls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "platform/numeric.h"

namespace velmo {

// Turns a control's stored source number into a moving value, and keeps the timers, draw window
// and sound ranges that go with it. EvaluateSource is the centre: noise draws a random number,
// oscillations and toggles advance the caller's phase through the sine table, and the rest smooth
// a SoundLevel into that phase. ControlValue, AnimateControls and InDrawWindow wrap it. Evaluating
// is not a pure read: it changes the phase and, under automatic gain, the running sound ranges in
// ctx.controls, so extra calls change the motion.
const SourceName kSourceNames[kSourceNameCount] = {
    {"Set", 0},
    {"Random", 1},
    {"Oscillate", 2},
    {"Fast Oscillate", 22},
    {"Slow Oscillate", 23},
    {"Even Oscillation Values", 24},
    {"Odd Oscillation Values", 25},
    {"Toggle", 26},
    {"Fast Toggle", 27},
    {"Slow Toggle", 28},
    {"Even Volume Values", 29},
    {"Odd Volume Values", 30},
    {"Noise (Random Values)", 31},
    {"Volume", 3},
    {"Left Volume", 4},
    {"Right Volume", 5},
    {"150Hz", 6},
    {"400Hz", 7},
    {"600Hz", 8},
    {"800Hz", 9},
    {"1KHz", 10},
    {"1.5KHz", 11},
    {"2KHz", 12},
    {"2.5KHz", 13},
    {"3.25KHz", 14},
    {"4KHz", 15},
    {"5KHz", 16},
    {"6.25KHz", 17},
    {"8KHz", 18},
    {"10KHz", 19},
    {"12.5KHz", 20},
    {"18KHz", 21},
};

// Indexed by source - kSourceBand0. Seven characters and the terminator, as in "12.5KHz", fill an
// entry.
const char kBandNames[16][8] = {"150Hz", "400Hz",  "600Hz",   "800Hz", "1KHz", "1.5KHz",
                                "2KHz",  "2.5KHz", "3.25KHz", "4KHz",  "5KHz", "6.25KHz",
                                "8KHz",  "10KHz",  "12.5KHz", "18KHz"};

const char* SourceNameOf(int32_t source) {
  // The table is in the editor's order, so a number is not an index: number 3 stands at index 13.
  for (const SourceName& s : kSourceNames)
    if (s.number == source) return s.name;
  return nullptr;
}

namespace {

std::array<int32_t, 2048> MakeSineTable() {
  std::array<int32_t, 2048> t{};
  const double twoPi = 6.283185307179586476925286766559;
  for (int i = 0; i < 2048; ++i)
    t[i] = static_cast<int32_t>(std::lround(16382.0 * std::sin(twoPi * (i + 1) / 2048.0)));
  // The formula gives about -3980.501 here, which would round to -3981.
  t[1967] = -3980;
  return t;
}
const std::array<int32_t, 2048> kSine = MakeSineTable();

bool IsOscillation(int32_t s) {
  return s == kSourceOscillate || (s >= 22 && s <= 28);
}
bool IsToggle(int32_t s) {
  return s >= kSourceToggle && s <= kSourceSlowToggle;
}

// Phase is counted in whole cycles. At rate 10 a plain oscillation moves 0.025 per call and
// repeats after 40 calls, a fast one after 4 and a slow one after 400.
double PhaseStep(int32_t s) {
  switch (s) {
    case kSourceFastOscillate:
    case kSourceFastToggle:
      return 0.025;
    case kSourceSlowOscillate:
    case kSourceSlowToggle:
      return 0.00025;
    default:
      return 0.0025;
  }
}

// Moves v to the nearest integer of the wanted parity within round(m)..round(M), if any.
double ApplyParity(double v, double m, double M, bool wantEven) {
  int64_t n = TruncToInt64(v);
  bool isEven = n % 2 == 0;
  // Steps up first, then tries two lower. For 5.3 and even, n becomes 6; if the upper bound is 5,
  // 4 is taken instead. A range with no fitting number, such as 3..3, leaves v as it was.
  if (isEven != wantEven) n += 1;
  int64_t lower = TruncToInt64(m + 0.5);
  int64_t upper = TruncToInt64(M + 0.5);
  if (lower <= n && n <= upper) return static_cast<double>(n) + 0.000001;
  if (lower <= n - 2 && n - 2 <= upper) return static_cast<double>(n - 2) + 0.000001;
  return v;
}

// Folds the running extremes over x and returns x relative to them, at most 1.
double NormaliseToRange(SoundRange& range, double x) {
  if (!std::isfinite(x)) x = 0;  // a zero sample count must not poison the ranges
  // Both tests must run: the starting extremes are inverted, so the first ordinary sample sets
  // maximum and minimum alike.
  if (x > range.maximum) range.maximum = static_cast<float>(x);
  if (x < range.minimum) range.minimum = static_cast<float>(x);
  // Also keeps the division below from dividing by zero.
  if (range.maximum == range.minimum) return 1.0;
  // With a range of 2..10, x = 4 gives 0.5, while 9 gives 1.125 and is capped at 1.
  double level = x / (static_cast<double>(range.maximum) - range.minimum);
  return level > 1.0 ? 1.0 : level;
}

}  // namespace

// The entries are filled while this file's statics are initialised; a static initialiser elsewhere
// could still read zeros through this pointer.
const int32_t* const SineTable = kSine.data();

int32_t SourceIsSound(int32_t source) {
  return (source >= 3 && source <= 21) || source == 29 || source == 30 ? 1 : 0;
}

int32_t ControlIsAnimated(const Engine& ctx, int32_t source) {
  if (source == kSourceOscillate || (source >= 22 && source <= 28) || source == kSourceNoise)
    return 1;
  if (SourceIsSound(source)) return SyncEnabled(ctx) && SoundActive(ctx) ? 1 : 0;
  return 0;
}

double SoundLevel(Engine& ctx, int32_t source) {
  const SoundBlock& b = ctx.Sound();
  bool isBand = source >= kSourceBand0 && source <= kSourceBand0 + 15;
  if (b.autoGain != 0) {
    double samples = static_cast<float>(b.sampleCount);
    if (isBand) {
      int band = source - kSourceBand0;
      double x = (static_cast<double>(b.bandsA[band]) + b.bandsB[band]) / 2.0;
      // One range serves all 16 bands, so a quiet band stays low beside a loud one.
      return NormaliseToRange(ctx.controls.bandRange, x);
    }
    double x;
    if (source == kSourceLeftVolume)
      x = b.leftVolume / samples;
    else if (source == kSourceRightVolume)
      x = b.rightVolume / samples;
    else
      x = (static_cast<double>(b.leftVolume) + b.rightVolume) / (2.0 * samples);
    return NormaliseToRange(ctx.controls.volumeRange, x);
  }
  if (isBand) {
    int band = source - kSourceBand0;
    return (static_cast<double>(b.bandsA[band]) + b.bandsB[band]) / (2.0 * b.bandScale);
  }
  if (source == kSourceLeftVolume) return b.leftVolume / static_cast<double>(b.volumeScale);
  if (source == kSourceRightVolume) return b.rightVolume / static_cast<double>(b.volumeScale);
  return (static_cast<double>(b.leftVolume) + b.rightVolume) / (2.0 * b.volumeScale);
}

double EvaluateSource(Engine& ctx, int32_t source, float& phase, double rate, double lo,
                      double hi) {
  const double m = std::min(lo, hi);
  const double M = std::max(lo, hi);
  // Returns before the phase is touched, so the motion resumes where it stood.
  if (ctx.controls.extremesView == 1) return M;
  if (ctx.controls.extremesView == 2) return m;

  if (source == kSourceNoise) return m + (M - m) * ctx.random.Next() / 32767.0;

  if (IsOscillation(source)) {
    phase = static_cast<float>(static_cast<double>(phase) + rate * PhaseStep(source));
    // The mask keeps only the position within the cycle: phase 1.25 gives 2560, then 512.
    int64_t i = TruncToInt64(static_cast<double>(phase) * 2048.0) & 2047;
    // Dividing by 16383, one more than the peak, keeps s strictly between 0 and 1, so the toggle
    // rounding below yields just 0 or 1.
    double s = 0.5 + 0.5 * SineTable[i] / 16383.0;
    if (lo > hi) s = 1.0 - s;
    if (IsToggle(source)) s = static_cast<double>(TruncToInt64(s + 0.5));
    double v = m + (M - m) * s;
    if (source == kSourceEvenOscillation) return ApplyParity(v, m, M, true);
    if (source == kSourceOddOscillation) return ApplyParity(v, m, M, false);
    return v;
  }

  // The sound family, and every number not listed above.
  int32_t levelSource = source;
  // Bands and single channels then follow the overall volume; the parity tests below still use the
  // original source.
  if (ctx.Sound().slowCpu != 0 && source > kSourceVolume) levelSource = kSourceVolume;
  double level = SoundLevel(ctx, levelSource);
  if (!(lo < hi)) level = 1.0 - level;
  // Rate is the weight of the new level out of 10. At rate 10 the old phase drops out; at rate 3 a
  // level of 1 moves the phase from 0 to 0.3, then 0.51.
  phase = static_cast<float>((level * rate + (10.0 - rate) * phase) * 0.1);
  double v = m + (M - m) * phase + 0.000001;
  if (source == kSourceEvenVolume) return ApplyParity(v, m, M, true);
  if (source == kSourceOddVolume) return ApplyParity(v, m, M, false);
  return v;
}

int32_t ControlValue(Engine& ctx, int32_t source, float& phase, double rate, int32_t lo,
                     int32_t hi) {
  // Sorting first means a reversed range is not mirrored here, whereas AnimateControls passes lo
  // and hi as stored and gets the mirrored motion.
  int32_t a = std::min(lo, hi);
  int32_t b = std::max(lo, hi);
  int32_t v = TruncToInt(EvaluateSource(ctx, source, phase, rate, a, b));
  // A phase left over from an oscillation can exceed 1 when the slot changes to a sound source,
  // which would carry v past the range.
  return std::clamp(v, a, b);
}

int32_t InDrawWindow(Engine& ctx, int32_t drawStart, int32_t drawStop) {
  // One phase serves all callers, so without sound each call moves the window's level on for every
  // module.
  float& phase = ctx.controls.drawLevelPhase;
  int32_t level = SoundActive(ctx)
                      ? TruncToInt(EvaluateSource(ctx, kSourceVolume, phase, 10.0, 0.0, 100.0))
                      : TruncToInt(EvaluateSource(ctx, kSourceOscillate, phase, 3.0, 0.0, 100.0));
  if (drawStop >= drawStart) return drawStart <= level && level <= drawStop ? 1 : 0;
  // A start above the stop wraps round: with 80 and 20, levels 90 and 10 draw but 50 does not.
  return level >= drawStart || level <= drawStop ? 1 : 0;
}

void SoundRangeHoming(Engine& ctx, int32_t homingRate) {
  if (homingRate == 1000) return;
  uint32_t now = ctx.Now();
  if (!DeadlinePassed(ctx, ctx.controls.nextHomingTime)) return;
  for (SoundRange* r : {&ctx.controls.volumeRange, &ctx.controls.bandRange})
    r->maximum = static_cast<float>((static_cast<double>(r->maximum) * 49.0 + r->minimum) * 0.02);
  ctx.controls.nextHomingTime = now + static_cast<uint32_t>(homingRate * 4 + 50);
}

void RandomizeControls(Engine& ctx, ModuleRecord* record) {
  ControlTable& c = record->controls;
  for (int s = 0; s < kControlSlotCount; ++s) {
    if (c.source[s] != kSourceRandom) continue;
    // Widened to 64 bits so that extreme bounds cannot overflow. Both ends count: 3..7 has a span
    // of 5.
    int64_t span = std::llabs(static_cast<int64_t>(c.hi[s]) - c.lo[s]) + 1;
    c.value[s] = SaturateToInt(ctx.random.Next() % span + std::min(c.lo[s], c.hi[s]));
  }
}

void AnimateControls(Engine& ctx, ModuleRecord* record) {
  ControlTable& c = record->controls;
  for (int s = 0; s < kControlSlotCount; ++s) {
    if (c.source[s] <= kSourceRandom) continue;
    c.value[s] =
        TruncToInt(EvaluateSource(ctx, c.source[s], c.phase[s], c.rate[s], c.lo[s], c.hi[s]));
  }
}

void ClampControls(ModuleRecord* record) {
  if (record == nullptr) return;
  ControlTable& c = record->controls;
  for (int s = 0; s < kControlSlotCount; ++s) {
    // A value out of range returns to its default, not to the nearest limit. A reversed lo and hi
    // within the limits is kept, since it mirrors the motion.
    if (c.value[s] < c.min[s] || c.value[s] > c.max[s]) c.value[s] = c.defaultValue[s];
    if (c.lo[s] < c.min[s] || c.lo[s] > c.max[s]) c.lo[s] = c.min[s];
    if (c.hi[s] > c.max[s] || c.hi[s] < c.min[s]) c.hi[s] = c.max[s];
  }
}

void AdjustDurations(ModuleLists& lists, int32_t delta, int listCount) {
  auto shift = [delta](int32_t& field, int32_t min) {
    field = SaturateToInt(static_cast<int64_t>(field) + delta);
    if (field < min) field = min;
  };
  for (int t = 0; t < listCount && t < kModuleTypeCount; ++t)
    for (ModuleRecord* r = lists.heads[t].get(); r != nullptr; r = r->next.get()) {
      ControlTable& c = r->controls;
      for (int s = 0; s < kControlSlotCount; ++s) {
        if (std::strcmp(c.name[s], "Duration") != 0) continue;
        shift(c.value[s], c.min[s]);
        shift(c.lo[s], c.min[s]);
        shift(c.hi[s], c.min[s]);
      }
    }
}

void SoundSourceFallback(Engine& ctx) {
  SoundBlock& b = ctx.Sound();
  const bool live = SoundActive(ctx) && SyncEnabled(ctx);
  b.displaySoundFlag = 0;
  b.soundNeeded = 0;
  if (ctx.lists.drawingEnabled[Index(ModuleType::Audio)] != 0 && live) b.soundNeeded = 1;
  for (size_t t = 0; t < kModuleTypeCount; ++t) {
    if (ctx.lists.drawingEnabled[t] == 0) continue;
    for (ModuleRecord* r = ctx.lists.heads[t].get(); r != nullptr; r = r->next.get()) {
      ControlTable& c = r->controls;
      for (int s = 0; s < kControlSlotCount; ++s) {
        if (c.used[s] == 0 || !SourceIsSound(c.source[s])) continue;
        // This slot neither requests sound nor has its source replaced.
        if (TypeAt(t) == ModuleType::Warp && s == 15) continue;
        if (live || ctx.configDialogRunning != 0) {
          b.soundNeeded = 1;
        } else if (c.source[s] == kSourceEvenVolume) {
          // The new source is written into the record, and nothing here restores the sound source
          // when sound returns. Parity is kept.
          c.source[s] = kSourceEvenOscillation;
        } else if (c.source[s] == kSourceOddVolume) {
          c.source[s] = kSourceOddOscillation;
        } else {
          c.source[s] = kSourceOscillate;
        }
      }
    }
  }
}

void UpdateAnimatedSlot(Engine& ctx, ModuleRecord* record, int slot) {
  ControlTable& c = record->controls;
  // When the source is not animated, for instance a sound source without live sound, the slot
  // keeps its last value.
  if (ControlIsAnimated(ctx, c.source[slot]))
    c.value[slot] =
        ControlValue(ctx, c.source[slot], c.phase[slot], c.rate[slot], c.lo[slot], c.hi[slot]);
}

int32_t RecordInDrawWindow(ModuleRecord* record) {
  return InDrawWindow(EngineOf(*record), record->controls.value[kSlotDrawStart],
                      record->controls.value[kSlotDrawStop]);
}

uint32_t DeadlineAfter(Engine& ctx, int32_t durationSeconds) {
  return ctx.Now() + static_cast<uint32_t>(static_cast<int64_t>(durationSeconds) * 1000);
}

bool DeadlinePassed(Engine& ctx, uint32_t deadline) {
  // The signed difference survives the tick counter's wrap: now 5 against deadline 0xFFFFFFF0
  // gives 21, so it has passed. This holds while the two are less than 2^31 ticks apart.
  return static_cast<int32_t>(ctx.Now() - deadline) > 0;
}

}  // namespace velmo
