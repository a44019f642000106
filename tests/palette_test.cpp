// The palette model: ring palettes, brightness, the screen palette and the palette files.
#include "raster/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "displays/context.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// Flag 7 differs from the 1 that raw files and animated palettes set, so a test can tell whether
// the flags were overwritten.
PlanePalette Filled(uint8_t value) {
  PlanePalette p{};
  for (PaletteEntry& e : p.entry) e = {value, value, value, 7};
  return p;
}

// Four signature bytes, the count with its low byte first, then the body: 944 becomes b0 03 00 00.
// The count is not checked against the body, so tests can make the two disagree.
std::string SignedFile(uint32_t count, const std::string& body) {
  std::string bytes = {'\x00', '\x42', '\x00', '\x42'};
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(count >> (8 * i)));
  return bytes + body;
}

// A raw file is 256 triples of 6-bit levels, 768 bytes, and levels are multiplied by 4 on reading.
// Red cycles, green climbs once every four triples and blue runs against red, so a swapped channel
// or a wrong triple shows up.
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
    // The division truncates: entry 100 takes triple 25600 / 237 = 108, which gives red 4 * 44 =
    // 176, green 4 * 27 = 108 and blue 4 * 19 = 76. Triples 254 and 255 are not reached.
    int j = 256 * i / 237;
    ASSERT_EQ(p[i], (PaletteEntry{uint8_t(4 * (j % 64)), uint8_t(4 * (j / 4)),
                                  uint8_t(4 * (63 - j % 64)), 1}))
        << i;
  }
  EXPECT_EQ(p[235].green, 4 * (253 / 4));  // entry 235 takes triple 253
  EXPECT_EQ(p[235].red, 4 * (253 % 64));
}

// The bytes replaced are the smallest of the count, the bytes present and 944 (236 entries of 4).
// Even a short file or a zero count is a success, and what is not replaced keeps its old value.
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
    // Walks the entries as flat bytes, which relies on an entry being four adjacent bytes: red,
    // green, blue, flags. With a count of 3, the colour of entry 0 changes and its flags byte
    // keeps 7.
    const uint8_t* bytes = &p.entry[0].red;
    for (int i = 0; i < 944; ++i) {
      uint8_t want = i < c.changedBytes ? 0x55 : (i % 4 == 3 ? 7 : 9);
      ASSERT_EQ(bytes[i], want) << c.what << " byte " << i;
    }
  }
}

// Eight header bytes and 760 of body make exactly the 768 of a raw file, so the signature has to
// be tested before the size. 760 / 4 = 190 entries are replaced, flags included, and entry 190 is
// the first left alone.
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

// The sizes 767 and 769 lie on either side of the raw size. A refusal must leave both the plane
// palette and the palette object untouched.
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
    // The two start with different values, so a copy from one into the other would show.
    PlanePalette p = Filled(9);
    LogicalPalette object = MakeAnimatedPalette(Filled(3));
    EXPECT_EQ(ReadPaletteFileResult(&object, p, c.name.c_str(), kPaletteFileSignature), c.result)
        << c.name;
    // The same refusal through the plain entry point, which reports just 0 and not the reason.
    EXPECT_EQ(ReadPaletteFile(&object, p, c.name.c_str(), kPaletteFileSignature), 0);
    EXPECT_EQ(p, Filled(9)) << c.name;
    EXPECT_EQ(object[0], (PaletteEntry{3, 3, 3, 1})) << c.name;
  }
}

// The file is 8 header bytes plus 944 of entries, 952 in all. Entry 10 is 10, 245, 70 and flag 0,
// which gives the bytes 0a f5 46 00.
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
  // Reading also fills the palette object, flags included, when one is passed.
  ASSERT_EQ(ReadPaletteFile(&object, back, path.c_str(), kPaletteFileSignature), 1);
  EXPECT_EQ(back, p);
  EXPECT_EQ(object[17], p[17]);
  // The folder holds the one palette file and nothing else, so writing must not leave a temporary
  // file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PaletteFileTest, UnwritableTargetIsReported) {
  PlanePalette p{};
  EXPECT_EQ(WritePaletteFile("/no/such/folder/x.PAL", p, kPaletteFileSignature), 0);
  EXPECT_EQ(WritePaletteFile("", p, kPaletteFileSignature), 0);
}

// The generator and the ring palette written out plainly from their description, without the
// code under test: state := state x 214013 + 2531011, each draw bits 16..30 of the new state.
struct PlainLcg {
  uint32_t state;
  int32_t Next() {
    // Unsigned arithmetic wraps at 2^32, which the sequence depends on. Signed overflow would be
    // undefined.
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7fff);
  }
};

// Reseeds with `tick`, start colour from three draws mod 250, steps in eighths, each entry the
// truncated colour; at entry n - 20 the steps aim back at entry 0 in 20 steps of 5 %; a channel
// leaving 0..255 is put back on the end and its step turns. Leaves `lcg` where the draws end.
std::vector<PaletteEntry> PlainRingPalette(PlainLcg& lcg, uint32_t tick, int n, int sR, int sG,
                                           int sB) {
  lcg.state = tick;
  float c[3];
  // Red, green and blue are drawn in this order, each giving a start level of 0..249.
  for (float& v : c) v = static_cast<float>(lcg.Next() % 250);
  float d[3] = {sR * 0.125f, sG * 0.125f, sB * 0.125f};
  std::vector<PaletteEntry> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int v[3];
    for (int k = 0; k < 3; ++k) v[k] = static_cast<int>(c[k]);
    out[i] = {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), 1};
    // From here, 20 steps lead back to entry 0, which would be entry n, so the ring closes without
    // a jump. With n = 20 this happens at entry 0, the difference is zero and the ring has one
    // colour. With n below 20 it does not happen.
    if (i == n - 20) {
      const int first[3] = {out[0].red, out[0].green, out[0].blue};
      // The product is formed in double and rounded to float once. Working in float throughout
      // could shift a truncated level. The aim uses the truncated colours, while c keeps its
      // fraction.
      for (int k = 0; k < 3; ++k) d[k] = static_cast<float>((first[k] - v[k]) * 0.05);
    }
    for (int k = 0; k < 3; ++k) {
      c[k] += d[k];
      // The end values themselves do not turn the step; only going past them does. From 254 with
      // step 4, the level becomes 255 and the step -4, so the next level is 251.
      if (c[k] > 255.0f) {
        c[k] = 255.0f;
        d[k] = -d[k];
      } else if (c[k] < 0.0f) {
        c[k] = 0.0f;
        d[k] = -d[k];
      }
    }
  }
  return out;
}

// A plane palette: steps 8..33 drawn blue, then green, then red, from the generator as it
// stands; then the ring palette of 236 entries, which reseeds with the tick.
std::vector<PaletteEntry> PlainPlanePalette(PlainLcg& lcg, uint32_t tick) {
  // Separate statements fix the order of the draws. Written as arguments of one call, their order
  // would be unspecified.
  const int blue = 8 + lcg.Next() % 26;
  const int green = 8 + lcg.Next() % 26;
  const int red = 8 + lcg.Next() % 26;
  return PlainRingPalette(lcg, tick, 236, red, green, blue);
}

std::vector<PaletteEntry> Entries(const PlanePalette& p) {
  return {p.entry, p.entry + kPaletteEntries};
}

// The literal colours expected below belong to this tick, so changing it means working them out
// again.
constexpr uint32_t kTick = 123456;

struct RandomPaletteFixture : ::testing::Test {
  Context ctx;
  VirtualClock* clock = nullptr;
  void SetUp() override {
    auto owned = std::make_unique<VirtualClock>(kTick);
    // The raw pointer is taken before the move, which leaves `owned` null. It lets tests change
    // the tick while ctx owns the clock.
    clock = owned.get();
    ctx.UseClock(std::move(owned));
  }
};

// Tick 123456, steps red 13, green -21, blue 30 (1.625, -2.625, 3.75 levels per entry): the
// start colour is the first three draws after the reseed (9977 % 250, 22818 % 250, 10150 % 250);
// entry 1 truncates 228.625, 65.375 and 153.75.
TEST_F(RandomPaletteFixture, KnownEntriesOfOneRing) {
  const LogicalPalette p = RandomPalette(ctx, 236, 13, -21, 30);
  ASSERT_EQ(p.size(), 236u);
  // The entries around 216 straddle the start of the closing ramp: red goes from 65 to 66 by its
  // old step, then to 74 by (227 - 66) * 0.05 = 8.05.
  struct {
    int index;
    PaletteEntry want;
  } known[] = {
      {0, {227, 68, 150, 1}},   {1, {228, 65, 153, 1}},   {2, {230, 62, 157, 1}},
      {3, {231, 60, 161, 1}},   {50, {203, 63, 176, 1}},  {100, {121, 194, 7, 1}},
      {215, {65, 16, 75, 1}},   {216, {66, 13, 71, 1}},   {217, {74, 16, 75, 1}},
      {225, {139, 38, 106, 1}}, {235, {219, 65, 146, 1}},
  };
  for (const auto& k : known) EXPECT_EQ(p[k.index], k.want) << "entry " << k.index;
}

// Every entry of rings of several sizes and steps, bounces and rings included, against the
// plain computation.
TEST_F(RandomPaletteFixture, EveryEntryMatchesThePlainComputation) {
  // Steps of 2040 are 255 levels per entry and hit the ends constantly. The ring of 25 starts its
  // ramp at entry 5, the ring of 20 at entry 0, and the ring of 5 has none.
  struct {
    int n, sR, sG, sB;
    uint32_t tick;
  } cases[] = {{236, 13, -21, 30, kTick}, {236, 8, 21, 33, 1},      {236, 33, 33, 33, 987654},
               {236, 1, 1, 1, 42},        {236, 2040, -2040, 8, 5}, {236, -40, 200, 11, 77},
               {25, 17, 19, 23, 3},       {20, 9, 9, 9, 4},         {5, 1, 1, 1, 6}};
  for (const auto& c : cases) {
    clock->Set(c.tick);
    PlainLcg lcg{0};
    const std::vector<PaletteEntry> want = PlainRingPalette(lcg, c.tick, c.n, c.sR, c.sG, c.sB);
    const LogicalPalette got = RandomPalette(ctx, c.n, c.sR, c.sG, c.sB);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(got[i], want[i]) << "steps " << c.sR << "," << c.sG << "," << c.sB << " entry "
                                 << i;
    // Equal states mean the ring left the generator where the plain computation did, so later
    // draws agree too.
    EXPECT_EQ(ctx.random.state, lcg.state);
  }
}

// With no steps, the closing ramp has no distance to cover, so entry 0's colour repeats
// throughout. Sizes 0 and 65536 are refused with an empty palette, while 5, too short for a ramp,
// still works.
TEST_F(RandomPaletteFixture, ZeroStepsGiveOneColourAndReseedRestartsTheSequence) {
  LogicalPalette p = RandomPalette(ctx, 236, 0, 0, 0);
  for (const PaletteEntry& e : p) EXPECT_EQ(e, p[0]);
  // Tick 123456: the draws after the reseed are 9977, 22818 and 10150.
  EXPECT_EQ(p[0], (PaletteEntry{227, 68, 150, 1}));
  EXPECT_EQ(RandomPalette(ctx, 236, 0, 0, 0), p);  // same tick, same palette
  EXPECT_TRUE(RandomPalette(ctx, 0, 1, 1, 1).empty());
  EXPECT_TRUE(RandomPalette(ctx, 65536, 1, 1, 1).empty());
  EXPECT_EQ(RandomPalette(ctx, 5, 1, 1, 1).size(), 5u);
}

// Checks the ramp from the finished entries alone, with no knowledge of the generator. Between 216
// and 0 the levels must lie on a straight line, give or take the truncation.
TEST_F(RandomPaletteFixture, ClosesItsRing) {
  for (int32_t steps : {8, 21, 33, -40, 200}) {
    LogicalPalette p = RandomPalette(ctx, 236, steps, steps + 5, 13);
    ASSERT_EQ(p.size(), 236u);
    for (int ch = 0; ch < 3; ++ch) {
      // Picks a channel by its offset from red, so red, green and blue must lie next to each other
      // in an entry.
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

// Red starting at 227 goes 255, 0, 0, 255, 255, since a step beyond an end stops there and turns.
// Entry 0 is exempt because it holds the drawn start level. Blue moves one level per entry. The
// loop ends at the pair 215 / 216, before the ramp brings in new steps.
TEST_F(RandomPaletteFixture, StepsBounceAtTheEnds) {
  LogicalPalette p = RandomPalette(ctx, 236, 2040, -2040, 8);  // 255 levels per entry
  for (int i = 0; i < 216; ++i) {
    EXPECT_TRUE(p[i].red == 0 || p[i].red == 255 || i == 0) << i;
    EXPECT_EQ(std::abs(p[i + 1].blue - p[i].blue) <= 1, true) << i;
  }
}

// Generator state 777: the draws 2575, 3391 and 8067 give blue 9, green 19 and red 15.
TEST_F(RandomPaletteFixture, PlanePaletteDrawsItsStepsBlueGreenRed) {
  ctx.random.Seed(777);
  PlanePalette made{};
  ASSERT_TRUE(RandomPlanePalette(ctx, made));
  // The starting state does not matter here, because the ring reseeds with the tick before
  // drawing.
  PlainLcg direct{0};
  const std::vector<PaletteEntry> want = PlainRingPalette(direct, kTick, 236, 15, 19, 9);
  EXPECT_EQ(Entries(made), want);
  // Steps 8..33 from rand() mod 26, over many generator states.
  for (uint32_t state = 1; state <= 400; ++state) {
    ctx.random.Seed(state * 7919u);
    PlainLcg lcg{state * 7919u};
    const std::vector<PaletteEntry> plain = PlainPlanePalette(lcg, kTick);
    ASSERT_TRUE(RandomPlanePalette(ctx, made));
    ASSERT_EQ(Entries(made), plain) << "state " << state * 7919u;
  }
}

// A draw of 25 mod 26 gives the top step, 33.
TEST_F(RandomPaletteFixture, PlanePaletteReachesStepThirtyThree) {
  uint32_t state = 0;
  for (uint32_t s = 1;; ++s) {
    PlainLcg probe{s};
    // && evaluates left to right and stops early, so the draws are tested in sequence. About one
    // state in 26 * 26 * 26 = 17576 qualifies, and the search runs until it finds one.
    if (probe.Next() % 26 == 25 && probe.Next() % 26 == 25 && probe.Next() % 26 == 25) {
      state = s;
      break;
    }
  }
  ctx.random.Seed(state);
  PlanePalette made{};
  ASSERT_TRUE(RandomPlanePalette(ctx, made));
  PlainLcg lcg{0};
  EXPECT_EQ(Entries(made), PlainRingPalette(lcg, kTick, 236, 33, 33, 33)) << "state " << state;
}

// A lookup value is opaque, with red in bits 16..23, green in 8..15 and blue in 0..7: the colour
// 227, 68, 150 would be 0xFFE34496. Indices 236..255 have no entry and stay opaque black.
TEST_F(RandomPaletteFixture, ScreenPaletteIsAPlanePaletteAndItsLookup) {
  ctx.random.Seed(31337);
  MakeScreenPalette(ctx);
  PlainLcg lcg{31337};
  const std::vector<PaletteEntry> want = PlainPlanePalette(lcg, kTick);
  EXPECT_EQ(Entries(ctx.palette.screenPalette), want);
  for (int i = 0; i < 256; ++i) {
    uint32_t colour = 0xFF000000u;
    if (i < 236) colour |= want[i].red * 65536u + want[i].green * 256u + want[i].blue;
    ASSERT_EQ(ctx.palette.screenLookup[i], colour) << i;
  }
  EXPECT_EQ(ctx.random.state, lcg.state);
}

// Program start: planes 0, 1 and 2 in turn, each drawing its steps where the previous ring's
// draws left the generator; only the display palettes are filled.
TEST_F(RandomPaletteFixture, InitializeFillsTheThreeDisplayPalettesInTurn) {
  // One generator runs through the three planes without being reseeded between them by the test,
  // so the order in which planes are filled matters.
  ctx.random.Seed(2024);
  clock->Set(55555);
  InitializePalettes(ctx);
  PlainLcg lcg{2024};
  for (int p = 0; p < kPlaneCount; ++p) {
    const PlanePalettes& plane = ctx.palette.planes[p];
    EXPECT_EQ(Entries(plane.display), PlainPlanePalette(lcg, 55555)) << "plane " << p;
    EXPECT_EQ(plane.custom, PlanePalette{}) << "plane " << p;
    EXPECT_EQ(plane.work, PlanePalette{}) << "plane " << p;
  }
  // While the clock stands still, each ring leaves the generator in the same state, so planes 1
  // and 2 draw the same steps and come out alike. Only plane 0 starts from the seed 2024.
  EXPECT_NE(ctx.palette.planes[0].display, ctx.palette.planes[1].display);
  EXPECT_EQ(ctx.random.state, lcg.state);
}

// The level is multiplied by the percentage, divided by 100 with truncation and held to 0..255:
// 128 at 199 gives 254, 200 at 200 stops at 255 and a negative percentage gives 0. The flags stay
// as they were.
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

// Table entries are stored blue, green, red and a fourth byte that is not carried over: the flags
// become 0, not 4 or 40. An animated palette sets the flags to 1 whatever they were before.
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

// With planes 1 and 2 in use, plane 1 wins by its lower number. Plane 0 is filled with other
// colours, so choosing it in spite of its being unused would show.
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
