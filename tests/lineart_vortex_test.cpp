// The Vortex module driven on its own: the 42 answer after every frame that did not start a
// new vortex, the collapse and the wait of "Duration", colour reversals, the checker, the
// straightened sides, clipped tiles, and the same pixels from the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/module_record.h"
#include "support/module_harness.h"

namespace velmo {
namespace {

using test::CountLit;
using test::DumpPlanePng;
using test::ModuleHarness;

std::set<int> Written(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  std::set<int> values;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) values.insert(after[i]);
  return values;
}

TEST(VortexModule, AnswersFortyTwoUntilItStartsAnew) {
  ModuleHarness h(ModuleType::Vortex, 160, 120, 3);
  h.Set("Collapse Rate", 50);  // (50 * 53 / 100 + 1) * 0.1 + r: about 2.7 pixels per frame
  h.Set("Duration", 0);
  h.Start();
  int frames = 0;
  int32_t result = kOutsideDrawWindow;
  while (result == kOutsideDrawWindow && frames < 200) {
    result = h.Frames(1);
    ++frames;
  }
  EXPECT_EQ(result, 0) << "a new vortex after the collapse";
  // The radius starts at the half diagonal, 100 pixels, and shrinks by 2.7..3.7 a frame.
  EXPECT_GT(frames, 25);
  EXPECT_LT(frames, 40);
  DumpPlanePng(h.plane(), "vortex-collapsed");
  EXPECT_GT(CountLit(h.Pixels()), 160 * 120 / 2);
}

TEST(VortexModule, WaitsTheDurationAfterTheCollapse) {
  ModuleHarness h(ModuleType::Vortex, 160, 120, 3);
  h.Set("Collapse Rate", 50);
  h.Set("Duration", 1);
  h.Start();
  h.Frames(60);  // collapsed after about 30 frames (600 ms)
  const std::vector<uint8_t> still = h.Pixels();
  EXPECT_EQ(h.Frames(5), kOutsideDrawWindow);
  EXPECT_EQ(h.Pixels(), still) << "nothing drawn while waiting";
  int frames = 0;
  while (h.Frames(1) != 0 && frames < 100) ++frames;
  EXPECT_LT(frames, 60);  // the second deadline 1000 ms after the last drawn frame
}

TEST(VortexModule, ReversesOneFlipsTheColourDirectionEveryFrame) {
  // Two vertices of colours 0 (vertex 0) and 235 (vertex 1): a band in colour
  // (c + phase + 100000) mod 236 going forward, (100000 - c - phase) mod 236 going backward.
  const auto colour = [](int c, int phase, bool forward) {
    return forward ? (c + phase + 100000) % 236 : (100000 - c - phase) % 236;
  };
  struct Case {
    int reverses;
    bool forward[4];  // direction on frames 1..4
  };
  for (const Case& c :
       {Case{1, {false, true, false, true}}, Case{100, {false, false, false, false}},
        Case{2, {false, false, true, true}}}) {
    ModuleHarness h(ModuleType::Vortex, 160, 120, 3);
    h.Set("Reverses", c.reverses);
    h.Set("Vertices", 2);
    h.Set("Type", 0);
    h.Start();
    for (int f = 0; f < 4; ++f) {
      const std::vector<uint8_t> before = h.Pixels();
      h.Frames(1);
      const std::set<int> written = Written(before, h.Pixels());
      EXPECT_FALSE(written.empty());
      const int phase = f + 1;
      for (int v : written)
        EXPECT_TRUE(v == colour(0, phase, c.forward[f]) || v == colour(235, phase, c.forward[f]))
            << "reverses " << c.reverses << " frame " << f + 1 << " colour " << v;
    }
  }
}

TEST(VortexModule, CheckerDrawsHalfTheBands) {
  int changed[2];
  for (int checker : {0, 1}) {
    ModuleHarness h(ModuleType::Vortex, 320, 240, 4);
    h.Set("Checker", checker);
    h.Set("Collapse Rate", 20);
    h.Start();
    h.Frames(40);
    const std::vector<uint8_t> before = h.Pixels();
    h.Frames(1);
    const std::vector<uint8_t> after = h.Pixels();
    DumpPlanePng(h.plane(), "vortex-checker-" + std::to_string(checker));
    changed[checker] = 0;
    for (size_t i = 0; i < after.size(); ++i) changed[checker] += before[i] != after[i];
  }
  EXPECT_GT(changed[1], changed[0] / 4);
  EXPECT_LT(changed[1], changed[0] * 3 / 4);
}

TEST(VortexModule, ClipsEveryCopyToItsTile) {
  ModuleHarness h(ModuleType::Vortex, 320, 240, 4);
  h.Set("X Tiling", 2);
  h.Set("Y Tiling", 2);
  h.Set("Tile Type", 1);
  h.Set("Clip Tiles", 0);  // stored only
  h.Start();
  h.Frames(20);
  DumpPlanePng(h.plane(), "vortex-tiles");
  const gfx::Surface& s = h.plane();
  int inside = 0, outside = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (s.Row(y)[x] != 0) (((x < 160) == (y < 120)) ? outside : inside) += 1;
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(outside, 0);
}

// The distance from the centre (160, 120) to the first lit pixel, every 2 degrees: the edge of
// the hole the ring leaves inside itself.
std::vector<double> HoleRadii(const gfx::Surface& s) {
  std::vector<double> radii;
  for (int degrees = 0; degrees < 360; degrees += 2) {
    const double t = degrees * M_PI / 180.0;
    double d = 1.0;
    for (; d < 200.0; d += 0.5) {
      const int x = 160 + static_cast<int>(std::lround(d * std::cos(t)));
      const int y = 120 + static_cast<int>(std::lround(d * std::sin(t)));
      if (x < 0 || y < 0 || x >= s.width || y >= s.height || s.Row(y)[x] != 0) break;
    }
    radii.push_back(d);
  }
  return radii;
}

// The angles at which the hole reaches out farther than halfway between its extremes.
int Corners(const std::vector<double>& r) {
  const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
  int corners = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const double before = r[(i + r.size() - 1) % r.size()], after = r[(i + 1) % r.size()];
    corners += r[i] > before && r[i] >= after && r[i] > (*lo + *hi) / 2;
  }
  return corners;
}

// "Sides" s makes the ring a polygon of s straight sides: the hole inside it has s corners,
// and its nearest edge lies at cos(pi / s) of its corners' distance (a circle for s = 1).
TEST(VortexModule, SidesStraightenTheRing) {
  for (const int sides : {1, 4, 6}) {
    SCOPED_TRACE(sides);
    ModuleHarness h(ModuleType::Vortex, 320, 240, 4);
    h.Set("Sides", sides);
    h.Set("Collapse Rate", 20);
    h.Start();
    h.Frames(40);  // the ring now lies inside the surface, about 90 pixels out
    DumpPlanePng(h.plane(), "vortex-sides-" + std::to_string(sides));
    const std::vector<double> r = HoleRadii(h.plane());
    const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
    ASSERT_GT(*lo, 40.0);
    ASSERT_LT(*hi, 110.0);
    if (sides == 1) {
      EXPECT_LT(*hi / *lo, 1.1);
    } else {
      EXPECT_EQ(Corners(r), sides);
      EXPECT_NEAR(*lo / *hi, std::cos(M_PI / sides), 0.05);
    }
  }
}

}  // namespace
}  // namespace velmo
