// Arithmetic of the control sources, draw windows, clamping, durations and the sound fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "displays/context.h"
#include "engine/controls.h"

namespace velmo {
namespace {

// Runs the control arithmetic on a fresh Context in each fixture test, reading results either from
// return values or from the record's control table. The virtual clock starts at 1000 and the
// random generator gets a fixed seed, so timed and random results repeat from run to run.
// EvaluateSource and ControlValue take the phase by reference and move it on, so a test owns its
// phase and resets it between waves. The destructor body frees the modules on ctx.lists before ctx
// itself goes. A record kept off those lists has to be released by the test.
class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() {
    auto clock = std::make_unique<VirtualClock>(1000);
    // The raw pointer is taken before the move, because the move leaves the local unique_ptr
    // empty. Tests use it to move time while ctx holds the clock.
    clockPtr = clock.get();
    ctx.UseClock(std::move(clock));
    ctx.random.Seed(12345);
  }
  ~ControlsTest() override { FreeAllModules(ctx.lists); }
  // Sound counts as live with both flags set; either one alone leaves sound sources still.
  void GiveSound() {
    ctx.Sound().soundActive = 1;
    ctx.Sound().syncEnabled = 1;
  }
  Context ctx;
  VirtualClock* clockPtr = nullptr;
};

TEST(RandomTest, LinearCongruentialSequence) {
  Random r;
  r.Seed(1);
  // state 1 -> 1*214013+2531011 = 2745024 -> bits 16..30 = 41
  EXPECT_EQ(r.Next(), 41);
  // State 2745024 x 214013 + 2531011 keeps 3357800067 in its low 32 bits. Its upper half is 51235,
  // and dropping bit 31 leaves 18467.
  EXPECT_EQ(r.Next(), 18467);
  EXPECT_EQ(r.Next(), 6334);
  // The largest seed makes the multiplication wrap at once; the results must still fit 15 bits and
  // stay non-negative.
  r.Seed(0xffffffff);
  for (int i = 0; i < 1000; ++i) {
    int32_t v = r.Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

TEST(SineTableTest, KnownEntries) {
  // Entry i holds the sine of step i + 1 of 2048, so the half wave falls on 1023 and the peak on
  // 511, one below the round numbers.
  EXPECT_EQ(SineTable[1023], 0);
  EXPECT_EQ(SineTable[511], 16382);
  EXPECT_EQ(SineTable[1535], -16382);
  // The formula gives about -3980.5 here, which would round to -3981. The table holds -3980, so a
  // table rebuilt from the formula would fail.
  EXPECT_EQ(SineTable[1967], -3980);
  EXPECT_EQ(SineTable[2047], 0);
  int lo = 0, hi = 0;
  for (int i = 0; i < 2048; ++i) {
    lo = std::min(lo, SineTable[i]);
    hi = std::max(hi, SineTable[i]);
  }
  // The peak is 16382 while levels divide by 16383, so a wave stops just short of its ends: 0..100
  // tops out at 99.99 and truncates to 99.
  EXPECT_EQ(hi, 16382);
  EXPECT_EQ(lo, -16382);
}

TEST(SourceTest, SoundClassification) {
  // The loop runs past both ends of the source numbers, since an unknown source must answer 0 as
  // well.
  for (int s = -3; s < 40; ++s) {
    bool sound = (s >= 3 && s <= 21) || s == 29 || s == 30;
    EXPECT_EQ(SourceIsSound(s), sound ? 1 : 0) << s;
  }
  EXPECT_STREQ(SourceNameOf(31), "Noise (Random Values)");
  EXPECT_STREQ(SourceNameOf(21), "18KHz");
  // The name list ends at 31; past it the answer is null, which a caller has to check before
  // printing.
  EXPECT_EQ(SourceNameOf(32), nullptr);
}

TEST_F(ControlsTest, AnimatedOnlyForMovingSourcesAndLiveSound) {
  for (int s : {2, 22, 23, 24, 25, 26, 27, 28, 31}) EXPECT_EQ(ControlIsAnimated(ctx, s), 1) << s;
  // 3, 12 and 29 are sound sources and stay still while both flags are clear. 0 and 1 do not move
  // by themselves, and 32 and -1 are no sources.
  for (int s : {0, 1, 3, 12, 29, 32, -1}) EXPECT_EQ(ControlIsAnimated(ctx, s), 0) << s;
  ctx.Sound().soundActive = 1;
  EXPECT_EQ(ControlIsAnimated(ctx, 3), 0);  // sync not enabled
  ctx.Sound().syncEnabled = 1;
  EXPECT_EQ(ControlIsAnimated(ctx, 3), 1);
  EXPECT_EQ(ControlIsAnimated(ctx, 30), 1);
}

TEST_F(ControlsTest, OscillateFirstStepFromHalfPhase) {
  float phase = 0.5f;
  double v = EvaluateSource(ctx, kSourceOscillate, phase, 10, 0, 100);
  // Rate 10 adds 10 x 0.0025 = 0.025 before the wave is read, so the first value already belongs
  // to 0.525.
  EXPECT_FLOAT_EQ(phase, 0.525f);
  // 0.525 x 2048 = 1075.2, cut to 1075. The mask brings phases past 1 back into the table.
  EXPECT_EQ(static_cast<int>(phase * 2048) & 2047, 1075);
  EXPECT_LT(v, 50);
  // One full wave in 40 evaluations at rate 10; fast in 4, slow in 400.
  struct {
    int source;
    int steps;
  } waves[] = {{kSourceOscillate, 40}, {kSourceFastOscillate, 4}, {kSourceSlowOscillate, 400}};
  for (auto w : waves) {
    float p = 0.5f;
    for (int i = 0; i < w.steps; ++i) EvaluateSource(ctx, w.source, p, 10, 0, 100);
    // The phase is not wrapped: after a full wave it stands at 1.5, not 0.5. The tolerance covers
    // the float rounding of up to 400 additions.
    EXPECT_NEAR(p, 1.5f, 1e-3) << w.source;
  }
}

TEST_F(ControlsTest, InvertedRangeRunsTheWaveTheOtherWay) {
  float a = 0.5f, b = 0.5f;
  double up = EvaluateSource(ctx, kSourceOscillate, a, 10, 0, 100);
  double down = EvaluateSource(ctx, kSourceOscillate, b, 10, 100, 0);
  // The same step gives 42.06 on 0..100 and 57.94 on 100..0, because the inverted range reads 1 -
  // s.
  EXPECT_NEAR(up + down, 100, 1e-9);
  // ControlValue orders the range first, so it never sees the inversion.
  float c = 0.5f;
  EXPECT_EQ(ControlValue(ctx, kSourceOscillate, c, 10, 100, 0), static_cast<int>(up));
}

TEST_F(ControlsTest, ToggleGivesOnlyTheEnds) {
  std::set<int> seen;
  float p = 0.5f;
  for (int i = 0; i < 200; ++i) seen.insert(ControlValue(ctx, kSourceToggle, p, 10, 0, 10));
  // Comparing whole sets demands both ends and rejects every value between them.
  EXPECT_EQ(seen, (std::set<int>{0, 10}));
}

TEST_F(ControlsTest, ParityRules) {
  std::set<int> even;
  float p = 0.5f;
  for (int i = 0; i < 400; ++i) even.insert(ControlValue(ctx, kSourceEvenOscillation, p, 7, 1, 9));
  // The ends 1 and 9 have the wrong parity, so the values stay inside them at 2 and 8 and do not
  // step out to 0 or 10.
  EXPECT_EQ(even, (std::set<int>{2, 4, 6, 8}));
  std::set<int> odd;
  p = 0.5f;
  for (int i = 0; i < 400; ++i) odd.insert(ControlValue(ctx, kSourceOddOscillation, p, 7, 0, 10));
  EXPECT_EQ(odd, (std::set<int>{1, 3, 5, 7, 9}));
  // No even number fits 3..3: the raw value comes back.
  p = 0.5f;
  EXPECT_DOUBLE_EQ(EvaluateSource(ctx, kSourceEvenOscillation, p, 10, 3, 3), 3.0);
}

TEST_F(ControlsTest, NoiseIgnoresRateAndPhase) {
  float p = 0.25f;
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    // Rate 0 would hold a wave still, and the bounds come in reversed; noise must still cover
    // 10..20.
    double v = EvaluateSource(ctx, kSourceNoise, p, 0, 20, 10);
    ASSERT_GE(v, 10);
    ASSERT_LE(v, 20);
    seen.insert(static_cast<int>(v));
  }
  EXPECT_FLOAT_EQ(p, 0.25f);
  // Truncated values can be 10 to 20, eleven in all; at least nine of them must turn up in 500
  // draws.
  EXPECT_GT(seen.size(), 8u);
}

TEST_F(ControlsTest, ExtremesViewReadsTheEnds) {
  float p = 0.5f;
  ctx.controls.extremesView = 1;
  // With bounds 90 and 10, view 1 answers 90 and view 2 answers 10, whatever the source. The phase
  // stays put, so a wave can go on from where it was.
  EXPECT_EQ(EvaluateSource(ctx, kSourceOscillate, p, 10, 90, 10), 90);
  ctx.controls.extremesView = 2;
  EXPECT_EQ(EvaluateSource(ctx, kSourceNoise, p, 10, 90, 10), 10);
  EXPECT_FLOAT_EQ(p, 0.5f);
  // At the top, only windows ending at 100 or wrapping draw.
  ctx.controls.extremesView = 1;
  // The level counts as 100 in this view: 0..99 misses it, while 80..20 wraps over the top and
  // takes it in.
  EXPECT_EQ(InDrawWindow(ctx, 0, 100), 1);
  EXPECT_EQ(InDrawWindow(ctx, 0, 99), 0);
  EXPECT_EQ(InDrawWindow(ctx, 80, 20), 1);
}

// Without sound the drawing level is Oscillate at rate 3 over 0..100 on the shared phase, worked
// out here from the sine formula: phase += 0.0075 per call, level = trunc(100 x (0.5 + 0.5 x
// sine / 16383)).
TEST_F(ControlsTest, DrawWindowWraps) {
  // Rebuilds the table from its formula, with the one entry that differs from the rounded sine put
  // in by hand.
  auto sine = [](int i) {
    return i == 1967 ? -3980.0 : std::round(16382.0 * std::sin(2 * M_PI * (i + 1) / 2048.0));
  };
  float phase = ctx.controls.drawLevelPhase;
  EXPECT_FLOAT_EQ(phase, 50.0f);
  int inside = 0;
  for (int i = 0; i < 300; ++i) {
    // The sum is made in double and cut back to float at each step. Keeping it in double would
    // drift from the stored phase and could flip a level at a window edge.
    phase = static_cast<float>(static_cast<double>(phase) + 3.0 * 0.0025);
    const int index = static_cast<int>(static_cast<double>(phase) * 2048.0) & 2047;
    const int level = static_cast<int>(100.0 * (0.5 + 0.5 * sine(index) / 16383.0));
    // A start above the end means the window wraps, so either condition is enough: 90 and 10 are
    // inside, 50 is outside.
    const bool expect = level >= 80 || level <= 20;
    inside += expect;
    ASSERT_EQ(InDrawWindow(ctx, 80, 20), expect ? 1 : 0) << i << " level " << level;
    // Each InDrawWindow call moves the shared phase once, so an extra call would put the two out
    // of step.
    ASSERT_FLOAT_EQ(ctx.controls.drawLevelPhase, phase);
  }
  // 300 steps of 0.0075 make 2.25 waves. The bounds rule out a window that is nearly always open
  // or nearly always shut.
  EXPECT_GT(inside, 50);
  EXPECT_LT(inside, 250);
}

TEST_F(ControlsTest, SoundSmoothingAndFirstLevel) {
  GiveSound();
  SoundBlock& b = ctx.Sound();
  b.autoGain = 1;
  b.sampleCount = 100;
  b.leftVolume = 30;
  b.rightVolume = 50;
  // A range without width cannot scale a level, so the first reading counts as full level.
  EXPECT_DOUBLE_EQ(SoundLevel(ctx, kSourceVolume), 1.0);  // first value: max == min
  float p = 0.5f;
  // Rate 10 follows the level at once.
  double v = EvaluateSource(ctx, kSourceVolume, p, 10, 0, 100);
  // For a sound source the phase argument holds the smoothed level instead of a wave position.
  EXPECT_NEAR(p, 1.0f, 1e-6);
  // The expected value lies just above 100, so truncating it gives 100 and not 99.
  EXPECT_NEAR(v, 100.000001, 1e-5);
  // Rate 5 moves half way; lo >= hi uses 1 - level.
  p = 0.0f;
  EvaluateSource(ctx, kSourceVolume, p, 5, 100, 0);
  // The full level 1 turns into 1 - 1 = 0, and half way from 0 to 0 is 0. Without the inversion p
  // would be 0.5.
  EXPECT_NEAR(p, 0.0f, 1e-6);
  // A zero sample count does not poison the ranges.
  b.sampleCount = 0;
  double l = SoundLevel(ctx, kSourceLeftVolume);
  EXPECT_TRUE(std::isfinite(l));
  EXPECT_TRUE(std::isfinite(ctx.controls.volumeRange.maximum));
}

TEST_F(ControlsTest, SoundWithoutAutoGainDividesByScales) {
  SoundBlock& b = ctx.Sound();
  b.autoGain = 0;
  b.volumeScale = 4;
  b.bandScale = 2;
  b.leftVolume = 2;
  b.rightVolume = 6;
  b.bandsA[3] = 1;
  b.bandsB[3] = 3;
  // The mean of 2 and 6 is 4, divided by the scale 4. The right channel alone gives 6 / 4 = 1.5,
  // so these levels are not held to 1.
  EXPECT_DOUBLE_EQ(SoundLevel(ctx, kSourceVolume), 1.0);
  EXPECT_DOUBLE_EQ(SoundLevel(ctx, kSourceRightVolume), 1.5);
  // A band averages both channels: (1 + 3) / 2 = 2, over the band scale 2.
  EXPECT_DOUBLE_EQ(SoundLevel(ctx, kSourceBand0 + 3), 1.0);
  EXPECT_DOUBLE_EQ(SoundLevel(ctx, kSourceEvenVolume), 1.0);
  EXPECT_FLOAT_EQ(ctx.controls.volumeRange.maximum, 1e-11f);  // not updated
}

TEST_F(ControlsTest, HomingDecaysMaximaOnItsSchedule) {
  ctx.controls.volumeRange = {100.0f, 0.0f};
  ctx.controls.bandRange = {50.0f, 0.0f};
  SoundRangeHoming(ctx, 1000);
  EXPECT_FLOAT_EQ(ctx.controls.volumeRange.maximum, 100.0f);
  SoundRangeHoming(ctx, 10);
  // One decay takes two percent off both maxima: 100 becomes 98 and 50 becomes 49.
  EXPECT_FLOAT_EQ(ctx.controls.volumeRange.maximum, 98.0f);
  EXPECT_FLOAT_EQ(ctx.controls.bandRange.maximum, 49.0f);
  EXPECT_EQ(ctx.controls.nextHomingTime, 1000u + 90u);
  // The clock now reads 1090, equal to the due time, so nothing decays until 1091.
  clockPtr->Advance(90);  // not yet strictly past
  SoundRangeHoming(ctx, 10);
  EXPECT_FLOAT_EQ(ctx.controls.volumeRange.maximum, 98.0f);
  clockPtr->Advance(1);
  SoundRangeHoming(ctx, 10);
  EXPECT_FLOAT_EQ(ctx.controls.volumeRange.maximum, 98.0f * 0.98f);
}

TEST_F(ControlsTest, RandomizeOrdersTheRange) {
  ModuleRecord* r = CreateModule(ctx, ModuleType::PlugIn, 0);
  // The range is given as 5 down to 2. B's range has a single value, and C's source is not random,
  // so its value 7 must survive.
  DefineControl(r, 0, 0, "A", 0, 10, 5, 2, 3, kSourceRandom, 10, 1);
  DefineControl(r, 1, 0, "B", 0, 10, 4, 4, 0, kSourceRandom, 10, 1);
  DefineControl(r, 2, 0, "C", 0, 10, 0, 10, 7, kSourceSet, 10, 1);
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    RandomizeControls(ctx, r);
    seen.insert(r->controls.value[0]);
    ASSERT_EQ(r->controls.value[1], 4);
    ASSERT_EQ(r->controls.value[2], 7);
  }
  // Both ends of the ordered range 2..5 can be drawn.
  EXPECT_EQ(seen, (std::set<int>{2, 3, 4, 5}));
  // Records from CreateModule are released by hand here; those from AddModule are left to the
  // fixture.
  ReleaseRecord(r);
}

// Phase 0.5 + 10 x 0.0025 = 0.525 reads sine entry 1075, round(16382 x sin(2 pi 1076 / 2048)) =
// -2602; s = 0.5 - 0.5 x 2602 / 16383 = 0.42059, and the inverted range 100..0 takes 1 - s:
// 57.94, truncated 57.
TEST_F(ControlsTest, AnimateUsesTheWaveUnbounded) {
  ModuleRecord* r = CreateModule(ctx, ModuleType::PlugIn, 0);
  DefineControl(r, 0, 0, "A", 0, 100, 100, 0, 50, kSourceOscillate, 10, 1);
  AnimateControls(ctx, r);
  // Ordering the range first, as ControlValue does, would give 42.
  EXPECT_EQ(r->controls.value[0], 57);
  EXPECT_FLOAT_EQ(r->controls.phase[0], 0.525f);
  ReleaseRecord(r);
}

// Range 0..10, default 5: a value outside the range returns to the default, a low end outside
// it to the minimum, a high end outside it to the maximum; the ends themselves stay.
TEST_F(ControlsTest, ClampRepairsValueAndRange) {
  struct Case {
    int32_t value, lo, hi;
    int32_t wantValue, wantLo, wantHi;
  } cases[] = {
      {11, -1, 12, 5, 0, 10},
      {10, 10, 10, 10, 10, 10},
      {0, 0, 0, 0, 0, 0},
      {-1, 11, -1, 5, 0, 10},
      {9, 1, 9, 9, 1, 9},
      {10, 0, 10, 10, 0, 10},
      {INT32_MAX, INT32_MIN, INT32_MAX, 5, 0, 10},
  };
  ModuleRecord* r = CreateModule(ctx, ModuleType::PlugIn, 0);
  DefineControl(r, 0, 0, "A", 0, 10, 2, 8, 5, 0, 10, 1);
  for (const Case& c : cases) {
    r->controls.value[0] = c.value;
    r->controls.lo[0] = c.lo;
    r->controls.hi[0] = c.hi;
    ClampControls(r);
    EXPECT_EQ(r->controls.value[0], c.wantValue) << c.value << " " << c.lo << " " << c.hi;
    EXPECT_EQ(r->controls.lo[0], c.wantLo) << c.value << " " << c.lo << " " << c.hi;
    EXPECT_EQ(r->controls.hi[0], c.wantHi) << c.value << " " << c.lo << " " << c.hi;
  }
  // A null record must be accepted.
  ClampControls(nullptr);
  ReleaseRecord(r);
}

TEST_F(ControlsTest, AdjustDurationsByName) {
  ModuleRecord* r = AddModule(ctx, ModuleType::PlugIn);
  DefineControl(r, 3, 0, "Duration", 1, 1000, 1, 1000, 30, 0, 10, 1);
  AdjustDurations(ctx.lists, -100, 18);
  // 30 - 100 falls below the minimum and stops at 1, as does the low end; the high end drops to
  // 900.
  EXPECT_EQ(r->controls.value[3], 1);
  EXPECT_EQ(r->controls.lo[3], 1);
  EXPECT_EQ(r->controls.hi[3], 900);
  // Random modules (list 18) are outside the first 18 lists.
  ModuleRecord* random = CreateModule(ctx, ModuleType::PlugIn, 0);
  random->type = ModuleType::Random;
  // The list head now owns the record, so the fixture frees it and the test must not.
  ctx.lists.heads[Index(ModuleType::Random)].reset(random);
  DefineControl(random, 8, 0, "Duration", 1, 1000, 1, 1000, 30, 0, 10, 1);
  AdjustDurations(ctx.lists, 50, 18);
  EXPECT_EQ(random->controls.value[8], 30);
}

TEST_F(ControlsTest, FallbackReplacesSoundSourcesWithoutAnalyser) {
  ModuleRecord* r = AddModule(ctx, ModuleType::PlugIn);
  DefineControl(r, 0, 0, "A", 0, 10, 0, 10, 0, kSourceVolume, 10, 1);
  DefineControl(r, 1, 0, "B", 0, 10, 0, 10, 0, kSourceEvenVolume, 10, 1);
  DefineControl(r, 2, 0, "C", 0, 10, 0, 10, 0, kSourceOddVolume, 10, 1);
  DefineControl(r, 3, 0, "D", 0, 10, 0, 10, 0, kSourceBand0 + 5, 10, 1);
  DefineControl(r, 4, 0, "E", 0, 10, 0, 10, 0, kSourceNoise, 10, 1);
  ctx.Sound().soundNeeded = 1;
  ctx.Sound().displaySoundFlag = 1;
  SoundSourceFallback(ctx);
  // A reference to the live table, so the checks see what the fallback wrote there.
  const ControlTable& c = r->controls;
  EXPECT_EQ(c.source[0], kSourceOscillate);
  EXPECT_EQ(c.source[1], kSourceEvenOscillation);
  EXPECT_EQ(c.source[2], kSourceOddOscillation);
  EXPECT_EQ(c.source[3], kSourceOscillate);
  EXPECT_EQ(c.source[4], kSourceNoise);
  // Unary plus turns the field into a plain value, since EXPECT_EQ takes its arguments by
  // reference.
  EXPECT_EQ(+ctx.Sound().soundNeeded, 0u);
  EXPECT_EQ(+ctx.Sound().displaySoundFlag, 0u);
}

TEST_F(ControlsTest, FallbackKeepsSoundWhenLiveOrConfiguring) {
  ModuleRecord* r = AddModule(ctx, ModuleType::PlugIn);
  DefineControl(r, 0, 0, "A", 0, 10, 0, 10, 0, kSourceVolume, 10, 1);
  ctx.configDialogRunning = 1;
  SoundSourceFallback(ctx);
  EXPECT_EQ(r->controls.source[0], kSourceVolume);
  // Keeping a sound source also marks sound as needed, the opposite of the fallback case.
  EXPECT_EQ(+ctx.Sound().soundNeeded, 1u);
  // The dialog flag is cleared so that live sound alone has to keep the source.
  ctx.configDialogRunning = 0;
  GiveSound();
  SoundSourceFallback(ctx);
  EXPECT_EQ(r->controls.source[0], kSourceVolume);
  EXPECT_EQ(+ctx.Sound().soundNeeded, 1u);
}

TEST_F(ControlsTest, DeadlinesAreStrict) {
  // Seconds become milliseconds on top of the current time: 1000 + 2 x 1000 = 3000.
  uint32_t d = DeadlineAfter(ctx, 2);
  EXPECT_EQ(d, 3000u);
  clockPtr->Set(3000);
  EXPECT_FALSE(DeadlinePassed(ctx, d));
  clockPtr->Set(3001);
  EXPECT_TRUE(DeadlinePassed(ctx, d));
}

}  // namespace
}  // namespace velmo
