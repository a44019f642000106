// The Stain module on a plane of its own: the node paths, the exclusive-or of wrapped distances
// against a plain per-pixel computation, the mask blend, the painted region and its tiles, the
// draw window and the same pixels for the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "displays/context.h"
#include "engine/module_record.h"
#include "raster/stain_module.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// Runs one Stain module on its own plane and compares the painted pixels with a slow calculation
// made for each pixel. A test sets controls, calls Start, draws with Frames and then takes a View,
// whose node positions are those of the frame just drawn. Expected turns these positions into the
// index a pixel should have. The controls have to be set before Start, since that is where the
// harness clamps them.
struct StainRun {
  // Declared before the harness, so it is set up first and torn down last.
  test::IsolatedEnv env;
  test::ModuleHarness h;
  StainRun(int w, int ht, uint32_t seed = 1) : h(ModuleType::Stain, w, ht, seed) {
    h.record()->alphaPath[0] = 0;
  }
  StainView View() {
    StainView v;
    EXPECT_TRUE(ViewStain(h.record(), &v));
    return v;
  }
};

// The painted index of pixel (x, y) for the node positions of the view, by the definition.
uint8_t Expected(const StainView& v, int x, int y) {
  int32_t e = 0;
  for (int n = 0; n < v.nodes; ++n) {
    const double dx = x - v.x[n], dy = y - v.y[n];
    // Each distance is cut to a whole number and wrapped to 0 to 255 before it is combined, so the
    // result also stays within 255.
    e ^= static_cast<int32_t>(std::sqrt(dx * dx + dy * dy)) & 255;
  }
  // The remainder is taken first, then scaled down. For distances 300 and 0: 300 & 255 = 44, 44
  // xor 0 = 44, and 44 * 255 >> 8 = 43. The largest remainder, 235, gives 234.
  return static_cast<uint8_t>((e % 236 * 255) >> 8);
}

TEST(StainModuleTest, PixelsAreTheWrappedDistancesOfTheNodesExclusiveOred) {
  for (int nodes = 2; nodes <= 5; ++nodes) {
    SCOPED_TRACE(nodes);
    StainRun run(320, 300, static_cast<uint32_t>(nodes));
    run.h.Set("Nodes", nodes);
    run.h.Start();
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_EQ(run.h.Frames(1), 0);
      const StainView v = run.View();
      ASSERT_EQ(v.nodes, nodes);
      // Counts mismatches and checks the sum once, as a broken frame could otherwise print up to
      // 96000 failures.
      int wrong = 0;
      for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 320; ++x) wrong += run.h.plane().Row(y)[x] != Expected(v, x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(StainModuleTest, NodesFollowTheirSinePaths) {
  StainRun run(200, 100);
  run.h.Set("Nodes", 5);
  run.h.Set("X Speed", 7);
  run.h.Set("Y Speed", 40);
  run.h.Start();
  const StainView before = run.View();
  run.h.Frames(1);
  const StainView v = run.View();
  // Speeds are thousandths of a radian per frame: 7 adds 0.007 and 40 adds 0.04.
  EXPECT_FLOAT_EQ(v.phaseX, before.phaseX + 0.007f);
  EXPECT_FLOAT_EQ(v.phaseY, before.phaseY + 0.04f);
  for (int n = 0; n < 5; ++n) {
    // The sine is scaled by half the width and shifted by the same amount, so -1 gives 0 and +1
    // gives 200. Nodes are spaced 13 radians apart in x and 15 in y.
    EXPECT_EQ(v.x[n], static_cast<int>(std::sin(n * 13.0 + v.phaseX) * 100 + 100));
    EXPECT_EQ(v.y[n], static_cast<int>(std::sin(n * 15.0 + v.phaseY) * 50 + 50));
    EXPECT_GE(v.x[n], 0);
    EXPECT_LE(v.x[n], 200);  // may reach the width itself
  }
}

// Seed 135 on a 700 x 300 plane puts the two nodes 300 pixels apart (trunc), at (520, 281)
// and (633, 3) after the first frame. The pixel on the second node is 300 from the first and 0
// from itself: 300 wraps to 44, 44 xor 0 = 44, painted (44 x 255) >> 8 = 43. Without the wrap
// it would be 300 mod 236 = 64, painted 63.
TEST(StainModuleTest, DistancesWrapEvery256Pixels) {
  StainRun run(700, 300, 135);
  run.h.Set("Nodes", 2);
  run.h.Start();
  run.h.Frames(1);
  const StainView v = run.View();
  ASSERT_EQ(v.nodes, 2);
  ASSERT_EQ(v.x[0], 520);
  ASSERT_EQ(v.y[0], 281);
  ASSERT_EQ(v.x[1], 633);
  ASSERT_EQ(v.y[1], 3);
  EXPECT_EQ(run.h.plane().Row(3)[633], 43);
}

TEST(StainModuleTest, InvertedOpenMaskFadesThePlaneInstead) {
  StainRun run(40, 30);
  run.h.Set("Invert", 1);
  run.h.Start();
  // The harness hands out its plane as const. The test needs to plant a pixel before the frame is
  // drawn, to see it fade from 77 to 77 * 255 >> 8 = 76.
  auto& plane = const_cast<gfx::Surface&>(run.h.plane());
  plane.Row(3)[4] = 77;
  run.h.Frames(1);
  EXPECT_EQ(plane.Row(3)[4], (77 * 255) >> 8);
  EXPECT_EQ(plane.Row(0)[0], 0);
}

TEST(StainModuleTest, TileTypeOnePaintsTheSecondColumnAndTilesIt) {
  struct Case {
    int xTiles, yTiles, type;
    int firstPainted;  // first column painted before tiling
  };
  // With two columns a tile is 80 / 2 + 1 = 41 wide, so type 1 begins painting at x = 41 and is
  // cut off at the plane's edge. With a single column there is no second one, and type 1 starts at
  // 0.
  for (const Case c : {Case{2, 1, 1, 41}, Case{3, 2, 0, 0}, Case{1, 2, 1, 0}}) {
    SCOPED_TRACE(c.xTiles * 100 + c.yTiles * 10 + c.type);
    StainRun run(80, 60);
    run.h.Set("X Tiles", c.xTiles);
    run.h.Set("Y Tiles", c.yTiles);
    run.h.Set("Tile Type", c.type);
    run.h.Start();
    run.h.Frames(1);
    const StainView v = run.View();
    const int tw = c.xTiles > 1 ? 80 / c.xTiles + 1 : 80;
    const int th = c.yTiles > 1 ? 60 / c.yTiles + 1 : 60;
    int wrong = 0;
    for (int y = 0; y < th; ++y)
      for (int x = c.firstPainted; x < std::min(c.firstPainted + tw, 80); ++x)
        wrong += run.h.plane().Row(y)[x] != Expected(v, x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(StainModuleTest, PaintsTheNewCornerByTheDefinitionAfterASizeChange) {
  StainRun run(16, 12);
  run.h.Start();
  run.h.Frames(1);
  run.h.ctx().output.planeSurface[0] = gfx::Bitmap(40, 30, 8);
  ASSERT_EQ(run.h.Frames(1), 0);
  EXPECT_EQ(run.h.plane().Row(29)[39], Expected(run.View(), 39, 29));
}

}  // namespace
}  // namespace velmo
