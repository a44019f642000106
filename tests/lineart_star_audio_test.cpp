// The Star and Audio modules driven on their own: the star ring streaming out of the centre,
// streaks radiating from the centre without revolve, symmetry over a full turn, no timer; the
// Audio ring and traces from random levels without a feed and from the sound block's bands
// when a feed writes it, band folding, rotation and smoothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "displays/context.h"
#include "engine/module_record.h"
#include "engine/sound_block.h"
#include "support/module_harness.h"

namespace velmo {
namespace {

using test::CountLit;
using test::DumpPlanePng;
using test::ModuleHarness;

// Lit pixels as (x, y) pairs.
std::vector<std::pair<int, int>> LitPixels(const gfx::Surface& s) {
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.Row(y)[x] != 0) lit.emplace_back(x, y);
  return lit;
}

TEST(StarModule, RingModeStreamsOutOfTheCentre) {
  ModuleHarness h(ModuleType::Star, 320, 240, 4);
  h.Set("Stars", 0);
  h.Start();
  h.Frames(3);
  DumpPlanePng(h.plane(), "star-ring-early");
  // Ring of radius 90 at depth 200..350 seen from 125 in front with focal 200: within about
  // 200 * 90 / 325 = 55 pixels of the centre at first.
  const auto early = LitPixels(h.plane());
  ASSERT_FALSE(early.empty());
  for (const auto& [x, y] : early) EXPECT_LT(std::hypot(x - 160, y - 120), 75.0) << x << "," << y;
  h.Frames(40);
  DumpPlanePng(h.plane(), "star-ring");
  double farthest = 0;
  for (const auto& [x, y] : LitPixels(h.plane()))
    farthest = std::max(farthest, std::hypot(x - 160, y - 120));
  EXPECT_GT(farthest, 80.0);
}

TEST(StarModule, WithoutRevolveStreaksRadiateFromTheCentre) {
  ModuleHarness h(ModuleType::Star, 320, 240, 9);
  h.Set("Stars", 60);
  h.Set("Speed", 20);
  h.Start();
  h.Frames(30);
  DumpPlanePng(h.plane(), "star-default-field");
  // Every lit pixel lies on a streak that points at the centre: moving one pixel further out
  // along the ray through the centre usually finds another lit pixel (or the streak's end).
  const gfx::Surface& s = h.plane();
  int lit = 0, onRay = 0;
  for (const auto& [x, y] : LitPixels(s)) {
    const double dx = x - 160, dy = y - 120, d = std::hypot(dx, dy);
    if (d < 10) continue;
    ++lit;
    bool found = false;
    for (double step : {-2.0, -1.0, 1.0, 2.0}) {
      const int qx = static_cast<int>(std::lround(x + dx / d * step));
      const int qy = static_cast<int>(std::lround(y + dy / d * step));
      if (qx >= 0 && qy >= 0 && qx < s.width && qy < s.height && s.Row(qy)[qx] != 0) found = true;
    }
    onRay += found;
  }
  ASSERT_GT(lit, 50);
  EXPECT_GT(static_cast<double>(onRay) / lit, 0.9);
}

TEST(StarModule, HasNoDurationTimer) {
  ModuleHarness h(ModuleType::Star, 160, 120, 2);
  h.Start();
  EXPECT_EQ(h.Frames(200, 1000), 0);  // 200 s of virtual time: no restart, still drawing
  EXPECT_GT(CountLit(h.Pixels()), 0);
  EXPECT_EQ(h.record()->controls.used[8], 0) << "no Duration slot";
}

TEST(StarModule, SymmetryCopiesSpreadOverAFullTurn) {
  ModuleHarness h(ModuleType::Star, 256, 256, 6);
  h.Set("Stars", 40);
  h.Set("Symmetry", 4);
  h.Set("Speed", 10);
  h.Start();
  h.Frames(25);
  DumpPlanePng(h.plane(), "star-symmetry-4");
  const gfx::Surface& s = h.plane();
  int lit = 0, matched = 0;
  for (const auto& [x, y] : LitPixels(s)) {
    const int mx = 128 + (y - 128), my = 128 - (x - 128);  // a quarter turn
    if (mx < 2 || my < 2 || mx > 253 || my > 253) continue;
    ++lit;
    bool found = false;
    for (int dy = -2; dy <= 2 && !found; ++dy)
      for (int dx = -2; dx <= 2 && !found; ++dx) found = s.Row(my + dy)[mx + dx] != 0;
    matched += found;
  }
  ASSERT_GT(lit, 50);
  EXPECT_GT(static_cast<double>(matched) / lit, 0.95);
}

TEST(StarModule, ClosedDrawWindowDrawsNothing) {
  ModuleHarness h(ModuleType::Star, 160, 120, 2);
  h.Set("Draw Start", 100);
  h.Set("Draw Stop", 100);
  h.Start();
  EXPECT_EQ(h.Frames(20), kOutsideDrawWindow);
  EXPECT_EQ(CountLit(h.Pixels()), 0);
}

// A feed that writes the sound block: every band of the first array at `a`, the second at `b`.
void Feed(ModuleHarness& h, float a, float b, float scale = 1.0f) {
  SoundBlock& block = h.ctx().Sound();
  block.soundActive = 1;
  block.syncEnabled = 1;
  block.bandScale = scale;
  for (int i = 0; i < kBandCount; ++i) {
    block.bandsA[i] = a;
    block.bandsB[i] = b;
  }
}

void PlainAudio(ModuleHarness& h, int type) {
  h.Set("Type", type);
  h.Set("Rotation", 180);  // about no rotation
}

TEST(AudioModule, RingFollowsTheBandLevels) {
  // Level 0.5 from both arrays: radius Amax * 0.5 + Amin with Amax = 100 * (240 / 3) / 100 + 1
  // = 81 and Amin = 10 * 80 / 100 + 1 = 9: 49 pixels.
  ModuleHarness h(ModuleType::Audio, 240, 240, 3);
  PlainAudio(h, 0);
  h.Start();
  Feed(h, 0.25f, 0.75f);
  h.Frames(1);
  DumpPlanePng(h.plane(), "audio-ring-feed");
  const auto lit = LitPixels(h.plane());
  ASSERT_GT(lit.size(), 100u);
  for (const auto& [x, y] : lit) EXPECT_NEAR(std::hypot(x - 120, y - 120), 49.0, 2.5);
}

TEST(AudioModule, WithoutAFeedTheRingIsRandomButSmooth) {
  ModuleHarness h(ModuleType::Audio, 240, 240, 3);
  PlainAudio(h, 0);
  h.Start();
  h.Frames(1);
  DumpPlanePng(h.plane(), "audio-ring-random");
  // Random levels 0..1/3 around radius 9..36, smoothed three times.
  const auto lit = LitPixels(h.plane());
  ASSERT_GT(lit.size(), 50u);
  for (const auto& [x, y] : lit) {
    const double r = std::hypot(x - 120, y - 120);
    EXPECT_GE(r, 7.0);
    EXPECT_LE(r, 38.0);
  }
  // A later frame draws another ring.
  const std::vector<uint8_t> first = h.Pixels();
  h.Frames(1);
  EXPECT_NE(first, h.Pixels());
}

TEST(AudioModule, TracesAreMirrorImagesForEqualLevels) {
  ModuleHarness h(ModuleType::Audio, 320, 240, 3);
  PlainAudio(h, 1);
  h.Start();
  SoundBlock& block = h.ctx().Sound();
  Feed(h, 0, 0);
  for (int i = 0; i < kBandCount; ++i) block.bandsA[i] = block.bandsB[i] = 0.05f * i;
  h.Frames(1);
  DumpPlanePng(h.plane(), "audio-traces-feed");
  const gfx::Surface& s = h.plane();
  int lit = 0, mirrored = 0;
  for (const auto& [x, y] : LitPixels(s)) {
    ++lit;
    const int my = 240 - y;
    bool found = false;
    for (int d = -2; d <= 2 && !found; ++d)
      for (int e = -1; e <= 1 && !found; ++e)
        if (my + d >= 0 && my + d < 240 && x + e >= 0 && x + e < 320)
          found = s.Row(my + d)[x + e] != 0;
    mirrored += found;
  }
  ASSERT_GT(lit, 100);
  EXPECT_GT(static_cast<double>(mirrored) / lit, 0.97);
}

TEST(AudioModule, TracesReadTheFirstArrayAboveAndTheSecondBelow) {
  ModuleHarness h(ModuleType::Audio, 320, 240, 3);
  PlainAudio(h, 1);
  h.Start();
  Feed(h, 1.0f, 0.0f);  // first trace high above the centre, second just below it
  h.Frames(1);
  DumpPlanePng(h.plane(), "audio-traces-channels");
  // Amax = 100 * 106 / 100 + 1 = 107, Amin = 10 * 106 / 100 + 1 = 11: the first trace at
  // y = 120 - 107 - 11 = 2, the second at y = 120 + 11 = 131. Rotation 180 leaves a tiny turn.
  int upper = 0, lower = 0, other = 0;
  for (const auto& [x, y] : LitPixels(h.plane())) {
    if (std::abs(y - 2) <= 2)
      ++upper;
    else if (std::abs(y - 131) <= 2)
      ++lower;
    else
      ++other;
  }
  EXPECT_GT(upper, 250);
  EXPECT_GT(lower, 250);
  EXPECT_EQ(other, 0);
}

TEST(AudioModule, RotationZeroTurnsTheFigureByHalfATurn) {
  ModuleHarness h(ModuleType::Audio, 320, 240, 3);
  h.Set("Type", 1);
  h.Set("Rotation", 0);
  h.Start();
  Feed(h, 1.0f, 0.0f);
  h.Frames(1);
  // Upside down: the first trace now lies below the centre.
  int below = 0, above = 0;
  for (const auto& [x, y] : LitPixels(h.plane())) (y > 120 ? below : above) += 1;
  EXPECT_GT(below, 250);
  EXPECT_GT(above, 250);  // the second trace, turned above
  int far = 0;
  for (const auto& [x, y] : LitPixels(h.plane())) far += std::abs(y - 238) <= 2;
  EXPECT_GT(far, 250);
}

TEST(AudioModule, BandsFoldBackAndForthAlongTheFigure) {
  // One band lit: with 2 octaves band 15 is read once (point 15) and band 0 twice (points 0
  // and 30), so the traces have one and two peaks.
  struct Case {
    int band;
    int peaks;
  };
  for (const Case& c : {Case{15, 1}, Case{0, 2}, Case{7, 2}}) {
    ModuleHarness h(ModuleType::Audio, 320, 240, 3);
    PlainAudio(h, 1);
    h.Set("Octaves", 2);
    h.Set("Min Amplitude", 1);
    h.Start();
    Feed(h, 0, 0);
    h.ctx().Sound().bandsA[c.band] = 1.0f;
    h.Frames(1);
    // Count the x positions where the upper trace reaches its top (y near 120 - 107 - 2).
    const gfx::Surface& s = h.plane();
    int peaks = 0;
    bool inPeak = false;
    for (int x = 0; x < 320; ++x) {
      bool high = false;
      for (int y = 0; y < 20; ++y) high = high || s.Row(y)[x] != 0;
      if (high && !inPeak) ++peaks;
      inPeak = high;
    }
    EXPECT_EQ(peaks, c.peaks) << "band " << c.band;
  }
}

TEST(AudioModule, SmoothingZeroWithAFeedKeepsTheLevelsRaw) {
  for (int smoothing : {0, 5}) {
    ModuleHarness h(ModuleType::Audio, 320, 240, 3);
    PlainAudio(h, 1);
    h.Set("Octaves", 1);
    h.Set("Smoothing", smoothing);
    h.Set("Min Amplitude", 1);
    h.Start();
    Feed(h, 0, 0);
    h.ctx().Sound().bandsA[8] = 1.0f;
    h.Frames(1);
    int top = 240;
    for (const auto& [x, y] : LitPixels(h.plane())) top = std::min(top, y);
    if (smoothing == 0)
      EXPECT_LE(top, 120 - 107 - 1 + 1);  // the raw peak
    else
      EXPECT_GT(top, 60);  // spread over its neighbours
  }
}

TEST(AudioModule, ZeroNormaliserDrawsWithoutFaulting) {
  ModuleHarness h(ModuleType::Audio, 160, 120, 3);
  h.Set("Type", 0);
  h.Start();
  Feed(h, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(h.Frames(3), 0);
}

}  // namespace
}  // namespace velmo
