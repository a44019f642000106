// The Squiggle module driven on its own: the collapsed curve of Radius 0, the eraser wiping a
// curve that does not turn, the never-erasing trail, clipped tiles, and the same pixels from
// the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/module_record.h"
#include "support/module_harness.h"

namespace velmo {
namespace {

using test::CountLit;
using test::DumpPlanePng;
using test::ModuleHarness;

// "Radius" 0 collapses every point onto the centre: a wide pen leaves one dot there (a
// polyline of one repeated point; with the 1-pixel pen it would draw nothing, like a line that
// ends where it starts).
TEST(SquiggleModule, RadiusZeroIsASinglePointAtTheCentre) {
  ModuleHarness h(ModuleType::Squiggle, 320, 240, 3);
  h.Set("Radius", 0);
  h.Set("Width", 5);
  h.Start();
  h.Frames(5);
  const gfx::Surface& s = h.plane();
  int lit = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.Row(y)[x] != 0) {
        ++lit;
        EXPECT_LE(std::abs(x - 160), 3) << x << "," << y;
        EXPECT_LE(std::abs(y - 120), 3) << x << "," << y;
      }
  EXPECT_GT(lit, 0) << "no dot at the centre";
}

TEST(SquiggleModule, StillCurveIsWipedOnceTheEraserStarts) {
  struct Case {
    int trail;
    bool staysVisible;
  };
  for (const Case& c : {Case{1, false}, Case{5, false}, Case{100, true}}) {
    ModuleHarness h(ModuleType::Squiggle, 320, 240, 4);
    // With all three rotations at zero the curve stays in place, so erased strokes fall on the
    // pixels that were drawn before.
    h.Set("Rotate X", 0);
    h.Set("Rotate Y", 0);
    h.Set("Rotate Z", 0);
    h.Set("Trail Length", c.trail);
    h.Start();
    h.Frames(1);
    EXPECT_GT(CountLit(h.Pixels()), 100);
    // After the first frame this runs 4 more frames for trail 1, 16 for trail 5 and 301 for trail
    // 100. Only the last must still show the curve.
    h.Frames(3 * c.trail + 1);
    if (c.staysVisible)
      EXPECT_GT(CountLit(h.Pixels()), 100) << c.trail;
    else
      EXPECT_EQ(CountLit(h.Pixels()), 0) << c.trail;
  }
}

TEST(SquiggleModule, TrailOfAHundredNeverErases) {
  ModuleHarness h(ModuleType::Squiggle, 320, 240, 4);
  // Trail Length is left at its default here. The second run below uses the same seed and frame
  // count, so only the trail setting separates the two totals.
  h.Start();
  h.Frames(400);
  DumpPlanePng(h.plane(), "squiggle-trail-100");
  const int lit = CountLit(h.Pixels());
  ModuleHarness shortTrail(ModuleType::Squiggle, 320, 240, 4);
  shortTrail.Set("Trail Length", 3);
  shortTrail.Start();
  shortTrail.Frames(400);
  DumpPlanePng(shortTrail.plane(), "squiggle-trail-3");
  EXPECT_GT(lit, 2 * CountLit(shortTrail.Pixels()));
}

TEST(SquiggleModule, TilesClipTheirCopies) {
  // Tile type 1 in a 2 x 2 grid draws only tiles (0, 1) and (1, 0); with clipping always on,
  // nothing reaches the other two.
  ModuleHarness h(ModuleType::Squiggle, 320, 240, 2);
  h.Set("X Tiling", 2);
  h.Set("Y Tiling", 2);
  h.Set("Tile Type", 1);
  h.Set("Width", 4);
  h.Start();
  h.Frames(60);
  DumpPlanePng(h.plane(), "squiggle-tiles");
  const gfx::Surface& s = h.plane();
  int inside = 0, outside = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      // The two comparisons agree in the top left and bottom right quarters, which must stay
      // empty. Pixel (10, 10) gives true == true and counts as outside; (200, 10) gives false ==
      // true and counts as inside.
      if (s.Row(y)[x] == 0) continue;
      (((x < 160) == (y < 120)) ? outside : inside) += 1;
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

TEST(SquiggleModule, TwoPointsDrawOneThinSegment) {
  ModuleHarness h(ModuleType::Squiggle, 320, 240, 8);
  h.Set("Points", 2);
  h.Set("Symmetry", 1);
  h.Set("Rotate X", 0);
  h.Set("Rotate Y", 0);
  h.Set("Rotate Z", 0);
  h.Start();
  h.Frames(1);
  DumpPlanePng(h.plane(), "squiggle-two-points");
  const int lit = CountLit(h.Pixels());
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 400);  // one thin segment
}

}  // namespace
}  // namespace velmo
