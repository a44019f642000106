// The Plane module: morph lengths, intensity, the target choice and Brightness.
#include "raster/plane_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "displays/context.h"
#include "engine/module_record.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// Every entry gets 1 in its fourth field. Tests compare whole entries, so expected values must
// carry that 1 too.
PlanePalette Filled(uint8_t r, uint8_t g, uint8_t b) {
  PlanePalette p{};
  for (PaletteEntry& e : p.entry) e = {r, g, b, 1};
  return p;
}

struct PlaneFixture : ::testing::Test {
  Context ctx;
  // Borrowed pointer: ctx takes ownership of the clock in SetUp, and the tests keep this one to
  // move time.
  VirtualClock* clock = nullptr;
  ModuleRecord* plane = nullptr;
  test::TempDir dir;

  void SetUp() override {
    auto owned = std::make_unique<VirtualClock>(5000);
    clock = owned.get();
    ctx.UseClock(std::move(owned));
    plane = AddModule(ctx, ModuleType::Plane);
    ASSERT_NE(plane, nullptr);
    // With this flag at 0 a draw returns early and changes nothing, so every morph test depends on
    // it.
    ctx.planeInUse[0] = 1;
    // An empty folder: no palette files, so targets are random unless custom.
    std::string mask = (dir.path() / "*.PAL").string();
    std::snprintf(plane->palettePath, kPathSize, "%s", mask.c_str());
    // Duration is in seconds against a millisecond clock, so the next target change lies 600,000
    // ms ahead and cannot interrupt a morph under test.
    test::SetControl(plane, "Duration", 600);
    plane->ops.allocate(plane);
  }
  void TearDown() override {
    plane->ops.free(plane);
    FreeAllModules(ctx.lists);
  }
  PlaneState& state() { return *plane->State<PlaneState>(); }
  PlanePalettes& palettes() { return ctx.palette.planes[0]; }
  // Tests call this repeatedly: each start copies the work palette to from, picks a new target and
  // sets the morph weights back.
  void Start() { plane->ops.initialize(plane); }
};

TEST_F(PlaneFixture, ControlsAsDefined) {
  // The slots are what display files store; the names are what the editor shows.
  const ControlTable& c = plane->controls;
  EXPECT_STREQ(c.name[0], "Custom Palette");
  EXPECT_STREQ(c.name[4], "Intensity");
  EXPECT_STREQ(c.name[5], "Morph Rate");
  EXPECT_STREQ(c.name[8], "Duration");
  EXPECT_STREQ(c.name[11], "Alpha Plane");
  EXPECT_EQ(c.defaultValue[5], 14);
  EXPECT_EQ(c.defaultValue[8], 16);
  EXPECT_EQ(c.max[4], 200);
  EXPECT_EQ(test::ControlSlot(plane, "Strength"), -1);
  // The module is allocated but was never started here, and draw still returns 0.
  EXPECT_EQ(plane->ops.draw(plane), 0);
}

// The old palette's weight starts at 255 and drops by the rate on each draw, stopping at 0. Rate
// 14 needs 19 draws because 18 only take away 252; rate 2 needs 128 because 127 take away 254.
TEST_F(PlaneFixture, MorphLengthFollowsTheRate) {
  struct {
    int32_t rate;
    int frames;
  } cases[] = {{14, 19}, {64, 4}, {1, 255}, {2, 128}};
  for (const auto& c : cases) {
    test::SetControl(plane, "Morph Rate", c.rate);
    Start();
    int frames = 0;
    // The limit of 1000 ends the loop if the weight never reaches 0; the longest case needs 255
    // draws.
    while (state().fromWeight > 0 && frames < 1000) {
      // Cleared before each draw, so a flag left by an earlier draw cannot satisfy the check.
      ctx.palette.paletteChanged = 0;
      plane->ops.draw(plane);
      EXPECT_EQ(ctx.palette.paletteChanged, 1);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << "rate " << c.rate;
    EXPECT_EQ(state().toWeight, 255);
    // The finished morph shows the target at 255/256; no further palette change.
    for (int i = 0; i < kPaletteEntries; ++i) {
      ASSERT_EQ(palettes().work[i].red, (palettes().to[i].red * 255) >> 8);
      ASSERT_EQ(palettes().display[i], palettes().work[i]);
    }
    ctx.palette.paletteChanged = 0;
    plane->ops.draw(plane);
    EXPECT_EQ(ctx.palette.paletteChanged, 0);
  }
}

// The work palette is still all zero at the first start, so from is black and adds nothing to the
// mix. After one draw at rate 64 the target's weight is 64: a green of 200 would give 200 * 64 /
// 256 = 50.
TEST_F(PlaneFixture, FirstMorphRisesFromBlackToTheTarget) {
  test::SetControl(plane, "Morph Rate", 64);
  Start();
  EXPECT_EQ(palettes().from, PlanePalette{});
  PlanePalette target = palettes().to;
  plane->ops.draw(plane);
  EXPECT_EQ(palettes().work[7].green, (target[7].green * 64) >> 8);
}

// Intensity becomes percent * 256 / 100 and scales work into display, capped at 255. At 200
// percent, 99 gives 198 while 199 would give 398 and stops at 255. The fourth field stays 1 even
// at intensity 0.
TEST_F(PlaneFixture, IntensityScalesTheDisplayPalette) {
  palettes().custom = Filled(100, 200, 7);
  test::SetControl(plane, "Custom Palette", 1);
  test::SetControl(plane, "Morph Rate", 64);
  struct {
    int32_t percent;
    int32_t intensity;
    PaletteEntry want;  // of work (99, 199, 6) after the morph
  } cases[] = {{100, 256, {99, 199, 6, 1}},
               {200, 512, {198, 255, 12, 1}},
               {0, 0, {0, 0, 0, 1}},
               {50, 128, {49, 99, 3, 1}}};
  for (const auto& c : cases) {
    test::SetControl(plane, "Intensity", c.percent);
    Start();
    EXPECT_EQ(state().intensity, c.intensity);
    // Four draws finish a morph at rate 64, leaving 100 * 255 / 256 = 99 in red whatever palette
    // the previous case ended with.
    for (int f = 0; f < 4; ++f) plane->ops.draw(plane);
    EXPECT_EQ(palettes().work[3], (PaletteEntry{99, 199, 6, 1}));
    EXPECT_EQ(palettes().display[3], c.want) << c.percent;
    ctx.palette.paletteChanged = 0;
    plane->ops.draw(plane);
    // Once the morph is over, only an intensity other than 256 keeps reporting a palette change on
    // each draw.
    EXPECT_EQ(ctx.palette.paletteChanged, c.intensity != 256 ? 1 : 0);
  }
}

TEST_F(PlaneFixture, BrightnessScalesFileAndRandomPalettesButNotCustom) {
  ctx.settings.brightness = 50;
  // Custom: unscaled.
  palettes().custom = Filled(200, 100, 50);
  test::SetControl(plane, "Custom Palette", 1);
  Start();
  EXPECT_EQ(palettes().to, palettes().custom);

  // A palette file: scaled.
  test::SetControl(plane, "Custom Palette", 0);
  ASSERT_EQ(
      WritePaletteFile((dir / "one.PAL").c_str(), Filled(200, 100, 51), kPaletteFileSignature), 1);
  Start();
  // The scaling truncates: 51 * 50 / 100 is 25.
  EXPECT_EQ(palettes().to, Filled(100, 50, 25));
  // No draw ran between the two starts, so this also shows that a start leaves its target in the
  // work palette.
  EXPECT_EQ(palettes().from, palettes().custom);  // the work palette before the target

  // No file: a random ring palette, scaled.
  std::filesystem::remove(dir / "one.PAL");
  ctx.settings.brightness = 100;
  // The random palette depends on the clock and the generator state, so both are kept and put back
  // to get the same palette at half brightness.
  uint32_t tick = ctx.Now();
  uint32_t seed = ctx.random.state;
  Start();
  PlanePalette full = palettes().to;
  // Without this, a start that merely scaled the old work palette would give the same halved
  // values and pass.
  palettes().work = PlanePalette{};
  ctx.settings.brightness = 50;
  clock->Set(tick);
  ctx.random.state = seed;
  Start();
  PlanePalette half = palettes().to;
  for (int i = 0; i < kPaletteEntries; ++i) ASSERT_EQ(half[i].red, full[i].red * 50 / 100) << i;
}

TEST_F(PlaneFixture, UnreadableFileKeepsTheWorkPaletteScaled) {
  ctx.settings.brightness = 50;
  // This is the only file matching the mask, so the start must try it. When reading fails, the
  // target is built from what the work palette already holds.
  test::WriteFile(dir / "bad.PAL", std::string(769, 'x'));
  palettes().work = Filled(80, 40, 20);
  Start();
  EXPECT_EQ(palettes().to, Filled(40, 20, 10));
}

TEST_F(PlaneFixture, PlaneNotInUseDoesNothing) {
  Start();
  ctx.planeInUse[0] = 0;
  PlanePalettes before = palettes();
  PlaneState stateBefore = state();
  // Without the early return, this draw would pick a new target and alter both copies taken above.
  clock->Advance(10'000'000);  // far past the deadline
  ctx.palette.paletteChanged = 0;
  EXPECT_EQ(plane->ops.draw(plane), 0);
  EXPECT_EQ(std::memcmp(&before, &palettes(), sizeof before), 0);
  EXPECT_EQ(std::memcmp(&stateBefore, &state(), sizeof stateBefore), 0);
  EXPECT_EQ(ctx.palette.paletteChanged, 0);
}

TEST_F(PlaneFixture, DeadlineRestartsWithANewTarget) {
  test::SetControl(plane, "Duration", 2);
  test::SetControl(plane, "Morph Rate", 64);
  Start();
  // Four draws complete the morph and the fifth has nothing left to do.
  for (int f = 0; f < 5; ++f) plane->ops.draw(plane);
  EXPECT_EQ(state().fromWeight, 0);
  clock->Advance(2000);
  plane->ops.draw(plane);
  EXPECT_EQ(state().fromWeight, 0);  // not yet: strictly after the deadline
  // The start was at 5000 with two seconds to run, so 7000 is still within the deadline and 7001
  // is past it.
  clock->Advance(1);
  plane->ops.draw(plane);
  // The draw that notices the deadline also takes the first morph step, so the weight is already
  // 191 and not 255.
  EXPECT_EQ(state().fromWeight, 255 - 64);
}

}  // namespace
}  // namespace velmo
