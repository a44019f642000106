// The Flow module driven on its own: the flat funnel, the erase pass of the frame history,
// the 3D tube decided at Initialize only, clipped tiles, and the same pixels from the same
// seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/module_record.h"
#include "support/module_harness.h"

namespace velmo {
namespace {

using test::CountLit;
using test::DumpPlanePng;
using test::ModuleHarness;

TEST(FlowModule, TrailOfOneKeepsOnlyTheCurrentStack) {
  // With every rate 0 the stack stands still: it is drawn again each frame and, from the
  // second frame on, erased polygon by polygon just before each polygon is redrawn.
  ModuleHarness still(ModuleType::Flow, 320, 240, 2);
  for (const char* name : {"X Rate", "Y Rate", "Rotate Rate"}) still.Set(name, 0);
  still.Start();
  still.Frames(1);
  const std::vector<uint8_t> first = still.Pixels();
  still.Frames(10);
  EXPECT_EQ(still.Pixels(), first);

  int lit[2];
  const int trails[2] = {1, 30};
  for (int i = 0; i < 2; ++i) {
    ModuleHarness h(ModuleType::Flow, 320, 240, 2);
    h.Set("Trail Length", trails[i]);
    h.Start();
    h.Frames(25);
    DumpPlanePng(h.plane(), "flow-trail-" + std::to_string(trails[i]));
    lit[i] = CountLit(h.Pixels());
  }
  EXPECT_GT(lit[0], 0);
  EXPECT_GT(lit[1], 2 * lit[0]);
}

TEST(FlowModule, FlatStackGrowsFromAPointToTheExtent) {
  // Polygon 0 has radius 0; polygon d - 1 reaches (d - 1) / d x E, with E = 320 + 64 here.
  ModuleHarness h(ModuleType::Flow, 320, 240, 2);
  h.Set("Depth", 2);
  h.Set("X Span", 1);
  h.Set("Y Span", 1);
  h.Set("Sides", 4);
  h.Set("Rotate Rate", 0);
  h.Set("Flux", 50);
  h.Start();
  h.Frames(1);
  DumpPlanePng(h.plane(), "flow-depth-2");
  // E = max(320 + 3, 240 + 2) = 323; polygon 1 has radius 161: a square whose corners lie
  // 161 pixels from the centre, so its edges stay inside the surface only near the middle.
  const gfx::Surface& s = h.plane();
  int lit = 0;
  double nearest = 1e9;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.Row(y)[x] != 0) {
        ++lit;
        nearest = std::min(nearest, std::hypot(x - 160, y - 120));
      }
  EXPECT_GT(lit, 100);
  // The closest points of a square of circumradius 161 are its edge midpoints, 161 / sqrt 2.
  EXPECT_NEAR(nearest, 161 / std::sqrt(2.0), 4.0);
}

TEST(FlowModule, RotationSwitchesTo3DOnlyAtInitialize) {
  ModuleHarness flat(ModuleType::Flow, 320, 240, 5);
  flat.Start();
  flat.Frames(5);
  ModuleHarness late(ModuleType::Flow, 320, 240, 5);
  late.Start();
  late.Set("X Rotation", 40);  // read into the speeds only at the next Initialize
  late.Frames(5);
  EXPECT_EQ(flat.Pixels(), late.Pixels());

  ModuleHarness tube(ModuleType::Flow, 320, 240, 5);
  tube.Set("X Rotation", 40);
  tube.Set("Y Rotation", 25);
  tube.Start();
  tube.Frames(40);
  DumpPlanePng(tube.plane(), "flow-3d");
  EXPECT_NE(flat.Pixels(), tube.Pixels());
  EXPECT_GT(CountLit(tube.Pixels()), 200);
}

TEST(FlowModule, ClippedTilesKeepPolygonsInTheirTiles) {
  for (int clip : {0, 1}) {
    ModuleHarness h(ModuleType::Flow, 320, 240, 2);
    h.Set("X Tiling", 2);
    h.Set("Y Tiling", 2);
    h.Set("Tile Type", 1);
    h.Set("Clip Tiles", clip);
    h.Set("Trail Length", 30);
    h.Start();
    h.Frames(20);
    DumpPlanePng(h.plane(), "flow-clip-" + std::to_string(clip));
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

}  // namespace
}  // namespace velmo
