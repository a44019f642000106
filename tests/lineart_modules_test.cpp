// The Line, Bezier and Cyclic modules driven on their own: colour ramps and bands, the trail
// eraser, the draw window, rotational symmetry and mirrored tiles seen in the pixels, the
// pointer-following mode, and the same pixels from the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/module_record.h"
#include "lineart/line_art.h"
#include "support/module_harness.h"

namespace velmo {
namespace {

using test::CountLit;
using test::DumpPlanePng;
using test::ModuleHarness;

// The colours a frame wrote: values of pixels that changed.
std::set<int> Written(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  std::set<int> values;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) values.insert(after[i]);
  return values;
}

// Share of lit pixels p whose image map(p) holds the same value within `slack` pixels.
template <typename Map>
double MatchingShare(ModuleHarness& h, Map map, int slack) {
  const gfx::Surface& s = h.plane();
  int lit = 0, matched = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const uint8_t v = s.Row(y)[x];
      if (v == 0) continue;
      int mx, my;
      map(x, y, &mx, &my);
      bool inside = false, found = false;
      for (int dy = -slack; dy <= slack && !found; ++dy)
        for (int dx = -slack; dx <= slack && !found; ++dx) {
          const int qx = mx + dx, qy = my + dy;
          if (qx < 0 || qy < 0 || qx >= s.width || qy >= s.height) continue;
          inside = true;
          found = s.Row(qy)[qx] == v;
        }
      if (!inside) continue;
      ++lit;
      matched += found;
    }
  return lit == 0 ? 0.0 : static_cast<double>(matched) / lit;
}

void PlainLine(ModuleHarness& h) {
  h.Set("Symmetry", 1);
  h.Set("X Tiling", 1);
  h.Set("Y Tiling", 1);
}

TEST(LineModule, ColourRampBouncesBetweenTheEnds) {
  ModuleHarness h(ModuleType::Line, 160, 120);
  PlainLine(h);
  h.Start();
  std::vector<int> expected;
  for (int c = 1; c <= 235; ++c) expected.push_back(c);
  for (int c = 235; c >= 0; --c) expected.push_back(c);
  for (int c = 1; c <= 20; ++c) expected.push_back(c);
  size_t checked = 0;
  for (size_t frame = 0; frame < expected.size(); ++frame) {
    const std::vector<uint8_t> before = h.Pixels();
    h.Frames(1);
    const std::set<int> written = Written(before, h.Pixels());
    if (written.empty()) continue;  // the quad fell on pixels of its own colour
    ASSERT_EQ(written, std::set<int>{expected[frame]}) << "frame " << frame + 1;
    ++checked;
  }
  // A frame writes nothing new only where its quad lies on its own colour: rarely.
  EXPECT_GE(checked, expected.size() * 9 / 10);
}

TEST(LineModule, TwoAscendingBandsUseTheColourAndTheNext) {
  ModuleHarness h(ModuleType::Line, 160, 120);
  PlainLine(h);
  h.Set("Colors", 2);
  h.Set("Type", 0);
  h.Start();
  h.Frames(39);
  const std::vector<uint8_t> before = h.Pixels();
  h.Frames(1);
  EXPECT_EQ(Written(before, h.Pixels()), (std::set<int>{40, 41}));
}

TEST(LineModule, AlternatingBandsCountUpAndDownFromTheColour) {
  ModuleHarness h(ModuleType::Line, 320, 240);
  PlainLine(h);
  h.Set("Colors", 4);
  h.Set("Type", 1);
  h.Start();
  h.Frames(9);
  const std::vector<uint8_t> before = h.Pixels();
  h.Frames(1);  // colour 10, toggle 0 before the first band
  EXPECT_EQ(Written(before, h.Pixels()), (std::set<int>{10, 8, 12, 6}));
}

TEST(LineModule, TrailEraserKeepsTheRibbonShort) {
  ModuleHarness shortTrail(ModuleType::Line, 320, 240);
  shortTrail.Set("Trail Length", 2);  // erased 6 frames later
  shortTrail.Start();
  ModuleHarness fullTrail(ModuleType::Line, 320, 240);
  fullTrail.Set("Trail Length", 100);  // 300 frames: never erased
  fullTrail.Start();
  int maxShort = 0;
  for (int i = 0; i < 60; ++i) {
    shortTrail.Frames(5);
    maxShort = std::max(maxShort, CountLit(shortTrail.Pixels()));
  }
  fullTrail.Frames(300);
  DumpPlanePng(shortTrail.plane(), "line-short-trail");
  EXPECT_LT(maxShort, CountLit(fullTrail.Pixels()) / 2);
  EXPECT_GT(maxShort, 0);
}

TEST(LineModule, ClosedDrawWindowChangesNothing) {
  ModuleHarness paused(ModuleType::Line, 160, 120);
  paused.Set("Draw Start", 100);  // the draw level never reaches 100
  paused.Set("Draw Stop", 100);
  paused.Start();
  EXPECT_EQ(paused.Frames(5), kOutsideDrawWindow);
  EXPECT_EQ(CountLit(paused.Pixels()), 0);
  paused.Set("Draw Start", 0);
  EXPECT_EQ(paused.Frames(30), 0);

  ModuleHarness straight(ModuleType::Line, 160, 120);
  straight.Start();
  straight.Frames(30);
  EXPECT_EQ(paused.Pixels(), straight.Pixels());
}

TEST(LineModule, FourCopiesOverAFullSweepAreFourFoldSymmetric) {
  ModuleHarness h(ModuleType::Line, 256, 256);
  h.Set("Delta X1", 3);
  h.Set("Delta Y2", 9);
  h.Set("Symmetry", 4);
  h.Set("Sweep", 360);
  h.Start();
  h.Frames(120);
  DumpPlanePng(h.plane(), "line-symmetry-4");
  // A copy turned by a quarter turn about (128, 128): (dx, dy) -> (dy, -dx).
  const auto quarter = [](int x, int y, int* mx, int* my) {
    *mx = 128 + (y - 128);
    *my = 128 - (x - 128);
  };
  EXPECT_GT(MatchingShare(h, quarter, 2), 0.97);
  // The same picture is not mirror-symmetric, so the property is not trivial.
  const auto mirror = [](int x, int y, int* mx, int* my) {
    *mx = 255 - x;
    *my = y;
  };
  EXPECT_LT(MatchingShare(h, mirror, 2), 0.9);
}

TEST(LineModule, TwoColumnsOfTileTypeZeroMirrorTheHalves) {
  for (int type : {0, 3}) {
    ModuleHarness h(ModuleType::Line, 320, 240);
    h.Set("Symmetry", 1);
    h.Set("X Tiling", 2);
    h.Set("Tile Type", type);
    h.Start();
    h.Frames(60);
    DumpPlanePng(h.plane(), "line-xtiling-2-type-" + std::to_string(type));
    const auto mirror = [](int x, int y, int* mx, int* my) {
      *mx = 319 - x;
      *my = y;
    };
    const auto shift = [](int x, int y, int* mx, int* my) {
      *mx = x < 160 ? x + 160 : x - 160;
      *my = y;
    };
    if (type == 0) {
      EXPECT_GT(MatchingShare(h, mirror, 1), 0.97);
      EXPECT_LT(MatchingShare(h, shift, 1), 0.9);
    } else {
      EXPECT_GT(MatchingShare(h, shift, 1), 0.97);
      EXPECT_LT(MatchingShare(h, mirror, 1), 0.9);
    }
  }
}

TEST(LineArtModules, DurationDeadlineRestartsTheModule) {
  for (int duration : {1, 1000}) {
    ModuleHarness h(ModuleType::Line, 160, 120);
    PlainLine(h);
    h.Set("Duration", duration);
    h.Start();
    // Frame 52 is drawn 1020 ms after the start: past a 1 s deadline, it restarts the module,
    // which takes up the changed "Colors" and starts the ramp again at 1.
    h.Set("Colors", 2);
    h.Frames(52);
    const std::vector<uint8_t> before = h.Pixels();
    h.Frames(1);
    const std::set<int> written = Written(before, h.Pixels());
    if (duration == 1)
      EXPECT_TRUE(written == std::set<int>{2} || written == (std::set<int>{1, 2}));
    else
      EXPECT_EQ(written, std::set<int>{53});
  }
}

int initializeCalls = 0;
int32_t CountInitialize(ModuleRecord*) {
  ++initializeCalls;
  return 0;
}

TEST(LineArtSkeleton, WithoutTrailTestsTheWindowThenDrawsThenRestartsWhenDue) {
  ModuleHarness h(ModuleType::Line, 64, 48);
  int steps = 0;
  const uint32_t past = h.ctx().Now() - 1;
  initializeCalls = 0;
  h.Set("Draw Start", 100);
  h.Set("Draw Stop", 100);
  EXPECT_EQ(LineArtDrawWithoutTrail(
                h.record(), &past, CountInitialize, [&] { ++steps; }, [&] { ++steps; }),
            kOutsideDrawWindow);
  EXPECT_EQ(steps, 0);
  h.Set("Draw Start", 0);
  EXPECT_EQ(LineArtDrawWithoutTrail(
                h.record(), &past, CountInitialize, [&] { ++steps; }, [&] { steps += 10; }),
            0);
  EXPECT_EQ(steps, 11);
  EXPECT_EQ(initializeCalls, 1);
  // Modules without a Duration timer pass no deadline.
  LineArtDrawWithoutTrail(
      h.record(), nullptr, CountInitialize, [] {}, [] {});
  EXPECT_EQ(initializeCalls, 1);
}

TEST(LineArtSkeleton, TrailEraserReplaysTheEntryLagFramesBack) {
  ModuleHarness h(ModuleType::Line, 64, 48);
  TrailRing<int, 5> ring{};
  ring.Restart(3);
  const uint32_t future = h.ctx().Now() + 100000;
  std::vector<int> erased;
  for (int frame = 1; frame <= 8; ++frame)
    LineArtDraw(
        h.record(), ring, frame, future, CountInitialize, [] {}, [](int&) {},
        [&](int& entry) { erased.push_back(entry); });
  EXPECT_EQ(erased, (std::vector<int>{1, 2, 3, 4, 5}));
  // A lag of the ring size never erases.
  ring.Restart(5);
  erased.clear();
  for (int frame = 1; frame <= 12; ++frame)
    LineArtDraw(
        h.record(), ring, frame, future, CountInitialize, [] {}, [](int&) {},
        [&](int& entry) { erased.push_back(entry); });
  EXPECT_TRUE(erased.empty());
}

TEST(BezierModule, TileTypeThreeLooksLikeTileTypeZero) {
  std::vector<uint8_t> pictures[2];
  const int types[2] = {0, 3};
  for (int i = 0; i < 2; ++i) {
    ModuleHarness h(ModuleType::Bezier, 320, 240, 9);
    h.Set("X Tiling", 2);
    h.Set("Y Tiling", 2);
    h.Set("Tile Type", types[i]);
    h.Start();
    h.Frames(40);
    pictures[i] = h.Pixels();
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(BezierModule, TrailEraserUsesTheWidthItDrewWith) {
  ModuleHarness h(ModuleType::Bezier, 320, 240, 4);
  h.Set("Symmetry", 1);
  h.Set("Trail Length", 1);  // three frames
  h.Set("Width", 3);
  h.Start();
  h.Frames(200);
  // Only the last three frames' curves remain (up to a few pixels where crossings were erased).
  const int lit = CountLit(h.Pixels());
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 320 * 240 / 30);
}

TEST(BezierModule, SurfaceNarrowerThanTenPixelsStillScattersPoints) {
  ModuleHarness h(ModuleType::Bezier, 8, 6, 3);
  h.Set("Symmetry", 1);
  h.Start();
  EXPECT_EQ(h.Frames(50), 0);
  EXPECT_GT(CountLit(h.Pixels()), 0);
}

TEST(CyclicModule, TypeOneAndTwoHaveNoEffect) {
  std::vector<uint8_t> pictures[2];
  for (int i = 0; i < 2; ++i) {
    ModuleHarness h(ModuleType::Cyclic, 320, 240, 8);
    h.Set("Type I", 1 + 3 * i);
    h.Set("Type II", 8 - 5 * i);
    h.Start();
    h.Frames(40);
    pictures[i] = h.Pixels();
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(CyclicModule, FourReflectionsMirrorBothWays) {
  ModuleHarness h(ModuleType::Cyclic, 320, 240, 11);
  h.Set("Reflect", 15);
  h.Set("Sides", 4);
  h.Set("Diameter", 5);
  h.Start();
  h.Frames(60);
  DumpPlanePng(h.plane(), "cyclic-reflect-15");
  const auto leftRight = [](int x, int y, int* mx, int* my) {
    *mx = 320 - x;
    *my = y;
  };
  const auto topBottom = [](int x, int y, int* mx, int* my) {
    *mx = x;
    *my = 240 - y;
  };
  EXPECT_GT(MatchingShare(h, leftRight, 2), 0.95);
  EXPECT_GT(MatchingShare(h, topBottom, 2), 0.95);
}

TEST(CyclicModule, ClippedTilesKeepShapesInsideTheirTiles) {
  for (int clip : {0, 1}) {
    ModuleHarness h(ModuleType::Cyclic, 320, 240, 2);
    h.Set("X Tiling", 2);
    h.Set("Y Tiling", 2);
    h.Set("Tile Type", 1);  // only the tiles (0, 1) and (1, 0) are drawn
    h.Set("Clip Tiles", clip);
    h.Set("Diameter", 40);
    h.Start();
    h.Frames(80);
    DumpPlanePng(h.plane(), "cyclic-clip-" + std::to_string(clip));
    const gfx::Surface& s = h.plane();
    int outside = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        if (((x < 160) == (y < 120)) && s.Row(y)[x] != 0) ++outside;
    if (clip == 1)
      EXPECT_EQ(outside, 0);
    else
      EXPECT_GT(outside, 0);
  }
}

TEST(CyclicModule, ObjectsLineUpTowardsThePointer) {
  ModuleHarness h(ModuleType::Cyclic, 320, 240, 3);
  h.Set("Use Mouse", 1);
  h.Set("Diameter", 1);  // thin dots: the segments are plain lines
  h.ctx().pointer.query = [](void*, int32_t* x, int32_t* y) {
    *x = 400;  // beyond W: clamped to W
    *y = 0;    // the top of the screen is H in surface rows
    return true;
  };
  h.Start();
  h.Frames(10);
  DumpPlanePng(h.plane(), "cyclic-pointer");
  // Every lit pixel lies near the line from the centre (160, 120) to (320, 240).
  const gfx::Surface& s = h.plane();
  int lit = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      if (s.Row(y)[x] == 0) continue;
      ++lit;
      const double distance = std::abs((x - 160) * 120.0 - (y - 120) * 160.0) / 200.0;
      EXPECT_LT(distance, 3.0) << x << "," << y;
      EXPECT_GE(x, 158);
    }
  EXPECT_GT(lit, 20);
}

}  // namespace
}  // namespace velmo
