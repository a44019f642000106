// The palette model: ring palettes, brightness, the screen palette and the palette files.
#include "raster/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "displays/context.h"
#include "support/test_env.h"

namespace velmo {
namespace {

PlanePalette Filled(uint8_t value) {
  PlanePalette p{};
  for (PaletteEntry& e : p.entry) e = {value, value, value, 7};
  return p;
}

std::string SignedFile(uint32_t count, const std::string& body) {
  std::string bytes = {'\x00', '\x42', '\x00', '\x42'};
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(count >> (8 * i)));
  return bytes + body;
}

TEST(PaletteFileTest, RawFileIsStretchedOntoTheEntries) {
  test::TempDir dir;
  std::string raw;
  for (int j = 0; j < 256; ++j) {
    raw.push_back(static_cast<char>(j % 64));
    raw.push_back(static_cast<char>(j / 4));
    raw.push_back(static_cast<char>(63 - j % 64));
  }
  test::WriteFile(dir / "raw.PAL", raw);
  PlanePalette p = Filled(9);
  ASSERT_EQ(ReadPaletteFile(nullptr, p, (dir / "raw.PAL").c_str(), kPaletteFileSignature), 1);
  for (int i = 0; i < kPaletteEntries; ++i) {
    int j = 256 * i / 237;
    ASSERT_EQ(p[i], (PaletteEntry{uint8_t(4 * (j % 64)), uint8_t(4 * (j / 4)),
                                  uint8_t(4 * (63 - j % 64)), 1}))
        << i;
  }
  EXPECT_EQ(p[235].green, 4 * (253 / 4));  // entry 235 takes triple 253
  EXPECT_EQ(p[235].red, 4 * (253 % 64));
}

TEST(PaletteFileTest, SignedFilesTakeWhatTheirCountSays) {
  struct Case {
    const char* what;
    uint32_t count;
    size_t bodyBytes;
    int changedBytes;  // leading bytes of the entries replaced
  } cases[] = {
      {"full", 944, 944, 944},
      {"count 472 replaces entries 0..117", 472, 944, 472},
      {"count above 944 takes 944", 5000, 1200, 944},
      {"file shorter than its count", 944, 10, 10},
      {"count zero", 0, 944, 0},
      {"odd count replaces part of an entry", 3, 944, 3},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    std::string body(c.bodyBytes, '\x55');
    test::WriteFile(dir / "s.PAL", SignedFile(c.count, body));
    PlanePalette p = Filled(9);
    ASSERT_EQ(ReadPaletteFile(nullptr, p, (dir / "s.PAL").c_str(), kPaletteFileSignature), 1)
        << c.what;
    const uint8_t* bytes = &p.entry[0].red;
    for (int i = 0; i < 944; ++i) {
      uint8_t want = i < c.changedBytes ? 0x55 : (i % 4 == 3 ? 7 : 9);
      ASSERT_EQ(bytes[i], want) << c.what << " byte " << i;
    }
  }
}

TEST(PaletteFileTest, SignedFileOfRawSizeIsReadAsSigned) {
  test::TempDir dir;
  std::string bytes = SignedFile(760, std::string(760, '\x21'));
  ASSERT_EQ(bytes.size(), 768u);
  test::WriteFile(dir / "x.PAL", bytes);
  PlanePalette p = Filled(9);
  ASSERT_EQ(ReadPaletteFile(nullptr, p, (dir / "x.PAL").c_str(), kPaletteFileSignature), 1);
  EXPECT_EQ(p[0], (PaletteEntry{0x21, 0x21, 0x21, 0x21}));
  EXPECT_EQ(p[189], (PaletteEntry{0x21, 0x21, 0x21, 0x21}));
  EXPECT_EQ(p[190], (PaletteEntry{9, 9, 9, 7}));
}

TEST(PaletteFileTest, RefusedFilesChangeNothing) {
  test::TempDir dir;
  test::WriteFile(dir / "769.PAL", std::string(769, '\x01'));
  test::WriteFile(dir / "767.PAL", std::string(767, '\x01'));
  test::WriteFile(dir / "empty.PAL", "");
  std::filesystem::create_directories(dir / "folder.PAL");
  struct Case {
    std::string name;
    PaletteReadResult result;
  } cases[] = {
      {"", PaletteReadResult::kNoName},
      {(dir / "missing.PAL").string(), PaletteReadResult::kCannotOpen},
      {(dir / "folder.PAL").string(), PaletteReadResult::kCannotOpen},
      {(dir / "769.PAL").string(), PaletteReadResult::kNotPalette},
      {(dir / "767.PAL").string(), PaletteReadResult::kNotPalette},
      {(dir / "empty.PAL").string(), PaletteReadResult::kNotPalette},
  };
  for (const Case& c : cases) {
    PlanePalette p = Filled(9);
    LogicalPalette object = MakeAnimatedPalette(Filled(3));
    EXPECT_EQ(ReadPaletteFileResult(&object, p, c.name.c_str(), kPaletteFileSignature), c.result)
        << c.name;
    EXPECT_EQ(ReadPaletteFile(&object, p, c.name.c_str(), kPaletteFileSignature), 0);
    EXPECT_EQ(p, Filled(9)) << c.name;
    EXPECT_EQ(object[0], (PaletteEntry{3, 3, 3, 1})) << c.name;
  }
}

TEST(PaletteFileTest, WrittenFilesMatchTheFormatAndReadBack) {
  test::TempDir dir;
  PlanePalette p{};
  for (int i = 0; i < kPaletteEntries; ++i)
    p[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i % 2)};
  std::string path = (dir / "out.PAL").string();
  test::WriteFile(path, "an older, longer file that must be replaced entirely ..........");
  ASSERT_EQ(WritePaletteFile(path.c_str(), p, kPaletteFileSignature), 1);
  std::string bytes = test::ReadFile(path);
  ASSERT_EQ(bytes.size(), 952u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x42\x00\x42\xb0\x03\x00\x00", 8));
  EXPECT_EQ(bytes.substr(8 + 4 * 10, 4), std::string("\x0a\xf5\x46\x00", 4));

  PlanePalette back{};
  LogicalPalette object(kPaletteEntries);
  ASSERT_EQ(ReadPaletteFile(&object, back, path.c_str(), kPaletteFileSignature), 1);
  EXPECT_EQ(back, p);
  EXPECT_EQ(object[17], p[17]);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PaletteFileTest, UnwritableTargetIsReported) {
  PlanePalette p{};
  EXPECT_EQ(WritePaletteFile("/no/such/folder/x.PAL", p, kPaletteFileSignature), 0);
  EXPECT_EQ(WritePaletteFile("", p, kPaletteFileSignature), 0);
}

struct RandomPaletteFixture : ::testing::Test {
  Context ctx;
  VirtualClock* clock = nullptr;
  void SetUp() override {
    auto owned = std::make_unique<VirtualClock>(123456);
    clock = owned.get();
    ctx.UseClock(std::move(owned));
  }
};

TEST_F(RandomPaletteFixture, ClosesItsRing) {
  for (int32_t steps : {8, 21, 33, -40, 200}) {
    LogicalPalette p = RandomPalette(ctx, 236, steps, steps + 5, 13);
    ASSERT_EQ(p.size(), 236u);
    for (int ch = 0; ch < 3; ++ch) {
      auto c = [&](int i) { return (&p[i].red)[ch]; };
      double step = (c(0) - c(216)) * 0.05;
      for (int k = 1; k < 20; ++k) {
        double want = c(216) + step * k;  // truncation leaves each within one level
        EXPECT_NEAR(c(216 + k), want, 1.0) << steps << " ch " << ch << " k " << k;
      }
      EXPECT_NEAR(c(216) + 20 * step, c(0), 1e-6);
    }
    for (const PaletteEntry& e : p) EXPECT_EQ(e.flags, 1);
  }
}

TEST_F(RandomPaletteFixture, ZeroStepsGiveOneColourAndReseedRestartsTheSequence) {
  LogicalPalette p = RandomPalette(ctx, 236, 0, 0, 0);
  for (const PaletteEntry& e : p) EXPECT_EQ(e, p[0]);
  Random expected;
  expected.Seed(123456);
  EXPECT_EQ(p[0].red, expected.Next() % 250);
  EXPECT_EQ(p[0].green, expected.Next() % 250);
  EXPECT_EQ(p[0].blue, expected.Next() % 250);
  EXPECT_EQ(ctx.random.state, expected.state);
  EXPECT_EQ(RandomPalette(ctx, 236, 0, 0, 0), p);  // same tick, same palette
  EXPECT_TRUE(RandomPalette(ctx, 0, 1, 1, 1).empty());
  EXPECT_TRUE(RandomPalette(ctx, 65536, 1, 1, 1).empty());
  EXPECT_EQ(RandomPalette(ctx, 5, 1, 1, 1).size(), 5u);
}

TEST_F(RandomPaletteFixture, StepsBounceAtTheEnds) {
  LogicalPalette p = RandomPalette(ctx, 236, 2040, -2040, 8);  // 255 levels per entry
  for (int i = 0; i < 216; ++i) {
    EXPECT_TRUE(p[i].red == 0 || p[i].red == 255 || i == 0) << i;
    EXPECT_EQ(std::abs(p[i + 1].blue - p[i].blue) <= 1, true) << i;
  }
}

TEST(PaletteTest, ScaleBrightnessClampsAndTruncates) {
  struct {
    uint8_t c;
    int32_t percent;
    uint8_t want;
  } cases[] = {{200, 100, 200}, {200, 200, 255}, {100, 150, 150}, {3, 50, 1},
               {255, 0, 0},     {99, 101, 99},   {128, 199, 254}, {7, -5, 0}};
  for (const auto& c : cases) {
    PlanePalette p = Filled(c.c);
    ScaleBrightness(p, c.percent);
    EXPECT_EQ(p[100], (PaletteEntry{c.want, c.want, c.want, 7})) << int(c.c) << " " << c.percent;
  }
}

TEST(PaletteTest, ColorTableAndAnimatedPalettes) {
  const uint8_t table[] = {1, 2, 3, 4, 10, 20, 30, 40};
  LogicalPalette p = PaletteFromColorTable(table, 2);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], (PaletteEntry{3, 2, 1, 0}));
  EXPECT_EQ(p[1], (PaletteEntry{30, 20, 10, 0}));
  LogicalPalette a = MakeAnimatedPalette(Filled(5));
  ASSERT_EQ(a.size(), 236u);
  EXPECT_EQ(a[235], (PaletteEntry{5, 5, 5, 1}));
}

TEST(PaletteTest, RealizeTakesTheFirstPlaneInUse) {
  Context ctx;
  ctx.palette.planes[0].display = Filled(10);
  ctx.palette.planes[1].display = Filled(20);
  ctx.palette.planes[1].display[4] = {1, 2, 3, 1};
  RealizeScreenPalette(ctx);  // no plane in use: nothing
  EXPECT_EQ(ctx.palette.screenPalette, PlanePalette{});
  ctx.planeInUse[1] = ctx.planeInUse[2] = 1;
  RealizeScreenPalette(ctx);
  EXPECT_EQ(ctx.palette.screenPalette, ctx.palette.planes[1].display);
  EXPECT_EQ(ctx.palette.screenLookup[4], 0xFF010203u);
  EXPECT_EQ(ctx.palette.screenLookup[5], 0xFF141414u);
  EXPECT_EQ(ctx.palette.screenLookup[236], 0xFF000000u);
  EXPECT_EQ(ctx.palette.screenLookup[255], 0xFF000000u);
}

}  // namespace
}  // namespace velmo
