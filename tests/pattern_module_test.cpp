// The Pattern module: its profile operations pinned entry by entry, and the module on a plane of
// its own against a plain per-pixel computation from its profiles, the sliding, the painted
// region, the draw window and the same pixels for the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "displays/context.h"
#include "engine/module_record.h"
#include "engine/random.h"
#include "raster/pattern_module.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// The environment is declared before the harness, so it is set up first and torn down last.
struct PatternRun {
  test::IsolatedEnv env;
  test::ModuleHarness h;
  PatternRun(int w, int ht, uint32_t seed = 1) : h(ModuleType::Pattern, w, ht, seed) {
    h.record()->alphaPath[0] = 0;
  }
  PatternView View() {
    PatternView v;
    EXPECT_TRUE(ViewPattern(h.record(), &v));
    return v;
  }
};

// The painted pixel (x, y) by the definition, from the profiles as they are after a Draw.
uint8_t Expected(const PatternView& v, int x, int y) {
  // A pixel depends on one sum per column and one per row. Type 0 joins them with exclusive or,
  // the other type by addition. Neither index is wrapped, so x and y must lie inside the profiles.
  int32_t X = 0, Y = 0;
  for (int k = 0; k < v.waves; ++k) {
    X += v.xProfiles[k][x];
    Y += v.yProfiles[k][y];
  }
  const int32_t c =
      v.type == 0 ? ((X ^ Y) + v.patternCounter) % 236 : (v.patternCounter + X + Y) % 236;
  // Scaling by 255 / 256 with truncation lowers a level of 1..235 by one and leaves 0 alone, so
  // 235 is painted as 234.
  return static_cast<uint8_t>((c * 255) >> 8);
}

int CountWrong(PatternRun& run, int x0, int x1, int th) {
  // The view is fetched after the frame, because the pixels have to be compared with the counter
  // and profiles that frame left behind.
  const PatternView v = run.View();
  int wrong = 0;
  for (int y = 0; y < th; ++y)
    for (int x = x0; x < x1; ++x) wrong += run.h.plane().Row(y)[x] != Expected(v, x, y);
  return wrong;
}

TEST(PatternModuleTest, PixelsAreTheProfileSumsWrappedToThePalette) {
  struct Case {
    int waves, type, shift, angular, roughness;
  };
  for (const Case c : {Case{1, 1, 0, 0, 0}, Case{2, 0, 1, 0, 1}, Case{6, 1, 32, 1, 5},
                       Case{6, 0, 7, 1, 2}, Case{3, 1, 5, 0, 3}}) {
    // Waves and type share one number in the trace: 61 means six waves of type 1.
    SCOPED_TRACE(c.waves * 10 + c.type);
    PatternRun run(300, 200, static_cast<uint32_t>(c.waves + c.type));
    run.h.Set("Waves", c.waves);
    run.h.Set("Type", c.type);
    run.h.Set("Shift", c.shift);
    run.h.Set("Angular", c.angular);
    run.h.Set("Roughness", c.roughness);
    run.h.Set("X Tiles", 1);
    run.h.Set("Y Tiles", 1);
    run.h.Start();
    for (int frame = 1; frame <= 3; ++frame) {
      ASSERT_EQ(run.h.Frames(1), 0);
      // The product is taken before the remainder. With shift 32, the counter reads 32, 64 and 96
      // after the three frames.
      EXPECT_EQ(run.View().patternCounter, c.shift * frame % 236);
      EXPECT_EQ(CountWrong(run, 0, 300, 200), 0);
    }
  }
}

// With one wave, no vertical speed and no shift, sliding is the only change between the frames.
// Column 0 receives new content, so it is not compared.
TEST(PatternModuleTest, NegativeXSpeedMovesThePatternRight) {
  PatternRun run(64, 8);
  run.h.Set("Waves", 1);
  run.h.Set("X Speed", -1);
  run.h.Set("Y Speed", 0);
  run.h.Set("Shift", 0);
  run.h.Set("X Tiles", 1);
  run.h.Set("Y Tiles", 1);
  run.h.Start();
  run.h.Frames(1);
  const std::vector<uint8_t> before = run.h.Pixels();
  run.h.Frames(1);
  const std::vector<uint8_t> after = run.h.Pixels();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x + 1 < 64; ++x) ASSERT_EQ(after[y * 64 + x + 1], before[y * 64 + x]);
}

// Two tiles over 80 columns put the second from column 40 on, and the check starts just inside it.
// Its pixels follow the profiles at plane coordinates, not restarted at the tile's edge.
TEST(PatternModuleTest, TileTypeOnePaintsTheSecondColumn) {
  PatternRun run(80, 40);
  run.h.Set("X Tiles", 2);
  run.h.Set("Y Tiles", 1);
  run.h.Set("Tile Type", 1);
  run.h.Start();
  run.h.Frames(1);
  EXPECT_EQ(CountWrong(run, 41, 80, 40), 0);
}

// Row 1050 lies past the end of the profile and must read entry 1050 - 1024 = 26.
TEST(PatternModuleTest, TallPlanesReadTheRowProfilesCyclically) {
  PatternRun run(8, 1100);  // profile length 1024, fewer entries than rows
  run.h.Set("X Tiles", 1);
  run.h.Set("Y Tiles", 1);
  run.h.Start();
  ASSERT_EQ(run.h.Frames(1), 0);
  EXPECT_EQ(run.View().length, 1024);
  EXPECT_EQ(run.h.plane().Row(1050)[3], run.h.plane().Row(1050 - 1024)[3]);
}

// Profile operations.

TEST(PatternProfileTest, SineOfFullStrengthFollowsItsPeriod) {
  // The period divides the angle, so a full wave spans 2 pi times as many entries, about 38 for 6.
  // At strength 100, nothing of the initial 9s may remain.
  for (const float period : {105.0f, 6.0f, 26.0f}) {
    SCOPED_TRACE(period);
    Context ctx;
    ctx.random.Seed(3);
    const int32_t o = 48;  // the first draw after seed 3: (3 x 214013 + 2531011) >> 16 = 48
    std::vector<uint8_t> P(1024, 9);
    AddSineProfile(ctx, P.data(), 1024, 100, period);
    for (int i = 0; i < 1024; ++i)
      ASSERT_EQ(P[i], static_cast<uint8_t>(
                          static_cast<int>(std::sin((i + o) / period) * 127.0 + 128.0) & 255));
  }
}

// The new layer adds at most 255 * 10 / 100 = 25 to the 180 that is kept, so the bounds hold
// whatever offset is drawn.
TEST(PatternProfileTest, WeakLayersMixIntoWhatIsThere) {
  Context ctx;
  std::vector<uint8_t> P(64, 200);
  AddSineProfile(ctx, P.data(), 64, 10, 26.0f);
  for (uint8_t v : P) {
    EXPECT_GE(v, 180);  // 200 * 90 / 100 + w * 10 / 100
    EXPECT_LE(v, 205);
  }
}

TEST(PatternProfileTest, WalkTurnsRoundAtTheEnds) {
  Context ctx;
  ctx.random.Seed(11);
  // The first draw after seed 11: (11 x 214013 + 2531011) >> 16 = 74, so the walk starts at 74.
  float v = 74.0f, d = 10.0f;  // step 100 * 0.1
  std::vector<uint8_t> P(200, 0);
  AddWalkProfile(ctx, P.data(), 200, 100, 100);
  // These prove that the walk met both ends. It passes 254 at entry 18, stops at 255 and turns,
  // then reaches 0 at entry 45 and climbs again.
  bool top = false, bottom = false;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(P[i], static_cast<uint8_t>(static_cast<int>(v)));
    v += d;
    if (v > 255.0f)
      v = 255.0f, d = -d, top = true;
    else if (v < 0.0f)
      v = 0.0f, d = -d, bottom = true;
  }
  EXPECT_TRUE(top);
  EXPECT_TRUE(bottom);
}

// The last 40 entries fade from their first value toward entry 0. At length 1024 the fade starts
// at entry 984 with 235, and halfway it holds (20 * 235 + 20 * 3) / 40 = 119. Length 40 is all
// ramp, and 39 is too short and stays as it was.
TEST(PatternProfileTest, LoopClosesWithARampBackTowardTheStart) {
  struct Case {
    int length;
    bool changed;
  };
  for (const Case c : {Case{1024, true}, Case{40, true}, Case{39, false}}) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> P(c.length);
    for (int i = 0; i < c.length; ++i) P[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> old = P;
    CloseProfileLoop(P.data(), c.length);
    if (!c.changed) {
      EXPECT_EQ(P, old);
      continue;
    }
    const int start = c.length - 40;
    for (int k = 0; k < 40; ++k) EXPECT_EQ(P[start + k], ((40 - k) * old[start] + k * old[0]) / 40);
    for (int i = 0; i < start; ++i) EXPECT_EQ(P[i], old[i]);
  }
}

}  // namespace
}  // namespace velmo
