// The symmetry maps and the Symmetry module: the first wedge maps onto itself, every entry stays
// inside the plane, the strip and fan modes show their first region everywhere, an unknown mode
// copies the plane, and the module draws its plane through the map, the same on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "displays/context.h"
#include "engine/controls.h"
#include "engine/module_record.h"
#include "raster/symmetry_map.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// A map entry is the source pixel's index, y * width + x, so the remainder is the column and the
// quotient the row: in a map 80 wide, entry 200 is column 40 of row 2.
int SourceX(const WarpMap& m, int x, int y) {
  return static_cast<int>(m.At(x, y) % static_cast<uint32_t>(m.width));
}
int SourceY(const WarpMap& m, int x, int y) {
  return static_cast<int>(m.At(x, y) / static_cast<uint32_t>(m.width));
}

TEST(SymmetryMapTest, EveryEntryLiesInsideThePlane) {
  struct Case {
    int mode, symmetry, xSize, ySize, w, h;
  };
  // The sizes include odd ones and planes with hardly any pixels, such as a Y size of 7 on five
  // rows and a symmetry of 8 on a single pixel, where rounding could most easily step over an
  // edge.
  for (const Case c :
       {Case{0, 3, 5, 5, 64, 48}, Case{0, 64, 5, 5, 61, 47}, Case{1, 8, 1, 1, 64, 48},
        Case{1, 8, 12, 12, 50, 31}, Case{1, 8, 3, 7, 7, 5}, Case{2, 8, 1, 1, 64, 48},
        Case{2, 8, 12, 1, 33, 65}, Case{0, 8, 5, 5, 1, 1}, Case{1, 8, 4, 4, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.w << "x" << c.h);
    const WarpMap m = MakeSymmetryMap(c.mode, c.symmetry, c.xSize, c.ySize, c.w, c.h);
    ASSERT_EQ(m.width, c.w);
    ASSERT_EQ(m.height, c.h);
    for (uint32_t e : m.entries) ASSERT_LT(e, static_cast<uint32_t>(c.w * c.h));
  }
}

TEST(SymmetryMapTest, RadialFirstWedgeMapsOntoItselfAndCornersKeepTheirPlace) {
  for (const int n : {3, 8, 17}) {
    SCOPED_TRACE(n);
    const int w = 160, h = 120, cx = w / 2, cy = h / 2;
    const WarpMap m = RadialMap(n, w, h);
    // The wedge angle, about 0.785 for n = 8. The shortened 6.283 differs from a full turn by less
    // than 0.0002, far below the 0.03 margin used further down.
    const double a = 6.283 / n;
    int inside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Each axis is divided by its own half size, so the ellipse that fits the plane becomes
        // the unit circle and r = 1 is its edge.
        const double u = double(x - cx) / cx, v = double(y - cy) / cy;
        const double r = std::hypot(u, v);
        double theta = std::atan2(u, v);  // P(theta) = (sin, cos): angle 0 points to the last row
        if (theta < 0) theta += 6.283185307;
        // Pixels near the centre, the rim and the two wedge sides are left out, because rounding
        // to whole pixels may carry them across an edge.
        if (r > 0.1 && r < 0.85 && theta > 0.03 && theta < a - 0.03) {
          ++inside;
          EXPECT_EQ(m.At(x, y), static_cast<uint32_t>(y * w + x)) << x << "," << y;
        }
        // Only the corner areas get this far out; pixel (0, 0) has u = v = -1 and r of about 1.41.
        if (r > 1.05) {
          EXPECT_EQ(m.At(x, y), static_cast<uint32_t>(y * w + x));  // outside
        }
      }
    // Keeps the test from passing with nothing compared. Even n = 17, the narrowest wedge, should
    // give roughly 500 pixels.
    EXPECT_GT(inside, 20);
  }
}

TEST(SymmetryMapTest, RadialWedgesShowTheFirstWedge) {
  // Every pixel well inside the ellipse takes a pixel of wedge 0 (up to the rounding of edges).
  const int w = 200, h = 200, n = 6;
  const WarpMap m = RadialMap(n, w, h);
  const double a = 6.283 / n;
  int outside = 0, total = 0;
  for (int y = 0; y < h; y += 3)
    for (int x = 0; x < w; x += 3) {
      const double u = (x - 100) / 100.0, v = (y - 100) / 100.0;
      if (std::hypot(u, v) > 0.8 || std::hypot(u, v) < 0.1) continue;
      ++total;
      // The source pixel is scaled just like the target, so its angle tells which wedge it was
      // taken from.
      const double su = (SourceX(m, x, y) - 100) / 100.0, sv = (SourceY(m, x, y) - 100) / 100.0;
      double theta = std::atan2(su, sv);
      if (theta < 0) theta += 6.283185307;
      // An angle from 6.23 up to a full turn lies just before angle 0, where rounding can put a
      // pixel of the first wedge, so it isn't counted as a miss.
      outside += !(theta > -0.05 && theta < a + 0.05) && theta < 6.23;
    }
  // About 2,200 pixels are probed, so some 43 may miss through rounding at the wedge edges.
  EXPECT_LT(outside, total / 50);
}

TEST(SymmetryMapTest, StripOfOneCoversTheTopBandWithItself) {
  const int w = 64, h = 48;
  const WarpMap m = TriangleStripMap(1, 1, w, h);
  for (int y = 0; y < 20; ++y) {
    // Only the centre column is followed, and one pixel of rounding is accepted in either
    // direction.
    EXPECT_LE(std::abs(SourceX(m, w / 2, y) - w / 2), 1) << y;
    EXPECT_LE(std::abs(SourceY(m, w / 2, y) - y), 1) << y;
  }
}

TEST(SymmetryMapTest, StripBandsRepeatUpsideDown) {
  // B is 60 / 3 + 1 = 21. Band 1 is reflected about row 21, so row 42 - r equals row r (row 30
  // shows row 12), and band 2 starts at row 42 the right way up.
  const int w = 60, h = 60, ys = 3, B = h / ys + 1;
  const WarpMap m = TriangleStripMap(4, ys, w, h);
  for (int r = 0; r <= B; ++r)
    for (int x = 0; x < w; ++x) {
      if (2 * B - r < h) {
        ASSERT_EQ(m.At(x, 2 * B - r), m.At(x, r)) << "band 1 row " << r;
      }
    }
  // Row 42 is already compared above as r = 0, and the second condition ends the loop at r = 17,
  // the plane's last row.
  for (int r = 1; r <= B && 2 * B + r < h; ++r)
    for (int x = 0; x < w; ++x) ASSERT_EQ(m.At(x, 2 * B + r), m.At(x, r)) << "band 2 row " << r;
}

TEST(SymmetryMapTest, EdgeFanOfOneShowsTheTopWedgeOnAllFourSides) {
  const int w = 80, h = 60;
  const WarpMap m = EdgeFanMap(1, 1, w, h);
  struct Probe {
    int x, y;
  };
  // One probe lies near the middle of each side, and the fifth is off centre in the bottom wedge,
  // so a map that is right only along the axes would still fail.
  for (const Probe p : {Probe{40, 2}, Probe{40, 57}, Probe{2, 30}, Probe{77, 30}, Probe{30, 52}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_LT(SourceY(m, p.x, p.y), h / 2);  // in the top wedge
    // The top wedge's pixels lie above both diagonals to the centre.
    const int sx = SourceX(m, p.x, p.y), sy = SourceY(m, p.x, p.y);
    // The diagonal test sy / h <= sx / w, multiplied out to stay in integers; the extra w allows
    // one row of rounding. At sx = 20 the diagonal is at row 15 and row 16 still passes. The next
    // line does the same for the other diagonal.
    EXPECT_LE(sy * w, sx * h + w);
    EXPECT_LE(sy * w, (w - sx) * h + w);
  }
  EXPECT_EQ(m.At(40, 2), 2u * w + 40u);  // the top wedge maps onto itself
}

TEST(SymmetryMapTest, UnknownModesAndEmptyBuildersGiveTheIdentity) {
  for (const int mode : {-1, 3, 99}) {
    const WarpMap m = MakeSymmetryMap(mode, 8, 5, 5, 16, 12);
    ASSERT_EQ(m.entries.size(), 192u);
    for (uint32_t i = 0; i < 192; ++i) ASSERT_EQ(m.entries[i], i);
  }
  // The builders themselves answer a zero count with an empty map; the identity checked above
  // comes from MakeSymmetryMap when it doesn't know the mode.
  EXPECT_TRUE(RadialMap(0, 16, 12).Empty());
  EXPECT_TRUE(TriangleStripMap(0, 1, 16, 12).Empty());
  EXPECT_TRUE(EdgeFanMap(1, 0, 16, 12).Empty());
}

// A test pattern: rings about an off-centre point, stripes and a diagonal bar.
void PaintTestPattern(gfx::Surface& plane) {
  for (int y = 0; y < plane.height; ++y)
    for (int x = 0; x < plane.width; ++x) {
      // The centre sits at 60% of the width and 80% of the height, so the picture has no symmetry
      // of its own that could hide a wrong map.
      const int d = static_cast<int>(std::hypot(x - plane.width * 0.6, y - plane.height * 0.8));
      // Gives 1, 41, 121 or 161, and the bar below adds 200, so every value fits a byte and none
      // is 0.
      uint8_t v = static_cast<uint8_t>(1 + (d / 6) % 2 * 120 + (x / 16 % 2) * 40);
      if (std::abs(x - y) < 6) v = 200;
      plane.Row(y)[x] = v;
    }
}

// The environment is declared first so that it is in place before the harness is built and is
// restored only after the harness is gone.
struct SymmetryRun {
  test::IsolatedEnv env;
  test::ModuleHarness h;
  SymmetryRun(int w, int ht) : h(ModuleType::Symmetry, w, ht) {}
  gfx::Surface& Plane() { return const_cast<gfx::Surface&>(h.plane()); }
};

TEST(SymmetryModuleTest, DrawsThePlaneThroughItsMap) {
  struct Case {
    int mode, symmetry, xSize, ySize, xTiles, yTiles;
  };
  for (const Case c : {Case{0, 8, 5, 5, 1, 1}, Case{0, 5, 5, 5, 1, 1}, Case{1, 8, 4, 3, 1, 1},
                       Case{2, 8, 3, 2, 1, 1}, Case{0, 6, 5, 5, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tiles " << c.xTiles);
    const int w = 240, h = 180;
    SymmetryRun run(w, h);
    run.h.Set("Mode", c.mode);
    run.h.Set("Symmetry", c.symmetry);
    run.h.Set("X Size", c.xSize);
    run.h.Set("Y Size", c.ySize);
    run.h.Set("X Tiles", c.xTiles);
    run.h.Set("Y Tiles", c.yTiles);
    run.h.Start();
    PaintTestPattern(run.Plane());
    // Taken between painting and the frame, so it holds the picture the first Draw starts from.
    const std::vector<uint8_t> before = run.h.Pixels();
    ASSERT_EQ(run.h.Frames(1), 0);
    const WarpMap m = MakeSymmetryMap(c.mode, c.symmetry, c.xSize, c.ySize, w, h);
    // With two tiles a tile is 240 / 2 + 1 = 121 wide and 91 high. Only the first tile is
    // compared, since the others are reflections of it; a count of 1 compares the whole plane.
    const int tw = c.xTiles > 1 ? w / c.xTiles + 1 : w, th = c.yTiles > 1 ? h / c.yTiles + 1 : h;
    int wrong = 0;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) wrong += run.Plane().Row(y)[x] != before[m.At(x, y)];
    EXPECT_EQ(wrong, 0);
    if (c.xTiles == 2) {  // the second column mirrors the first
      // Column 121 is the first of the mirrored tile and repeats column 120, the last of the tile
      // before it.
      EXPECT_EQ(run.Plane().Row(5)[tw], run.Plane().Row(5)[tw - 1]);
    }
    test::DumpPlanePng(run.h.plane(), "symmetry_mode" + std::to_string(c.mode) + "_" +
                                          std::to_string(c.symmetry) + "_" +
                                          std::to_string(c.xTiles));
  }
}

TEST(SymmetryModuleTest, ModeOutsideTheRangeOnlyCopiesThePlane) {
  // A mode the editor cannot set (an older display file), taken at the next restart.
  SymmetryRun run(64, 48);
  run.h.Set("Duration", 1);
  run.h.Start();
  // Stored straight in the control table after Start, so the module is already running with its
  // earlier mode when the value changes.
  run.h.record()->controls.value[1] = 5;
  run.h.Frames(1, 1001);
  run.h.Frames(1);  // restarted at the end of this one
  // Painting waits until the restart is over, so the one frame that follows is drawn entirely with
  // the new mode.
  PaintTestPattern(run.Plane());
  const std::vector<uint8_t> before = run.h.Pixels();
  run.h.Frames(1);
  EXPECT_EQ(run.h.Pixels(), before);
}

}  // namespace
}  // namespace velmo
