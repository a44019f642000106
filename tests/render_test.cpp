// Headless renders end to end: surface sizes, "BlankTimeout", "Strength" and "ClearFirst"
// through the trace and the pictures, the single plane on an 8-bit output, the writers'
// formats, determinism and the absence of real waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "displays/context.h"
#include "displays/headless_render.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "platform/frame_writers.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested #if because a preprocessor without __has_feature could not
// parse the call, even behind a defined() check on the same line. The constant switches off the
// wall-clock bound in the long render below.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using test::IsolatedEnv;
using test::ReadFile;
using test::RunVelmo;
using test::TempDir;

// A final newline adds no empty entry, so a trace with a header and n frame lines gives n + 1
// entries: index 0 is the header and index i is frame i.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The integer after "key": in a JSON line (first occurrence from pos).
long JsonInt(const std::string& line, const std::string& key, size_t pos = 0) {
  // The key is searched with its quotes and colon, so a longer key that merely contains it does
  // not match. Those three characters are the + 3 below: for "width" the number starts 5 + 3 = 8
  // characters after the match.
  const size_t at = line.find("\"" + key + "\":", pos);
  // A missing key gives a number that no test expects, so the comparison fails with a readable
  // message and no exception is thrown.
  if (at == std::string::npos) return -999999;
  return std::stol(line.substr(at + key.size() + 3));
}

// A module for the tests: paints its "Paint" index over memory row 0 of its plane and
// returns its "Result".
int32_t TestDefine(ModuleRecord* r) {
  DefineControl(r, kSlotStrength, 0, "Strength", -100, 100, -100, 100, 0, kSourceSet, 0, 0);
  DefineControl(r, 10, 0, "Result", 0, 100, 0, 100, 0, kSourceSet, 0, 0);
  DefineControl(r, 11, 0, "Paint", 0, 235, 0, 235, 0, kSourceSet, 0, 0);
  return 1;
}
int32_t TestDraw(ModuleRecord* r) {
  const int32_t paint = r->controls.value[11];
  if (paint != 0) {
    gfx::Surface& s = PlaneSurface(EngineOf(*r), r->plane);
    std::memset(s.pixels, paint, static_cast<size_t>(s.stride) * s.height);
  }
  return r->controls.value[10];
}
int32_t TestNothing(ModuleRecord*) {
  return 1;
}
const ModuleOps kTestOps{TestDefine, TestDraw, TestNothing, TestNothing, TestNothing};

// The operations are set before defineControls can be called through them, and the strength is
// stored only after the controls are defined, so the definition cannot overwrite it. The plane is
// marked as used by hand. The returned record lets a test set the Result and Paint slots before
// rendering starts.
ModuleRecord* AddTestModule(Context& ctx, uint32_t plane, int32_t strength) {
  ModuleRecord* r = AddModule(ctx, ModuleType::PlugIn);
  r->ops = kTestOps;
  r->ops.defineControls(r);
  r->plane = plane;
  r->controls.value[kSlotStrength] = strength;
  ctx.planeInUse[plane] = 1;
  return r;
}

class RenderTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture object for each test, so tests share neither a store
  // nor output files.
  IsolatedEnv env;
  TempDir dir;
};

TEST_F(RenderTest, SurfaceSizeFollowsDetailThroughTheTrace) {
  // The sizes fit a width of 4 * detail and a height of 3 * detail, limited by the output. Detail
  // 20 gives 80 x 60; 500 would give 2000 x 1500 and is cut to 1024 x 768. At 1366 x 768 the width
  // ends at 1364, the nearest multiple of 4 below.
  struct Case {
    const char* size;
    const char* detail;
    long width, height;
  } cases[] = {
      {"1024x768", "20", 80, 60}, {"1024x768", "500", 1024, 768}, {"1366x768", "400", 1364, 768}};
  for (const Case& c : cases) {
    const auto trace = dir / "t.jsonl";
    auto r =
        RunVelmo({"render", "--size", c.size, "--detail", c.detail, "--trace", trace.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = Lines(ReadFile(trace)).at(0);
    EXPECT_EQ(JsonInt(first, "width"), c.width) << first;
    EXPECT_EQ(JsonInt(first, "height"), c.height) << first;
    // The first "width" belongs to the surface, so the search for the output's width starts at
    // "output". std::stol stops at the 'x', which turns "1024x768" into 1024.
    EXPECT_EQ(JsonInt(first, "width", first.find("output")), std::stol(c.size));
    EXPECT_EQ(JsonInt(first, "Detail"), std::stol(c.detail));
  }
}

TEST_F(RenderTest, DetailDefaultsTo500AndTicksAdvanceByFrameTime) {
  const auto trace = dir / "t.jsonl";
  // The output is larger than 2000 x 1500 in both directions, so the surface size checked below
  // comes from the default detail and not from the output limit.
  auto r = RunVelmo({"render", "--size", "2400x1800", "--frames", "3", "--frame-ms", "25",
                     "--trace", trace.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(ReadFile(trace));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(JsonInt(lines[0], "width"), 2000);
  EXPECT_EQ(JsonInt(lines[0], "height"), 1500);
  EXPECT_EQ(JsonInt(lines[0], "depth"), 24);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(JsonInt(lines[i], "frame"), i);
    // The first frame is at tick 0, so three frames of 25 ms are traced at 0, 25 and 50.
    EXPECT_EQ(JsonInt(lines[i], "tick"), (i - 1) * 25);
  }
}

TEST_F(RenderTest, ProgressBarOnStandardError) {
  auto r = RunVelmo({"render", "--size", "64x48", "--frames", "4", "--progress"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("render ["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("100% 4/4"), std::string::npos) << r.err;
  // Progress goes to standard error only, which leaves standard output empty.
  EXPECT_TRUE(r.out.empty());
}

TEST_F(RenderTest, BadCommandLinesAreRefused) {
  // Each row breaks one rule. Detail 19 is just below the 20 that other tests render with, and
  // --frame-ms comes last with no value after it.
  const std::vector<std::vector<std::string>> bad = {
      {"render", "--size", "0x10"}, {"render", "--detail", "19"}, {"render", "--depth", "16"},
      {"render", "--frames", "-1"}, {"render", "--bogus"},        {"render", "--out", "x.bmp"},
      {"render", "--frame-ms"},     {"render", "SomeDisplay"},
  };
  for (const auto& args : bad) {
    auto r = RunVelmo(args);
    EXPECT_NE(r.status, 0) << args.back();
    EXPECT_NE(r.err.find("velmo: "), std::string::npos) << r.err;
  }
}

// In-process renders with test modules.
struct Rendered {
  int status;
  std::string error;
  std::vector<std::string> trace;
  RenderResult result;
};

// The options are taken by value, so setting the trace path does not change the caller's copy and
// a test can reuse it for a second render. Both renders write the same trace file, which is
// harmless because its lines are read into the result before returning.
Rendered Render(RenderOptions o, const TempDir& dir, const std::function<void(Context&)>& prepare) {
  Rendered out;
  o.trace = (dir / "trace.jsonl").string();
  // Start from an empty display: the test modules alone, whatever the store loaded.
  auto fromEmpty = [&prepare](Context& ctx) {
    // The reset comes before prepare, so whatever a test adds or sets, clearFirst included,
    // survives it.
    FreeAllModules(ctx.lists);
    for (int32_t& used : ctx.planeInUse) used = 0;
    ctx.clearFirst = 0;
    if (prepare) prepare(ctx);
  };
  out.status = RunHeadlessRender(o, fromEmpty, &out.error, &out.result);
  out.trace = Lines(ReadFile(o.trace));
  return out;
}

TEST_F(RenderTest, StrengthDrawsOnEveryNthFrameOrRepeatsPerFrame) {
  RenderOptions o;
  o.width = 160, o.height = 120, o.frames = 9;
  // Three modules on one plane: -3 draws on every third frame, 4 draws four times per frame, and
  // the last one also asks for four but reports that it is outside its draw window.
  Rendered r = Render(o, dir, [](Context& ctx) {
    AddTestModule(ctx, 0, -3);
    AddTestModule(ctx, 0, 4);
    AddTestModule(ctx, 0, 4)->controls.value[10] = kOutsideDrawWindow;
  });
  ASSERT_EQ(r.status, 0) << r.error;
  ASSERT_EQ(r.trace.size(), 10u);
  for (int frame = 1; frame <= 9; ++frame) {
    const std::string& line = r.trace[frame];
    // The modules appear in a trace line in the order they were added. Each search starts one
    // character after the previous "name", and the offset makes JsonInt read the fields of that
    // module.
    const size_t second = line.find("\"name\"", line.find("\"name\"") + 1);
    const size_t third = line.find("\"name\"", second + 1);
    EXPECT_EQ(JsonInt(line, "draws"), frame % 3 == 0 ? 1 : 0) << line;
    EXPECT_EQ(JsonInt(line, "draws", second), 4);
    // The third module is tried once and then left alone for the frame, although its strength is 4
    // like the second one's.
    EXPECT_EQ(JsonInt(line, "draws", third), 1);
    // The idle module's 10 ms pause lands on the virtual clock, before the frame ends.
    EXPECT_EQ(JsonInt(line, "tick"), (frame - 1) * 50 + 10);
    EXPECT_EQ(JsonInt(line, "Strength", second), 4);
  }
}

TEST_F(RenderTest, BlankTimeoutZeroEndsBeforeTheFirstFrameWithBlack) {
  RenderOptions o;
  o.width = 64, o.height = 48, o.frames = 5;
  o.out = (dir / "last.png").string();
  Rendered r = Render(o, dir, [](Context& ctx) {
    ctx.settings.blankTimeout = 0;
    // Index 77 would fill the plane if any frame were drawn, so a black picture proves that the
    // module never got that far.
    AddTestModule(ctx, 0, 0)->controls.value[11] = 77;
  });
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.result.frames, 0u);
  // The trace holds its header and no frame line, yet the output picture is still written.
  EXPECT_EQ(r.trace.size(), 1u);
  // Every pixel black: the same bytes as a black frame of that size.
  gfx::Bitmap black(64, 48, 32);
  std::string error;
  ASSERT_TRUE(WritePngFrame((dir / "black.png").string(), black.surface(), nullptr, &error))
      << error;
  // Whole files are compared, so this needs the same size and the same writer on both sides.
  EXPECT_EQ(ReadFile(o.out), ReadFile(dir / "black.png"));
}

TEST_F(RenderTest, BlankTimeoutCountsMinutesOfTicksAnd241NeverEnds) {
  RenderOptions o;
  // One frame lasts 60000 ms, exactly one minute, so the frame count can be read as minutes of
  // timeout.
  o.width = 64, o.height = 48, o.frames = 300, o.frameMs = 60000;
  Rendered one = Render(o, dir, [](Context& ctx) { ctx.settings.blankTimeout = 1; });
  ASSERT_EQ(one.status, 0) << one.error;
  EXPECT_EQ(one.result.frames, 2u);  // ticks 0 and 60000 are not past the end; 120000 is
  Rendered never = Render(o, dir, [](Context& ctx) { ctx.settings.blankTimeout = 241; });
  ASSERT_EQ(never.status, 0) << never.error;
  EXPECT_EQ(never.result.frames, 300u);  // 300 minutes of virtual time
}

// A module that paints index 77 over its whole plane in the first frame only.
int32_t PaintFirstFrameDraw(ModuleRecord* r) {
  if (EngineOf(*r).animation.frameCount.load() == 1) {
    gfx::Surface& s = PlaneSurface(EngineOf(*r), r->plane);
    std::memset(s.pixels, 77, static_cast<size_t>(s.stride) * s.height);
  }
  return 0;
}

// The last of three frames, as written: with "ClearFirst" the plane painted in frame 1 is
// black again; without it, the paint stays.
TEST_F(RenderTest, ClearFirstShowsBlackWhenNothingIsDrawn) {
  for (const int clear : {1, 0}) {
    SCOPED_TRACE(clear);
    RenderOptions o;
    o.width = 64, o.height = 48, o.frames = 3, o.depth = 24;
    o.out = (dir / ("last" + std::to_string(clear) + ".png")).string();
    Rendered r = Render(o, dir, [clear](Context& ctx) {
      ctx.clearFirst = clear;
      ctx.palette.planes[0].display[0] = PaletteEntry{0, 0, 0, 1};
      ctx.palette.planes[0].display[77] = PaletteEntry{200, 100, 50, 1};
      ctx.palette.paletteChanged = 1;
      ModuleRecord* m = AddTestModule(ctx, 0, 0);
      m->ops.draw = PaintFirstFrameDraw;
    });
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(JsonInt(r.trace[0], "clearFirst"), clear);
    const test::RgbPicture picture = test::ReadPngPicture(o.out);
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 48);
    int black = 0, painted = 0;
    for (uint32_t colour : picture.pixels) {
      black += colour == 0x000000u;
      painted += colour == 0xC86432u;
    }
    const int all = 64 * 48;
    if (clear == 1) {
      EXPECT_EQ(black, all);
    } else {
      EXPECT_GE(painted, all - 1);  // the output's top-left pixel may keep what it had
    }
  }
}

TEST_F(RenderTest, SinglePlaneOnAnEightBitOutputShowsTheFirstUsedPlane) {
  RenderOptions o;
  o.width = 64, o.height = 48, o.frames = 1, o.depth = 8;
  Rendered r = Render(o, dir, [](Context& ctx) {
    // Plane 0 stays unused, so the expected 1 means the lowest plane in use and not simply the
    // first plane there is.
    AddTestModule(ctx, 1, 0)->controls.value[11] = 5;
    AddTestModule(ctx, 2, 0)->controls.value[11] = 9;
  });
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(JsonInt(r.trace[0], "depth"), 8);
  // Starting the display on a palette output keeps only the lowest plane in use.
  EXPECT_NE(r.trace[0].find("\"planesInUse\":[1]"), std::string::npos) << r.trace[0];
  // Looks for plane 1 at the start of the palettes entry of the first frame.
  EXPECT_NE(r.trace[1].find("\"palettes\":{\"1\":[["), std::string::npos);
}

// The clock and the title panel over a render, on a palette output as on a true-colour one:
// at depth 8 each overlay colour is the screen palette's nearest, so the red clock shows in
// palette red and the framed panel's face in palette grey.
TEST_F(RenderTest, ClockAndTitleShowAtEveryDepth) {
  struct Case {
    int32_t depth;
    uint32_t panelFace;  // a colour the title panel shows, 0: not looked for
  };
  for (const Case& c : {Case{8, 0xC0C0C0u}, Case{24, 0u}}) {
    SCOPED_TRACE(c.depth);
    RenderOptions o;
    o.width = 320, o.height = 240, o.frames = 1, o.depth = c.depth;
    o.out = (dir / ("overlays" + std::to_string(c.depth) + ".png")).string();
    Rendered r = Render(o, dir, [](Context& ctx) {
      PlanePalette& colours = ctx.palette.planes[0].display;
      for (int i = 0; i < kPaletteEntries; ++i) colours[i] = PaletteEntry{0, 0, 60, 1};
      colours[10] = PaletteEntry{250, 10, 0, 1};     // nearest to the clock's red
      colours[20] = PaletteEntry{192, 192, 192, 1};  // the framed panel's face
      colours[30] = PaletteEntry{0, 0, 0, 1};        // its text
      ctx.palette.paletteChanged = 1;
      AddTestModule(ctx, 0, 0);
      ctx.settings.showTime = 1;
      ctx.settings.timeColor = 0x0000FF;  // 0x00BBGGRR: red
      ctx.settings.showName = 5;
      std::snprintf(ctx.Sound().displayName, sizeof ctx.Sound().displayName, "Overlay Test");
    });
    ASSERT_EQ(r.status, 0) << r.error;
    const test::RgbPicture picture = test::ReadPngPicture(o.out);
    ASSERT_EQ(picture.width, 320);
    const uint32_t clockRed = c.depth == 8 ? 0xFA0A00u : 0xFF0000u;
    int clock = 0, face = 0, titleRows = 0;
    for (int32_t y = 0; y < picture.height; ++y)
      for (int32_t x = 0; x < picture.width; ++x) {
        const uint32_t colour = picture.At(x, y);
        clock += colour == clockRed;
        face += colour == c.panelFace;
        // The title panel sits at the top centre, over the background's colour.
        titleRows += y < 20 && x > 140 && x < 180 && colour != 0x00003Cu;
      }
    EXPECT_GT(clock, 500) << "no clock";
    EXPECT_GT(titleRows, 400) << "no title panel";
    if (c.panelFace != 0) {
      EXPECT_GT(face, 400) << "no framed panel face";
    }
  }
}

TEST_F(RenderTest, LongFullHdRenderNeverWaitsAndRepeatsExactly) {
  RenderOptions o;
  // A small surface keeps the test quick under sanitizers; the output is still 1920 x 1080.
  o.width = 1920, o.height = 1080, o.frames = 300, o.frameMs = 40, o.seed = 7, o.detail = 20;
  o.out = (dir / "a.png").string();
  const auto start = std::chrono::steady_clock::now();
  Rendered a = Render(o, dir, [](Context& ctx) {
    AddModule(ctx, ModuleType::Line);
    // AddTestModule would mark the plane as used; with a plain AddModule the test has to do it.
    ctx.planeInUse[0] = 1;
    ctx.settings.speed = 30;  // 150 ms of pacing per frame, all virtual
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(a.status, 0) << a.error;
  EXPECT_TRUE(a.result.usedVirtualClock);
  EXPECT_EQ(a.result.frames, 300u);
  // Each frame adds 40 ms of frame time and 150 ms of pacing, so 300 frames end at tick 57000.
  // Both parts are counted on the virtual clock.
  EXPECT_EQ(a.result.finalTick, 300u * (40 + 150));
  // 300 x 150 ms of pacing would take 45 s if it were real. Sanitizer builds are too slow
  // for a wall-clock bound; the virtual ticks above show the pacing there.
  if (!kSanitized) {
    EXPECT_LT(seconds, 40.0);
  }
  const std::string first = ReadFile(o.out);
  o.out = (dir / "b.png").string();
  // The options, including the seed, are the same as before except for the output name, so the two
  // pictures must match byte for byte.
  Rendered b = Render(o, dir, [](Context& ctx) {
    AddModule(ctx, ModuleType::Line);
    ctx.planeInUse[0] = 1;
    ctx.settings.speed = 30;
  });
  ASSERT_EQ(b.status, 0) << b.error;
  EXPECT_EQ(first, ReadFile(o.out));
}

TEST_F(RenderTest, SameCommandGivesIdenticalFilesInEveryFormat) {
  // The name selects the output format; "frames" has no extension and stands for a folder of
  // pictures.
  for (const char* name : {"a.png", "a.gif", "a.y4m", "frames"}) {
    std::string bytes[2];
    for (int run = 0; run < 2; ++run) {
      // The run number goes in front of the name, so the extension stays intact and the second run
      // does not overwrite the first.
      const auto out = dir / (std::to_string(run) + name);
      auto r = RunVelmo(
          {"render", "--size", "96x72", "--frames", "4", "--seed", "3", "--out", out.string()});
      ASSERT_EQ(r.status, 0) << r.err;
      if (std::filesystem::is_directory(out)) {
        for (const auto& e : std::filesystem::directory_iterator(out))
          bytes[run] += e.path().filename().string() + ReadFile(e.path());
      } else {
        bytes[run] = ReadFile(out);
      }
    }
    EXPECT_FALSE(bytes[0].empty()) << name;
    EXPECT_EQ(bytes[0], bytes[1]) << name;
  }
}

TEST_F(RenderTest, VideoStreamHasAStandardHeaderAndWholeFrames) {
  const auto out = dir / "v.y4m";
  auto r = RunVelmo(
      {"render", "--size", "96x72", "--frames", "3", "--frame-ms", "40", "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = ReadFile(out);
  // A frame time of 40 ms gives 1000 / 40 = 25 frames per second, written as F25:1.
  const std::string header = "YUV4MPEG2 W96 H72 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG\n";
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  // A frame is the 6 bytes of "FRAME\n" and 96 * 72 * 3 / 2 = 10368 bytes of picture: full-size
  // brightness and two colour planes halved in both directions. With an exact total size, neither
  // a cut frame nor extra bytes can pass.
  const size_t frame = 6 + 96 * 72 * 3 / 2;
  EXPECT_EQ(bytes.size(), header.size() + 3 * frame);
  EXPECT_EQ(bytes.substr(header.size(), 6), "FRAME\n");
  // Odd sizes are written 4:4:4.
  auto odd = RunVelmo({"render", "--size", "95x71", "--detail", "20", "--out", out.string()});
  ASSERT_EQ(odd.status, 0) << odd.err;
  // Halved colour planes need even sides, and 95 and 71 are both odd. The second run replaces the
  // file of the first.
  EXPECT_NE(ReadFile(out).find("C444"), std::string::npos);
}

}  // namespace
}  // namespace velmo
