// What every drawing module type promises alike, one table over the types: the same seed gives
// the same picture (and a lit one), a closed draw window returns 42 and leaves the plane alone,
// a restart by "Duration" repeats the same way, and a plane that changes size is followed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls.h"
#include "engine/module_record.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

using test::CountLit;
using test::ModuleHarness;

struct ModuleCase {
  const char* name;
  ModuleType type;
  int frames;
  // Controls fixed by display name before the start.
  std::vector<std::pair<const char*, int32_t>> controls;
  // The picture depends on the generator's seed (else it starts from fixed points).
  bool seeded;
  // The module works on what the plane holds (a test pattern is painted first) instead of
  // drawing its own picture.
  bool transformsThePlane;
  // At least this many pixels lit after the frames.
  int minLit;
  // Has "Duration" (restarts) and "Draw Start"/"Draw Stop" (a draw window).
  bool restarts;
  bool hasDrawWindow;
  // Reads the plane's size at every Draw (the line art keeps the size it started with).
  bool followsThePlaneSize;
};

void PrintTo(const ModuleCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr int kBig = 320 * 240;
const ModuleCase kCases[] = {
    // name, type, frames, controls, seeded, transforms, lit, restarts, window, follows
    {"Line", ModuleType::Line, 120, {}, false, false, kBig / 20, true, true, false},
    {"Bezier", ModuleType::Bezier, 120, {}, true, false, kBig / 20, true, true, false},
    {"Cyclic", ModuleType::Cyclic, 120, {}, true, false, kBig / 20, true, true, false},
    {"Squiggle", ModuleType::Squiggle, 120, {}, true, false, kBig / 20, true, true, false},
    {"Whip", ModuleType::Whip, 60, {}, true, false, kBig / 50, true, true, false},
    {"Star", ModuleType::Star, 60, {}, true, false, 200, false, true, false},
    {"Audio", ModuleType::Audio, 60, {}, true, false, 200, true, true, false},
    {"Flow", ModuleType::Flow, 60, {{"Z Rotation", 20}}, false, false, 200, true, true, false},
    {"Vortex", ModuleType::Vortex, 150, {}, true, false, kBig / 4, true, true, false},
    {"Bitmap", ModuleType::Bitmap, 40, {}, true, false, kBig / 2, true, true, true},
    {"Pattern", ModuleType::Pattern, 80, {{"Waves", 3}}, true, false, kBig / 2, true, true, true},
    {"Stain", ModuleType::Stain, 80, {{"Nodes", 3}}, true, false, kBig / 2, true, true, true},
    {"Warp", ModuleType::Warp, 40, {}, false, true, kBig / 2, true, false, true},
    {"Symmetry", ModuleType::Symmetry, 40, {{"Mode", 2}}, false, true, kBig / 2, true, false, true},
    {"Tile", ModuleType::Tile, 40, {}, false, true, kBig / 2, true, false, true},
};

std::vector<ModuleCase> CasesWhere(bool ModuleCase::*flag) {
  std::vector<ModuleCase> chosen;
  for (const ModuleCase& c : kCases)
    if (c.*flag) chosen.push_back(c);
  return chosen;
}

// A pattern of every drawing colour, for the modules that rework the plane.
void PaintTestPattern(const gfx::Surface& plane) {
  for (int32_t y = 0; y < plane.height; ++y)
    for (int32_t x = 0; x < plane.width; ++x)
      plane.Row(y)[x] = static_cast<uint8_t>((x / 8 * 7 + y / 6 * 13) % 235 + 1);
}

std::string PictureMask() {
  return std::string(VELMO_SOURCE_DIR) + "/tests/data/pictures/*.bmp";
}

// One module of the case's type on a w x h plane, with its files from the test data and its
// controls fixed.
struct TypeRun {
  test::IsolatedEnv env;
  ModuleHarness h;
  TypeRun(const ModuleCase& c, int32_t w, int32_t ht, uint32_t seed,
          bool restartEverySecond = false)
      : h(c.type, w, ht, seed) {
    ModuleRecord* r = h.record();
    std::snprintf(r->bitmapPath, kPathSize, "%s", PictureMask().c_str());
    r->alphaPath[0] = 0;
    r->warpPath[0] = 0;
    for (const auto& [name, value] : c.controls) h.Set(name, value);
    if (restartEverySecond) h.Set("Duration", 1);
    if (c.transformsThePlane) PaintTestPattern(h.plane());
  }
};

class ModuleTable : public ::testing::TestWithParam<ModuleCase> {};
class ModuleWithDrawWindow : public ::testing::TestWithParam<ModuleCase> {};
class ModuleWithDuration : public ::testing::TestWithParam<ModuleCase> {};
class ModuleFollowingThePlane : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleTable, SameSeedSamePixels) {
  const ModuleCase& c = GetParam();
  std::vector<uint8_t> runs[3];
  std::vector<uint8_t> pattern;
  const uint32_t seeds[3] = {5, 5, 6};
  for (int i = 0; i < 3; ++i) {
    TypeRun run(c, 320, 240, seeds[i]);
    if (i == 0) pattern = run.h.Pixels();
    run.h.Start();
    run.h.Frames(c.frames);
    if (i == 0) test::DumpPlanePng(run.h.plane(), std::string("default-") + c.name);
    runs[i] = run.h.Pixels();
    EXPECT_GE(CountLit(runs[i]), c.minLit) << "seed " << seeds[i];
  }
  if (c.transformsThePlane) {
    EXPECT_NE(runs[0], pattern) << "the plane was not reworked";
  }
  EXPECT_EQ(runs[0], runs[1]);
  if (c.seeded) {
    EXPECT_NE(runs[0], runs[2]) << "another seed gave the same picture";
  }
}

// "Draw Start" = "Draw Stop" = 100 opens the window only at the top of the drawing level.
TEST_P(ModuleWithDrawWindow, ClosedDrawWindowReturns42AndChangesNothing) {
  const ModuleCase& c = GetParam();
  TypeRun run(c, 64, 48, 3);
  run.h.Set("Draw Start", 100);
  run.h.Set("Draw Stop", 100);
  run.h.Start();
  int closed = 0;
  for (int frame = 0; frame < 40; ++frame) {
    PaintTestPattern(run.h.plane());
    const std::vector<uint8_t> before = run.h.Pixels();
    const int32_t result = run.h.Frames(1);
    ASSERT_TRUE(result == 0 || result == kOutsideDrawWindow) << "frame " << frame;
    if (result == kOutsideDrawWindow) {
      ++closed;
      ASSERT_EQ(run.h.Pixels(), before) << "frame " << frame;
    }
  }
  EXPECT_GT(closed, 20);
}

// "Duration" 1 restarts the module after 50 frames of 20 ms: two runs still match frame for
// frame after the restart.
TEST_P(ModuleWithDuration, SameSeedSamePixelsAcrossARestart) {
  const ModuleCase& c = GetParam();
  std::vector<uint8_t> pictures[2];
  for (auto& picture : pictures) {
    TypeRun run(c, 160, 120, 7, true);
    run.h.Start();
    run.h.Frames(80, 20);
    picture = run.h.Pixels();
    EXPECT_GT(CountLit(picture), 0);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

// A plane that grows between frames: the module goes on drawing (under the sanitizers no read
// or write outside the plane) and reaches the part that is new.
TEST_P(ModuleFollowingThePlane, FollowsASizeChangeOfThePlane) {
  const ModuleCase& c = GetParam();
  TypeRun run(c, 16, 12, 1);
  run.h.Start();
  run.h.Frames(1);
  Context& ctx = run.h.ctx();
  ctx.output.planeSurface[0] = gfx::Bitmap(80, 60, 8, true);
  ctx.output.width = 80;
  ctx.output.height = 60;
  ctx.output.stride = gfx::DibStride(80, 8);
  PaintTestPattern(run.h.plane());
  const std::vector<uint8_t> before = run.h.Pixels();
  for (int frame = 0; frame < 30; ++frame) run.h.Frames(1);
  const std::vector<uint8_t> after = run.h.Pixels();
  int changedOutside = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      if (x < 16 && y < 12) continue;
      changedOutside += before[y * 80 + x] != after[y * 80 + x];
    }
  EXPECT_GT(changedOutside, 0) << "nothing changed outside the first 16 x 12 pixels";
}

std::string CaseName(const ::testing::TestParamInfo<ModuleCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Types, ModuleTable, ::testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Types, ModuleWithDrawWindow,
                         ::testing::ValuesIn(CasesWhere(&ModuleCase::hasDrawWindow)), CaseName);
INSTANTIATE_TEST_SUITE_P(Types, ModuleWithDuration,
                         ::testing::ValuesIn(CasesWhere(&ModuleCase::restarts)), CaseName);
INSTANTIATE_TEST_SUITE_P(Types, ModuleFollowingThePlane,
                         ::testing::ValuesIn(CasesWhere(&ModuleCase::followsThePlaneSize)),
                         CaseName);

}  // namespace
}  // namespace velmo
