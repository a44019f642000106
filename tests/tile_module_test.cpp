// The Tile module: one tile leaves the plane alone, two columns squeeze the plane into the first
// and mirror it into the second, animated counts are doubled, and the recursion is the same on
// every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "displays/context.h"
#include "engine/controls.h"
#include "engine/module_record.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

struct TileRun {
  test::IsolatedEnv env;
  test::ModuleHarness h;
  TileRun(int w, int ht) : h(ModuleType::Tile, w, ht) {}
  gfx::Surface& Plane() { return const_cast<gfx::Surface&>(h.plane()); }
  // Pixel (x, y) := x mod 200 + y mod 30, distinct along rows and columns.
  void Paint() {
    for (int y = 0; y < Plane().height; ++y)
      for (int x = 0; x < Plane().width; ++x)
        Plane().Row(y)[x] = static_cast<uint8_t>((x * 7 + y * 3) % 236);
  }
};

int Nearest(int k, int from, int to) {
  return static_cast<int>((2LL * k + 1) * from / (2LL * to));
}

TEST(TileModuleTest, OneTileLeavesThePlaneUnchanged) {
  TileRun run(64, 48);
  run.h.Set("X Tiles", 1);
  run.h.Set("Y Tiles", 1);
  run.h.Start();
  run.Paint();
  const std::vector<uint8_t> before = run.h.Pixels();
  run.h.Frames(3);
  EXPECT_EQ(run.h.Pixels(), before);
}

TEST(TileModuleTest, TilesAreShrunkCopiesMirroredInOddColumnsAndRows) {
  struct Case {
    int w, h, xTiles, yTiles;
  };
  for (const Case c :
       {Case{640, 480, 2, 1}, Case{333, 77, 2, 3}, Case{200, 150, 3, 2}, Case{97, 61, 1, 4}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.xTiles << "x" << c.yTiles);
    TileRun run(c.w, c.h);
    run.h.Set("X Tiles", c.xTiles);
    run.h.Set("Y Tiles", c.yTiles);
    run.h.Start();
    run.Paint();
    const std::vector<uint8_t> before = run.h.Pixels();
    run.h.Frames(1);
    const int tw = c.xTiles < 2 ? c.w : c.w / c.xTiles + 1;
    const int th = c.yTiles < 2 ? c.h : c.h / c.yTiles + 1;
    if (c.w == 640) {
      EXPECT_EQ(tw, 321);
    }
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int i = x / tw, j = y / th;
        const int kx = i % 2 ? tw - 1 - x % tw : x % tw, ky = j % 2 ? th - 1 - y % th : y % th;
        const uint8_t expected = before[Nearest(ky, c.h, th) * c.w + Nearest(kx, c.w, tw)];
        wrong += run.Plane().Row(y)[x] != expected;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TileModuleTest, AnimatedCountIsDoubled) {
  // "X Tiles" animated with value 3: six columns of 120 / 6 + 1 = 21 pixels.
  TileRun run(120, 20);
  run.h.Set("Y Tiles", 1);
  run.h.Start();
  ControlTable& c = run.h.record()->controls;
  const int xTiles = test::ControlSlot(run.h.record(), "X Tiles");
  ASSERT_GE(xTiles, 0);
  c.source[xTiles] = kSourceOscillate;
  c.lo[xTiles] = 3;
  c.hi[xTiles] = 3;
  run.Paint();
  const std::vector<uint8_t> before = run.h.Pixels();
  run.h.Frames(1);
  EXPECT_EQ(run.Plane().Row(0)[20], before[Nearest(20, 120, 21)]);
  EXPECT_EQ(run.Plane().Row(0)[21], run.Plane().Row(0)[20]);  // second column mirrored
  EXPECT_EQ(run.Plane().Row(0)[41], run.Plane().Row(0)[0]);
  EXPECT_EQ(run.Plane().Row(0)[42], run.Plane().Row(0)[0]);  // third column unmirrored
}

TEST(TileModuleTest, RecursionIsTheSameOnEveryRun) {
  std::vector<uint8_t> pictures[2];
  for (auto& picture : pictures) {
    TileRun run(160, 120);
    run.h.Set("Duration", 1);
    run.h.Start();
    run.Paint();
    run.h.Frames(60, 20);
    picture = run.h.Pixels();
    test::DumpPlanePng(run.h.plane(), "tile");
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

}  // namespace
}  // namespace velmo
