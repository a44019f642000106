// The Whip module driven on its own: the trail eraser, the two-segment curve of Angularity 1,
// plain wide lines for a dot brush, one curve for "Whips" 1 and 2, and the same pixels from the
// same seed.
#include <gtest/gtest.h>

#include <cstring>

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

// Once the eraser runs, nothing older than the last T frames survives: every pixel still lit
// is a pixel, in its colour, of the last T frames' curves drawn alone on black (the same run
// with nothing erased, cleared before those frames). The eraser also cuts into the newer
// curves where they cross the old ones, so fewer pixels stay lit than those curves hold.
TEST(WhipModule, EraserRemovesEverythingOnceItCatchesUp) {
  for (const int trail : {1, 2, 5}) {
    for (const int frames : {10, 30}) {
      SCOPED_TRACE(std::to_string(trail) + " " + std::to_string(frames));
      ModuleHarness erased(ModuleType::Whip, 200, 150, 3);
      SmallWhip(erased);
      erased.Set("Trail Length", trail);
      erased.Set("Type", 11);  // filled in the colour
      erased.Start();
      erased.Frames(frames);
      ModuleHarness alone(ModuleType::Whip, 200, 150, 3);
      SmallWhip(alone);
      alone.Set("Trail Length", 100);  // never erases
      alone.Set("Type", 11);
      alone.Start();
      alone.Frames(frames - trail);
      std::memset(alone.plane().pixels, 0,
                  static_cast<size_t>(alone.plane().stride) * alone.plane().height);
      alone.Frames(trail);
      const std::vector<uint8_t> left = erased.Pixels(), recent = alone.Pixels();
      ModuleHarness kept(ModuleType::Whip, 200, 150, 3);
      SmallWhip(kept);
      kept.Set("Trail Length", 100);
      kept.Set("Type", 11);
      kept.Start();
      kept.Frames(frames);
      const int everything = CountLit(kept.Pixels());
      int lit = 0, older = 0;
      for (size_t i = 0; i < left.size(); ++i) {
        if (left[i] == 0) continue;
        ++lit;
        older += left[i] != recent[i];
      }
      EXPECT_GT(lit, 100);
      EXPECT_EQ(older, 0) << "pixels of older frames were left";
      EXPECT_LT(lit, everything) << "nothing was erased";
    }
  }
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
