// The frame loop in-process on a virtual clock and a headless output: surface sizes, draws by
// "Strength", "ClearFirst", the cross-fade weights, orientation, the single-plane path and
// the exception report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/registry_settings.h"
#include "engine/compose.h"
#include "engine/frame_loop.h"
#include "engine/surface.h"
#include "platform/clock.h"
#include "platform/headless_output.h"
#include "platform/text.h"
#include "support/test_env.h"
#include "support/time_limit.h"

namespace velmo {
namespace {

// A test module: counts its draws, paints a pixel value into its plane and returns the value
// of its "Result" control.
constexpr int kSlotResult = 10;
// A value other than 0 is written over memory row 0 of the probe's plane; 0 leaves the plane
// untouched.
constexpr int kSlotPaint = 11;
// Any value other than 0 makes the draw throw.
constexpr int kSlotThrow = 12;

// Holds the frame number of each draw, so a number that repeats means several draws within one
// frame.
struct ProbeState {
  std::vector<uint32_t> drawFrames;
};

// Sets the starting values, among them Strength 0. Tests change the values directly afterwards, so
// this has to run before they do.
int32_t ProbeDefine(ModuleRecord* r) {
  DefineControl(r, kSlotDuration, 0, "Duration", 0, 1000, 0, 1000, 100, kSourceSet, 0, 0);
  DefineControl(r, kSlotStrength, 0, "Strength", -100, 100, -100, 100, 0, kSourceSet, 0, 0);
  DefineControl(r, kSlotResult, 0, "Result", 0, 100, 0, 100, 0, kSourceSet, 0, 0);
  DefineControl(r, kSlotPaint, 0, "Paint", 0, 235, 0, 235, 0, kSourceSet, 0, 0);
  DefineControl(r, kSlotThrow, 0, "Throw", 0, 1, 0, 1, 0, kSourceSet, 0, 0);
  return 1;
}
// The record holds the state as a bare pointer, so ProbeFree has to be called to release it.
int32_t ProbeAllocate(ModuleRecord* r) {
  r->state = new ProbeState;
  return 1;
}
int32_t ProbeInitialize(ModuleRecord*) {
  return 1;
}
// Clearing the pointer lets the null checks in the clean-up loops skip a probe that has already
// been freed.
int32_t ProbeFree(ModuleRecord* r) {
  delete r->State<ProbeState>();
  r->state = nullptr;
  return 1;
}
int32_t ProbeDraw(ModuleRecord* r) {
  Engine& ctx = EngineOf(*r);
  // The draw is recorded before the possible throw, so a draw that fails is counted too.
  r->State<ProbeState>()->drawFrames.push_back(ctx.animation.frameCount.load());
  if (r->controls.value[kSlotThrow] != 0) throw std::runtime_error("probe");
  const int32_t paint = r->controls.value[kSlotPaint];
  if (paint != 0) {
    gfx::Surface& s = PlaneSurface(ctx, r->plane);
    // Memory row 0 only: it must appear at the bottom of the output.
    std::memset(s.pixels, paint, static_cast<size_t>(s.width));
  }
  return r->controls.value[kSlotResult];
}
// The order is that of the ModuleOps members, with draw in second place, and not the order in
// which the functions are defined above.
const ModuleOps kProbeOps{ProbeDefine, ProbeDraw, ProbeAllocate, ProbeInitialize, ProbeFree};

class FrameLoopTest : public ::testing::Test {
 protected:
  // The context takes ownership of the clock, so a plain pointer is kept for moving the time
  // later. Detail 500 gives planes as large as the small outputs used here; a test that wants
  // stretching lowers it.
  FrameLoopTest() {
    auto clock = std::make_unique<VirtualClock>(1000);
    clock_ = clock.get();
    ctx.UseClock(std::move(clock));
    ctx.settings.detail = 500;
  }
  // Probe states are released through their own free function while the records still exist; after
  // FreeAllModules there would be no record left to reach them. The null check covers probes that
  // were never set up.
  ~FrameLoopTest() override {
    ForEachModule(ctx.lists, [](ModuleRecord* r) {
      if (r->state != nullptr) r->ops.free(r);
    });
    FreeAllModules(ctx.lists);
  }

  // Borrows the plug-in type and replaces its functions before defining the controls, so that the
  // probe's own slots are created. Strength is written afterwards because defining the controls
  // sets it to 0. The state is not allocated here, so tests read it only after set-up.
  ModuleRecord* AddProbe(uint32_t plane = 0, int32_t strength = 0) {
    ModuleRecord* r = AddModule(ctx, ModuleType::PlugIn);
    r->ops = kProbeOps;
    r->ops.defineControls(r);
    r->plane = plane;
    r->controls.value[kSlotStrength] = strength;
    ctx.planeInUse[plane] = 1;
    return r;
  }

  // Set-up as the thread does it, then n frames.
  void Start(int32_t width, int32_t height, int32_t bits) {
    // The target only points at the output, which the fixture owns. A failed ASSERT in this helper
    // leaves the helper and not the calling test.
    output_ = std::make_unique<HeadlessOutput>(width, height, bits);
    target_.window = output_.get();
    ASSERT_EQ(SetUpAnimation(ctx, target_, ctx.animation.breadcrumb), 1);
  }
  // The animation thread's body on a thread of its own, stopped when it has not ended within
  // the time limit; true when it ended by itself and returned 0.
  bool RunsToItsEnd() {
    // Starting at -1 keeps a thread that never returned from looking like one that returned 0.
    int32_t result = -1;
    // The last function runs when the time is up and clears the running flag, which asks the loop
    // to stop.
    const bool ended = test::FinishesWithin(
        test::kWaitLimit, [&] { result = AnimationThread(ctx, target_); },
        [&] { ctx.running.store(0); });
    return ended && result == 0;
  }
  // Frames are drawn on the test's own thread, so their number and order are exact.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) RenderFrame(ctx, target_, ctx.animation.breadcrumb);
  }

  Context ctx;
  VirtualClock* clock_ = nullptr;
  std::unique_ptr<HeadlessOutput> output_;
  OutputTarget target_;
};

// The expected sizes fit a width of 4 x detail and a height of 3 x detail, each limited to the
// output, with the width then rounded down to a multiple of 4. Detail 100 on 1920x1080 gives
// 400x300; detail 400 on 1366x768 allows 1600 but is limited to 1366 and rounded to 1364.
TEST(SurfaceSize, FollowsDetailAndOutput) {
  struct Case {
    int32_t w, h, detail, width, height;
  } cases[] = {
      {1024, 768, 20, 80, 60},       {1024, 768, 500, 1024, 768}, {1366, 768, 400, 1364, 768},
      {1920, 1080, 500, 1920, 1080}, {1920, 1080, 100, 400, 300}, {642, 100, 500, 640, 100},
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    SurfaceSizeFor(c.w, c.h, c.detail, &w, &h);
    EXPECT_EQ(w, c.width) << c.w << "x" << c.h << " detail " << c.detail;
    EXPECT_EQ(h, c.height) << c.w << "x" << c.h << " detail " << c.detail;
  }
}

TEST(Pacing, SpeedTable) {
  EXPECT_EQ(PacingPauseMs(0, 5), 0u);
  // At speed 3 the pause depends on the second argument's remainder by 16: 114 leaves 2, which is
  // below 3, and pauses; 115 leaves 3 and does not.
  EXPECT_EQ(PacingPauseMs(3, 16 * 7 + 2), 10u);
  EXPECT_EQ(PacingPauseMs(3, 16 * 7 + 3), 0u);
  EXPECT_EQ(PacingPauseMs(16, 1), 10u);
  EXPECT_EQ(PacingPauseMs(30, 1), 150u);
}

TEST(ExceptionReport, Format) {
  char out[128];
  // The code is larger than a signed 32-bit number can hold, so it has to be printed as unsigned
  // or it would come out negative.
  FormatExceptionReport(out, sizeof out, "[D] Line", "Line", 3221225477u, 75);
  EXPECT_STREQ(out, "[D] Line.Line: Ex: 3221225477  El: 75");
}

TEST_F(FrameLoopTest, NegativeStrengthDrawsEveryNthFrame) {
  ModuleRecord* r = AddProbe(0, -3);
  Start(320, 240, 32);
  Frames(10);
  // Frames count from 1, so -3 draws on multiples of 3 and the tenth frame adds nothing.
  EXPECT_EQ(r->State<ProbeState>()->drawFrames, (std::vector<uint32_t>{3, 6, 9}));
}

TEST_F(FrameLoopTest, PositiveStrengthDrawsThatManyTimesUnlessOutsideDrawWindow) {
  ModuleRecord* four = AddProbe(0, 4);
  ModuleRecord* idle = AddProbe(0, 4);
  // This result ends the module's draws for the current frame after the first one, although its
  // strength asks for four.
  idle->controls.value[kSlotResult] = kOutsideDrawWindow;
  Start(320, 240, 32);
  // Read after set-up, so that only time passed by the two frames is measured.
  const uint32_t before = ctx.Now();
  Frames(2);
  EXPECT_EQ(four->State<ProbeState>()->drawFrames, (std::vector<uint32_t>{1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(idle->State<ProbeState>()->drawFrames, (std::vector<uint32_t>{1, 2}));
  // One 10 ms pause per frame for the idle module, on the virtual clock.
  EXPECT_EQ(ctx.Now() - before, 20u);
}

TEST_F(FrameLoopTest, DisabledTypeIsNotDrawn) {
  ModuleRecord* r = AddProbe(0, 0);
  Start(320, 240, 32);
  // Switched off after set-up: the probe has its state, and the empty list shows that it was
  // skipped and not that it was missing.
  ctx.lists.drawingEnabled[Index(ModuleType::PlugIn)] = 0;
  Frames(3);
  EXPECT_TRUE(r->State<ProbeState>()->drawFrames.empty());
}

TEST_F(FrameLoopTest, PlaneMemoryRowZeroIsShownAtTheBottom) {
  ModuleRecord* r = AddProbe(0, 0);
  r->controls.value[kSlotPaint] = 7;
  Start(160, 120, 8);
  Frames(1);
  const gfx::Surface& f = output_->frame();
  // With 120 rows, memory row 0 lands on output row 119. On an 8-bit output the byte is the
  // plane's index itself.
  EXPECT_EQ(f.Row(119)[5], 7);
  EXPECT_EQ(f.Row(0)[5], 0);
}

TEST_F(FrameLoopTest, ClearFirstGivesBlack) {
  ModuleRecord* r = AddProbe(0, 0);
  Start(160, 120, 32);
  // Filling the plane with a value other than 0 makes sure that black can only come from the
  // clearing.
  std::memset(PlaneSurface(ctx, 0).pixels, 9,
              static_cast<size_t>(ctx.output.stride) * ctx.output.height);
  ctx.clearFirst = 1;
  ctx.palette.screenLookup[0] = 0xFF000000u;
  Frames(1);
  for (int32_t y = 0; y < 120; y += 7)
    for (int32_t x = 0; x < 160; x += 5) ASSERT_EQ(output_->ColourAt(x, y), 0u);
  (void)r;
}

TEST_F(FrameLoopTest, CrossFadeOfStepTwelveEndsAfterTwentyTwoFrames) {
  AddProbe(0, 0);
  Start(160, 120, 32);
  StartCrossFade(ctx, 12);
  std::vector<int32_t> weights;
  // The weight grows by 12 a frame: the 21st frame has 252, and the 22nd would have 264 but stops
  // at 255. One more frame is drawn to show that the old weight stays 0 after the end.
  for (int i = 0; i < 23; ++i) {
    Frames(1);
    weights.push_back(ctx.output.fade.newWeight);
  }
  EXPECT_EQ(weights[0], 12);
  EXPECT_EQ(weights[1], 24);
  EXPECT_EQ(weights[20], 252);
  EXPECT_EQ(weights[21], 255);
  EXPECT_EQ(ctx.output.fade.oldWeight, 0);
}

TEST_F(FrameLoopTest, CrossFadeBlendsIndexValues) {
  ModuleRecord* r = AddProbe(0, 0);
  Start(160, 120, 8);
  std::memset(PlaneSurface(ctx, 0).pixels, 200,
              static_cast<size_t>(ctx.output.stride) * ctx.output.height);
  // The 200s have to be in place before this call, because they become the old picture. The new
  // picture starts from 0 except where the probe paints. The first frame weighs the new one by 64
  // and the old one by 255 - 64 = 191.
  StartCrossFade(ctx, 64);
  r->controls.value[kSlotPaint] = 100;
  Frames(1);
  // Row 0 in memory: (100 x 64 + 200 x 191) >> 8 = 174; elsewhere (0 x 64 + 200 x 191) >> 8 = 149.
  EXPECT_EQ(ctx.output.blendBuffer[0].surface().pixels[3], 174);
  EXPECT_EQ(output_->frame().Row(119)[3], 174);
  EXPECT_EQ(output_->frame().Row(10)[3], 149);
}

TEST_F(FrameLoopTest, EightBitOutputShowsOnlyTheFirstPlaneInUse) {
  // Planes 1 and 2 are used and plane 0 is not, so the plane shown has to be found by its in-use
  // mark and not taken as index 0.
  ModuleRecord* a = AddProbe(1, 0);
  ModuleRecord* b = AddProbe(2, 0);
  a->controls.value[kSlotPaint] = 11;
  b->controls.value[kSlotPaint] = 22;
  Start(160, 120, 8);
  // With a single plane shown there is nothing to compose, so no composing surface is allocated.
  EXPECT_EQ(ctx.output.composeSurface.size(), 0u);
  Frames(1);
  EXPECT_EQ(output_->frame().Row(119)[40], 11);
}

// A plane of the output's own size is shown pixel for pixel, memory rows bottom-up, through the
// screen palette on a true-colour output; the top-left pixel keeps what the output had there.
TEST_F(FrameLoopTest, UnstretchedPlaneIsShownPixelForPixelButTheTopLeftPixel) {
  for (const int bits : {8, 32}) {
    SCOPED_TRACE(bits);
    AddProbe(0, 0)->controls.value[kSlotPaint] = 9;
    // The width is a multiple of 4 and the detail is high, so the plane keeps the output's size;
    // the two checks below confirm that no stretching is involved.
    Start(136, 77, bits);
    gfx::Surface& plane = PlaneSurface(ctx, 0);
    ASSERT_EQ(plane.width, 136);
    ASSERT_EQ(plane.height, 77);
    // The value changes along both axes, so a shifted, mirrored or swapped row shows up as a
    // mismatch. The remainder keeps it within 0 to 235: x = 135, m = 76 gives 363 - 236 = 127.
    for (int32_t m = 0; m < plane.height; ++m)
      for (int32_t x = 0; x < plane.width; ++x)
        plane.pixels[m * plane.stride + x] = static_cast<uint8_t>((x + 3 * m) % 236);
    const gfx::Surface& f = output_->frame();
    // Marks the top-left pixel after set-up has blackened the output, so that the last check can
    // tell whether the frame wrote to it.
    std::memset(f.Row(0), 0x5A, static_cast<size_t>(f.BytesPerPixel()));
    Frames(1);
    int wrong = 0;
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x) {
        if (x == 0 && y == 0) continue;
        // The plane is read after the frame, so the expected picture includes the row of 9s that
        // the probe painted over the pattern.
        const uint8_t index = plane.pixels[(f.height - 1 - y) * plane.stride + x];
        uint32_t shown = f.Row(y)[x];
        if (bits == 32) std::memcpy(&shown, f.Row(y) + 4 * x, 4);
        const PaletteEntry& e = ctx.palette.screenPalette[index];
        const uint32_t colour = 0xFF000000u | (e.red * 65536u + e.green * 256u + e.blue);
        // Mismatches are counted and checked once, so a fault gives one failure and not thousands.
        wrong += shown != (bits == 32 ? colour : index);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(f.Row(0)[0], 0x5A);
    // The probe is removed before the next depth, otherwise both would be in the list at once.
    ForEachModule(ctx.lists, [](ModuleRecord* r) {
      if (r->state != nullptr) r->ops.free(r);
    });
    FreeAllModules(ctx.lists);
  }
}

// Two planes on a true-colour output: the composed image is shown through the stretch, rows
// and columns picked by the output rectangle, unstretched as a plain copy; the top-left pixel
// keeps what the output had there.
TEST_F(FrameLoopTest, ComposedPlanesAreShownThroughTheStretch) {
  struct Case {
    int32_t width, height, detail, scale;
  } cases[] = {{136, 77, 500, 1}, {160, 120, 20, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ctx.settings.detail = c.detail;
    AddProbe(0, 0)->controls.value[kSlotPaint] = 9;
    AddProbe(1, 0)->controls.value[kSlotPaint] = 4;
    Start(c.width, c.height, 32);
    for (uint32_t p = 0; p < 2; ++p) {
      gfx::Surface& plane = PlaneSurface(ctx, p);
      ASSERT_EQ(plane.width * c.scale, c.width);
      for (int32_t m = 0; m < plane.height; ++m)
        for (int32_t x = 0; x < plane.width; ++x)
          plane.pixels[m * plane.stride + x] = static_cast<uint8_t>((x * (p + 1) + 5 * m) % 236);
      // The two palettes differ in green by the plane number, and the patterns differ too, so
      // showing one plane alone does not pass. Green wraps at 256 through the cast.
      for (int i = 0; i < kPaletteEntries; ++i)
        ctx.palette.planes[p].display[i] = {uint8_t(i), uint8_t(3 * i + p), uint8_t(255 - i), 1};
    }
    const gfx::Surface& f = output_->frame();
    std::memset(f.Row(0), 0x5A, 4);
    Frames(1);
    const gfx::Surface& a = PlaneSurface(ctx, 0);
    const gfx::Surface& b = PlaneSurface(ctx, 1);
    // The composed image written plainly: drawing row r shows plane memory row h - 1 - r, each
    // channel the mean (a + b) >> 1 of the two planes' colours; bytes blue, green, red, 255.
    const auto composed = [&](int32_t column, int32_t row, uint8_t out[4]) {
      // Memory rows run bottom-up, so drawing row 0 reads the last memory row.
      const int32_t m = a.height - 1 - row;
      const PaletteEntry& pa = ctx.palette.planes[0].display[a.pixels[m * a.stride + column]];
      const PaletteEntry& pb = ctx.palette.planes[1].display[b.pixels[m * b.stride + column]];
      out[0] = static_cast<uint8_t>((pa.blue + pb.blue) >> 1);
      out[1] = static_cast<uint8_t>((pa.green + pb.green) >> 1);
      out[2] = static_cast<uint8_t>((pa.red + pb.red) >> 1);
      out[3] = 0xFF;
    };
    // Output pixel (x, y) inside the rectangle shows image column (x - left) * w / width and
    // drawing row (y - top) * h / height.
    const OutputRect& rect = ctx.output.outputRect;
    int wrong = 0, shown = 0;
    // The rectangle may reach beyond the output, so the loops visit only the part that lies inside
    // both.
    for (int32_t y = std::max(rect.top, 0); y < std::min(rect.bottom, f.height); ++y)
      for (int32_t x = std::max(rect.left, 0); x < std::min(rect.right, f.width); ++x) {
        if (x < 1 && y < 1) continue;
        // With 80 columns in a rectangle 160 wide that starts at 0, output columns 4 and 5 both
        // show image column 2.
        const int32_t column = (x - rect.left) * a.width / rect.Width();
        const int32_t row = (y - rect.top) * a.height / rect.Height();
        uint8_t want[4];
        composed(column, row, want);
        wrong += std::memcmp(f.Row(y) + 4 * x, want, 4) != 0;
        ++shown;
      }
    // Guards against an empty or tiny rectangle, with which the mismatch count would be 0 without
    // proving anything.
    EXPECT_GT(shown, c.width * c.height / 2);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(f.Row(0)[0], 0x5A);
    ForEachModule(ctx.lists, [](ModuleRecord* r) {
      if (r->state != nullptr) r->ops.free(r);
    });
    FreeAllModules(ctx.lists);
    // Freeing the modules does not rely on resetting the in-use marks, so they are cleared here
    // for the next case.
    ctx.planeInUse[0] = ctx.planeInUse[1] = 0;
  }
}

TEST_F(FrameLoopTest, AnExceptionInADrawIsReportedAndEndsTheThread) {
  ModuleRecord* r = AddProbe(0, 0);
  r->controls.value[kSlotThrow] = 1;
  // Static, so that the callback can write to it without capturing anything. It outlives the test,
  // which is why it is cleared before use.
  static std::string stored;
  stored.clear();
  ctx.services.storeException = [](Engine&, const char* report) { stored = report; };
  CopyText(ctx.Sound().displayName, "Probe Show");
  // The output is attached without Start, because the thread body does its own set-up.
  output_ = std::make_unique<HeadlessOutput>(160, 120, 32);
  target_.window = output_.get();
  clock_->Set(5000);
  // With the clock at 5000 and the start at 2000, 3000 ms have passed, which the report gives as 3
  // seconds.
  ctx.animation.startTick = 2000;
  ASSERT_TRUE(RunsToItsEnd()) << "the thread was still drawing after the throwing draw";
  EXPECT_EQ(stored, "Probe Show.Plug-In: Ex: 3758096385  El: 3");
  EXPECT_EQ(ctx.running.load(), 0);
  // The loop leaves by its normal way out even after an exception, so the final breadcrumb is the
  // same as for an ordinary stop.
  EXPECT_STREQ(ctx.animation.breadcrumb, "Exiting thread normally");
}

TEST_F(FrameLoopTest, TheExceptionReportIsStoredAsExceptionInTheSettings) {
  // Has to exist before the settings are started, so that the report is written to the isolated
  // store.
  test::IsolatedEnv env;
  StartProgramSettings(ctx);
  ModuleRecord* r = AddProbe(0, 0);
  r->controls.value[kSlotThrow] = 1;
  CopyText(ctx.Sound().displayName, "Stored");
  output_ = std::make_unique<HeadlessOutput>(160, 120, 32);
  target_.window = output_.get();
  // Start and present are the same tick, so the elapsed time in the report is 0.
  ctx.animation.startTick = clock_->Now();
  ASSERT_TRUE(RunsToItsEnd()) << "the thread was still drawing after the throwing draw";
  char text[128] = {};
  // The report hook is not replaced in this test, so the text has to come back from the settings
  // themselves.
  ASSERT_EQ(ReadTextSetting(ctx, "Exception", text, sizeof text), 1);
  EXPECT_STREQ(text, "Stored.Plug-In: Ex: 3758096385  El: 0");
}

// Set-up blackens the output, but leaves alone a fresh true-colour memory output, which is
// black already (and whose pages the first frame then writes on every core).
TEST_F(FrameLoopTest, SetUpBlackensTheOutputUnlessItIsFreshAndBlack) {
  AddProbe(0, 0);
  struct Case {
    int32_t bits;
    bool written;  // a frame was drawn into the output before
  };
  for (const Case c : {Case{32, false}, Case{32, true}, Case{8, false}, Case{8, true}}) {
    auto output = std::make_unique<HeadlessOutput>(40, 30, c.bits);
    // Only the fresh 32-bit output reports black; an 8-bit one does not, since its black is a
    // palette index.
    EXPECT_EQ(output->FrameIsBlack(), c.bits == 32);
    if (c.written) {
      const gfx::Surface frame = output->Frame();
      std::memset(frame.pixels, 0x5A, static_cast<size_t>(frame.stride) * frame.height);
      EXPECT_FALSE(output->FrameIsBlack());
    }
    target_.window = output.get();
    // The target is used for all four cases, so the rectangle from the previous one is cleared
    // first.
    target_.rectangle = {};
    ASSERT_EQ(SetUpAnimation(ctx, target_, ctx.animation.breadcrumb), 1);
    // The flag stays false for a written output even though set-up has blackened it, as the byte
    // check below confirms. It is therefore true here only where set-up left a fresh output alone.
    EXPECT_EQ(output->FrameIsBlack(), c.bits == 32 && !c.written);
    const gfx::Surface& frame = output->frame();
    const uint8_t black = c.bits == 8 ? kOutputBlackIndex : 0;
    int32_t wrong = 0;
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t i = 0; i < frame.width * frame.BytesPerPixel(); ++i)
        wrong += frame.Row(y)[i] != black;
    EXPECT_EQ(wrong, 0) << c.bits << " bits, written " << c.written;
    // Closed while the output still exists, since it is destroyed at the end of each pass.
    CloseAnimation(ctx, target_, ctx.animation.breadcrumb);
  }
  // The last output is gone, so the fixture must not keep pointing at it.
  target_.window = nullptr;
}

TEST_F(FrameLoopTest, ThreadRunsUntilStopped) {
  AddProbe(0, 0);
  output_ = std::make_unique<HeadlessOutput>(160, 120, 32);
  target_.window = output_.get();
  StartAnimationThread(ctx, target_);
  const bool drew = test::BecomesTrueWithin(test::kWaitLimit,
                                            [&] { return ctx.animation.frameCount.load() >= 5; });
  // The thread is stopped before the result is asserted. A failed ASSERT returns at once, and the
  // fixture would then be destroyed while the thread was still drawing into it.
  StopAnimationThread(ctx);
  ASSERT_TRUE(drew) << "fewer than 5 frames in " << test::kWaitLimit.count() << " ms";
  EXPECT_EQ(ctx.running.load(), 0);
  // A thread that is no longer joinable has been waited for, not merely told to stop.
  EXPECT_FALSE(ctx.animation.thread.joinable());
  EXPECT_GE(output_->flushCount(), 5u);
}

}  // namespace
}  // namespace velmo
