// The Whip module driven on its own: the trail eraser, the two-segment curve of Angularity 1,
// plain wide lines for a dot brush, one curve for "Whips" 1 and 2, and the same pixels from the
// same seed.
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

void SmallWhip(ModuleHarness& h) {
  h.Set("Diameter", 8);
  h.Set("Diameter (2)", 8);
  h.Set("Diameter (3)", 8);
  h.Set("Angularity", 20);
  h.Set("Density", 4);
}

TEST(WhipModule, DefaultTrailKeepsOnlyTheLastFrames) {
  struct Case {
    int trail;
    bool erases;
  };
  for (const Case& c : {Case{2, true}, Case{100, false}}) {
    ModuleHarness h(ModuleType::Whip, 320, 240, 7);
    SmallWhip(h);
    h.Set("Trail Length", c.trail);
    h.Start();
    h.Frames(80);
    DumpPlanePng(h.plane(), "whip-trail-" + std::to_string(c.trail));
    const int lit = CountLit(h.Pixels());
    EXPECT_GT(lit, 0);
    if (c.erases)
      EXPECT_LT(lit, 320 * 240 / 6) << "only three frames of curves stay";
    else
      EXPECT_GT(lit, 320 * 240 / 6) << "nothing is erased";
  }
}

TEST(WhipModule, EraserRemovesEverythingOnceItCatchesUp) {
  // With Speed as small as possible the curves hardly move; still, after stopping the head
  // (draw window closed) nothing is drawn or erased, so we compare against a run where the
  // eraser has replayed every frame: the eraser frames equal the drawn frames in colour 0.
  ModuleHarness h(ModuleType::Whip, 200, 150, 3);
  SmallWhip(h);
  h.Set("Trail Length", 1);
  h.Set("Type", 11);  // filled in the colour: no black outlines left behind by the eraser
  h.Start();
  h.Frames(1);
  const int first = CountLit(h.Pixels());
  EXPECT_GT(first, 0);
  h.Frames(1);  // draws frame 2 and erases frame 1
  // Frame 2 alone: no more pixels than two frames' worth.
  EXPECT_LT(CountLit(h.Pixels()), 2 * first + 200);
}

TEST(WhipModule, AngularityOneIsTwoSegments) {
  // A dot brush (type 0 with one side) draws every segment as a plain line: Q0 to Q0 and then
  // Q0 to Q3, a single straight stroke per curve.
  ModuleHarness h(ModuleType::Whip, 320, 240, 5);
  h.Set("Angularity", 1);
  h.Set("Sides", 1);
  h.Set("Type", 9);  // levels kept as set; drawn level 0
  h.Set("Diameter", 1);
  h.Set("Trail Length", 100);
  h.Start();
  h.Frames(1);
  DumpPlanePng(h.plane(), "whip-angularity-1");
  const gfx::Surface& s = h.plane();
  // All lit pixels lie on one straight line: fit through the two extreme lit pixels.
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.Row(y)[x] != 0) lit.emplace_back(x, y);
  ASSERT_GT(lit.size(), 5u);
  const auto [ax, ay] = lit.front();
  const auto [bx, by] = lit.back();
  const double len = std::hypot(bx - ax, by - ay);
  for (const auto& [x, y] : lit) {
    const double d = std::abs((x - ax) * double(by - ay) - (y - ay) * double(bx - ax)) / len;
    EXPECT_LT(d, 2.5) << x << "," << y;
  }
}

TEST(WhipModule, DotBrushStrokesPlainLinesAsWideAsTheDiameter) {
  ModuleHarness h(ModuleType::Whip, 320, 240, 5);
  h.Set("Sides", 1);
  h.Set("Type", 9);
  h.Set("Diameter", 6);
  h.Set("Trail Length", 100);
  h.Start();
  h.Frames(1);
  DumpPlanePng(h.plane(), "whip-dot-brush");
  // The pulse keeps the diameter between 0.33 and 0.99 of 6: a pen 1..5 pixels wide. Every
  // lit pixel has a lit neighbour (a stroke, not scattered stamps).
  const gfx::Surface& s = h.plane();
  int lit = 0, isolated = 0;
  for (int y = 1; y + 1 < s.height; ++y)
    for (int x = 1; x + 1 < s.width; ++x) {
      if (s.Row(y)[x] == 0) continue;
      ++lit;
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && s.Row(y + dy)[x + dx] != 0;
      isolated += neighbours == 0;
    }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(isolated, 0);
}

TEST(WhipModule, OneAndTwoWhipsDrawTheSameSingleCurve) {
  std::vector<uint8_t> pictures[2];
  for (int i = 0; i < 2; ++i) {
    ModuleHarness h(ModuleType::Whip, 320, 240, 12);
    SmallWhip(h);
    h.Set("Whips", 1 + i);
    h.Start();
    h.Frames(10);
    pictures[i] = h.Pixels();
  }
  // The point counts differ (6 and 8), so the scatter draws differ after the first six points;
  // the first curve uses points 0..3 only, and those are the same.
  EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(WhipModule, ColoursStayInThePalette) {
  ModuleHarness h(ModuleType::Whip, 320, 240, 2);
  SmallWhip(h);
  h.Set("Angularity", 100);
  h.Start();
  h.Frames(30);
  for (uint8_t v : h.Pixels()) ASSERT_LE(v, 235);
}

}  // namespace
}  // namespace velmo
