// Plane composition and presentation: the formulas on known colours, the fast paths against
// a per-channel reference on random scenes, the orientation rule and the mode choice.
#include "engine/compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cstring>
#include <vector>

#include "displays/context.h"
#include "engine/compose_paths.h"
#include "engine/module_record.h"
#include "support/module_harness.h"

namespace velmo {
namespace {

// The per-channel definitions, one pixel, in plain integer arithmetic: the mean of two
// (a + b) >> 1, of three floor((a + b + c) / 3), the product (a x b) >> 8 and the mask
// (c x (255 - b) + a x b) >> 8. Channels in B, G, R order.
void ReferencePixel(int count, ComposeMode mode, const PaletteEntry* p[3], uint8_t out[3]) {
  for (int ch = 0; ch < 3; ++ch) {
    auto c = [&](int i) -> uint32_t {
      if (p[i] == nullptr) return 0;
      return ch == 0 ? p[i]->blue : ch == 1 ? p[i]->green : p[i]->red;
    };
    uint32_t a = c(0), b = c(1), cc = count == 3 ? c(2) : 0;
    uint32_t v;
    if (count == 2)
      v = mode == ComposeMode::kMultiply ? (a * b) >> 8 : (a + b) >> 1;
    else
      v = mode == ComposeMode::kMask ? (cc * (255 - b) + a * b) >> 8 : (a + b + cc) / 3;
    out[ch] = static_cast<uint8_t>(v);
  }
}

// The fixed seed gives the same scenes on each run, so a failure can be repeated. The shift drops
// the lowest bits, which have very short periods in a generator modulo 2^32.
struct Lcg {
  uint32_t s = 7;
  uint32_t Next() { return (s = s * 1103515245u + 12345u) >> 8; }
};

// Entries 0 and 1 are overwritten with pure white and pure black, so the extremes of the formulas
// are present in each palette.
PlanePalette RandomColours(Lcg& r) {
  PlanePalette p{};
  for (PaletteEntry& e : p.entry) e = {uint8_t(r.Next()), uint8_t(r.Next()), uint8_t(r.Next()), 1};
  p[0] = {255, 255, 255, 1};
  p[1] = {0, 0, 0, 1};
  return p;
}

// Composes the given planes into a W x H output of `bits` and orientation, with the output
// pixels starting `offset` bytes into their memory (an unaligned destination).
std::vector<uint8_t> Compose(int count, ComposeMode mode, std::vector<gfx::Bitmap>& planes,
                             const PlanePalette* palettes, int bits, bool topDown, int offset,
                             gfx::Surface* view, ComposePath path = ComposePath::kBest) {
  int32_t w = planes[0].surface().width, h = planes[0].surface().height;
  int32_t stride = gfx::DibStride(w, bits) + 16;
  std::vector<uint8_t> memory(static_cast<size_t>(stride) * h + 64, 0xAB);
  *view = gfx::Surface{memory.data() + offset, w, h, stride, bits, topDown};
  const gfx::Surface* ps[3] = {};
  const PlanePalette* pals[3] = {};
  for (int i = 0; i < count; ++i) {
    ps[i] = &planes[i].surface();
    pals[i] = &palettes[i];
  }
  ComposePlanesVia(path, ps, pals, count, mode, *view);
  return memory;
}

// Every plane count with each of its modes.
struct ModeCase {
  int count;
  ComposeMode mode;
};
constexpr ModeCase kModes[] = {{2, ComposeMode::kAverage},
                               {2, ComposeMode::kMultiply},
                               {3, ComposeMode::kAverage},
                               {3, ComposeMode::kMask}};

// The kernels this processor can run: the portable ones always, the wide ones where it has
// AVX2 or AVX-512.
std::vector<ComposePath> RunnablePaths() {
  std::vector<ComposePath> paths = {ComposePath::kPortable};
  for (ComposePath wide : {ComposePath::kAvx2, ComposePath::kAvx512})
    if (ComposePathAvailable(wide)) paths.push_back(wide);
  return paths;
}

TEST(ComposeTest, FastPathsMatchTheDefinitions) {
  struct Shape {
    int32_t w, h, bits, offset;
    bool topDown;
  } shapes[] = {{37, 5, 32, 0, false},
                {64, 3, 32, 4, true},
                {19, 4, 32, 1, false},
                {33, 3, 24, 0, true},
                {1, 1, 32, 12, false}};
  Lcg r;
  for (const Shape& sh : shapes) {
    std::vector<gfx::Bitmap> planes;
    PlanePalette palettes[3];
    for (int i = 0; i < 3; ++i) {
      planes.emplace_back(sh.w, sh.h, 8);
      // Every byte value, including the unused 236..255 (black).
      for (size_t k = 0; k < planes[i].size(); ++k) planes[i].data()[k] = uint8_t(r.Next());
      palettes[i] = RandomColours(r);
    }
    for (const ModeCase& c : kModes)
      for (const ComposePath path : RunnablePaths()) {
        gfx::Surface out;
        std::vector<uint8_t> memory =
            Compose(c.count, c.mode, planes, palettes, sh.bits, sh.topDown, sh.offset, &out, path);
        for (int32_t m = 0; m < sh.h; ++m) {
          // Plane memory row m is shown at the bottom-most free row: drawing row h - 1 - m.
          const uint8_t* row = out.Row(sh.h - 1 - m);
          for (int32_t x = 0; x < sh.w; ++x) {
            const PaletteEntry black{0, 0, 0, 0};
            const PaletteEntry* p[3] = {};
            for (int i = 0; i < c.count; ++i) {
              uint8_t v = planes[i].surface().pixels[m * planes[i].surface().stride + x];
              p[i] = v < kPaletteEntries ? &palettes[i][v] : &black;
            }
            uint8_t want[3];
            ReferencePixel(c.count, c.mode, p, want);
            const uint8_t* got = row + x * (sh.bits / 8);
            ASSERT_EQ(std::memcmp(got, want, 3), 0)
                << "count " << c.count << " mode " << int(c.mode) << " path " << int(path) << " w "
                << sh.w << " row " << m << " x " << x;
            if (sh.bits == 32) {
              ASSERT_EQ(got[3], 0xFF);
            }
          }
        }
      }
  }
}

// The portable and the wide kernels on the same scenes: planes with odd strides, widths
// around the kernels' group sizes, unaligned outputs of both depths and orientations. The
// whole output memory is compared, so bytes outside the pixels must stay untouched too. Both
// kernels run in this one process whatever VELMO_NO_AVX2 says.
TEST(ComposeTest, PortableAndWideKernelsWriteTheSameBytes) {
  const std::vector<ComposePath> paths = RunnablePaths();
  if (paths.size() < 2) GTEST_SKIP() << "this processor has no AVX2";
  struct Shape {
    int32_t w, h, planeStride, bits, offset;
    bool topDown;
  } shapes[] = {
      {1, 1, 1, 32, 0, false},   {2, 3, 5, 24, 1, true},      {7, 2, 9, 32, 4, true},
      {9, 3, 11, 24, 0, false},  {31, 2, 33, 32, 12, false},  {33, 4, 37, 24, 3, true},
      {65, 3, 67, 32, 1, false}, {250, 5, 251, 24, 2, false}, {1921, 2, 1923, 32, 0, true}};
  Lcg r;
  for (const Shape& sh : shapes) {
    std::vector<uint8_t> planeMemory[3];
    gfx::Surface planes[3];
    PlanePalette palettes[3];
    for (int i = 0; i < 3; ++i) {
      planeMemory[i].resize(static_cast<size_t>(sh.planeStride) * sh.h);
      for (uint8_t& v : planeMemory[i]) v = uint8_t(r.Next());  // every byte value
      planes[i] = gfx::Surface{planeMemory[i].data(), sh.w, sh.h, sh.planeStride, 8, false};
      palettes[i] = RandomColours(r);
    }
    const gfx::Surface* ps[3] = {&planes[0], &planes[1], &planes[2]};
    const PlanePalette* pals[3] = {&palettes[0], &palettes[1], &palettes[2]};
    const int32_t stride = gfx::DibStride(sh.w, sh.bits) + 8;
    for (const ModeCase& c : kModes) {
      std::vector<std::vector<uint8_t>> memory(paths.size());
      for (size_t k = 0; k < paths.size(); ++k) {
        memory[k].assign(static_cast<size_t>(stride) * sh.h + 32, 0xAB);
        gfx::Surface out{memory[k].data() + sh.offset, sh.w, sh.h, stride, sh.bits, sh.topDown};
        ComposePlanesVia(paths[k], ps, pals, c.count, c.mode, out);
      }
      ASSERT_NE(std::count(memory[0].begin(), memory[0].end(), 0xAB),
                static_cast<ptrdiff_t>(memory[0].size()));  // composed at all
      for (size_t p = 1; p < paths.size(); ++p)
        for (size_t k = 0; k < memory[0].size(); ++k)
          ASSERT_EQ(memory[0][k], memory[p][k])
              << "count " << c.count << " mode " << int(c.mode) << " w " << sh.w << " bits "
              << sh.bits << " byte " << k << " path " << int(paths[p]);
    }
  }
}

// Every channel sum of three planes, 0 to 765, through both kernels: palettes whose entry i
// holds i + base in every channel (base 0 gives sums up to 705, base 20 from 60 on), and
// pixel x takes the indices that add up to its sum.
TEST(ComposeTest, EveryThreePlaneSumIsDividedExactly) {
  for (int base : {0, 20}) {
    const int32_t w = 706;
    std::vector<uint8_t> planeMemory[3];
    gfx::Surface planes[3];
    PlanePalette palettes[3] = {};
    for (int i = 0; i < 3; ++i) {
      planeMemory[i].resize(w);
      planes[i] = gfx::Surface{planeMemory[i].data(), w, 1, w, 8, false};
      for (int e = 0; e < kPaletteEntries; ++e) {
        const auto v = static_cast<uint8_t>(e + base);
        palettes[i][e] = {v, v, v, 1};
      }
    }
    for (int32_t x = 0; x < w; ++x) {
      const int a = std::min(x, kPaletteEntries - 1), b = std::min(x - a, kPaletteEntries - 1);
      planeMemory[0][x] = uint8_t(a);
      planeMemory[1][x] = uint8_t(b);
      planeMemory[2][x] = uint8_t(x - a - b);
    }
    const gfx::Surface* ps[3] = {&planes[0], &planes[1], &planes[2]};
    const PlanePalette* pals[3] = {&palettes[0], &palettes[1], &palettes[2]};
    for (const ComposePath path : RunnablePaths()) {
      for (int bits : {24, 32}) {
        std::vector<uint8_t> memory(static_cast<size_t>(gfx::DibStride(w, bits)));
        gfx::Surface out{memory.data(), w, 1, gfx::DibStride(w, bits), bits, true};
        ComposePlanesVia(path, ps, pals, 3, ComposeMode::kAverage, out);
        for (int32_t x = 0; x < w; ++x) {
          const int sum = x + 3 * base;
          ASSERT_EQ(memory[static_cast<size_t>(x) * (bits / 8)], sum / 3)
              << "sum " << sum << " bits " << bits << " path " << int(path);
        }
      }
    }
  }
}

// One pixel of known colours through ComposePlanes.
std::array<uint8_t, 3> ComposeOne(int count, ComposeMode mode,
                                  std::initializer_list<PaletteEntry> colours) {
  // `colours` must hold `count` entries, as Compose reads that many planes and palettes. Every
  // plane is a single pixel of index 5, and entry 5 of its own palette carries the colour.
  std::vector<gfx::Bitmap> planes;
  PlanePalette palettes[3] = {};
  int i = 0;
  for (const PaletteEntry& c : colours) {
    planes.emplace_back(1, 1, 8);
    planes.back().data()[0] = 5;
    palettes[i++][5] = c;
  }
  gfx::Surface out;
  // `memory` has to stay in scope although it is not read by name: out.pixels points into it.
  std::vector<uint8_t> memory = Compose(count, mode, planes, palettes, 24, true, 0, &out);
  return {out.pixels[2], out.pixels[1], out.pixels[0]};  // red, green, blue
}

TEST(ComposeTest, KnownColours) {
  using RGB = std::array<uint8_t, 3>;
  struct Case {
    const char* what;
    int count;
    ComposeMode mode;
    std::vector<PaletteEntry> colours;
    // Red, green, blue, rounded down. Multiplying 200 by white gives 200 * 255 >> 8 = 199. In the
    // mask case red has b = 255 and takes 255 * 255 >> 8 = 254 from plane 0; blue has b = 0 and
    // takes 70 * 255 >> 8 = 69 from plane 2.
    RGB want;
  } cases[] = {
      {"average of two", 2, ComposeMode::kAverage, {{255, 10, 3, 1}, {0, 11, 4, 1}}, {127, 10, 3}},
      {"black in one plane gives black",
       2,
       ComposeMode::kMultiply,
       {{0, 0, 0, 1}, {200, 90, 7, 1}},
       {0, 0, 0}},
      {"white shows the other at 255/256",
       2,
       ComposeMode::kMultiply,
       {{255, 255, 255, 1}, {200, 90, 255, 1}},
       {199, 89, 254}},
      {"average of three floors",
       3,
       ComposeMode::kAverage,
       {{255, 1, 2, 1}, {255, 1, 2, 1}, {254, 0, 2, 1}},
       {254, 0, 2}},
      {"red mask: red of plane 0, green and blue of plane 2",
       3,
       ComposeMode::kMask,
       {{255, 40, 50, 1}, {255, 0, 0, 1}, {60, 255, 70, 1}},
       {254, 254, 69}},
  };
  for (const Case& c : cases) {
    std::vector<gfx::Bitmap> planes;
    RGB got;
    if (c.count == 2)
      got = ComposeOne(2, c.mode, {c.colours[0], c.colours[1]});
    else
      got = ComposeOne(3, c.mode, {c.colours[0], c.colours[1], c.colours[2]});
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(ComposeTest, PresentationKeepsTheOrientationRule) {
  gfx::Bitmap plane(5, 3, 8);
  // The values 0 to 24 are all different, so a swapped row or shifted column cannot go unnoticed.
  for (int32_t m = 0; m < 3; ++m)
    for (int32_t x = 0; x < 5; ++x)
      plane.data()[m * plane.surface().stride + x] = uint8_t(m * 10 + x);
  uint32_t lookup[256];
  // The index is repeated in all three colour bytes, which is why the 24-bit check below can
  // compare a single byte with v.
  for (int i = 0; i < 256; ++i) lookup[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
  for (bool topDown : {true, false}) {
    gfx::Bitmap out32(5, 3, 32, topDown), out24(5, 3, 24, topDown), out8(5, 3, 8, topDown);
    PresentPlane(plane.surface(), lookup, out32.surface());
    PresentPlane(plane.surface(), lookup, out24.surface());
    PresentPlaneIndices(plane.surface(), out8.surface());
    for (int32_t m = 0; m < 3; ++m)
      for (int32_t x = 0; x < 5; ++x) {
        uint8_t v = uint8_t(m * 10 + x);
        // Row() takes the drawing row and allows for the orientation, so the same y holds for both
        // values of topDown: memory row 0 of the plane appears at y = 2.
        int32_t y = 2 - m;  // first memory row at the bottom
        uint32_t px;
        std::memcpy(&px, out32.surface().Row(y) + 4 * x, 4);
        EXPECT_EQ(px, lookup[v]);
        EXPECT_EQ(out24.surface().Row(y)[3 * x], v);
        EXPECT_EQ(out8.surface().Row(y)[x], v);
      }
  }
}

TEST(ComposeTest, LargeFramePresentationMatchesLookup) {
  gfx::Bitmap plane(1921, 7, 8);
  // 31 is odd, so any 256 consecutive pixels hold all 256 values.
  for (size_t k = 0; k < plane.size(); ++k) plane.data()[k] = uint8_t(k * 31);
  uint32_t lookup[256];
  // 255 * 977 = 249135 stays below 2^24, so the top byte remains FF and the 256 entries are
  // distinct.
  for (int i = 0; i < 256; ++i) lookup[i] = 0xFF000000u | uint32_t(i * 977);
  // Outputs starting at every pixel offset within a 32-byte line, and one not even 4-aligned.
  for (const int32_t offset : {0, 1, 3, 7}) {
    for (const int32_t misalign : {0, 1}) {
      SCOPED_TRACE(offset * 10 + misalign);
      // The 9 extra pixels per row, 36 bytes, take up the largest shift of 4 * 7 + 1 = 29 bytes.
      gfx::Bitmap outBitmap(1921 + 9, 7, 32, false);
      gfx::Surface out = outBitmap.surface();
      out.pixels += 4 * offset + misalign;
      // Narrowed back to the plane's width. The stride stays that of the wider bitmap, so rows
      // remain in step after the shift.
      out.width = 1921;
      PresentPlane(plane.surface(), lookup, out);
      int wrong = 0;
      for (int32_t m = 0; m < 7; ++m)
        for (int32_t x = 0; x < 1921; ++x) {
          uint32_t px;
          // memcpy because the address may not be a multiple of 4. The output is bottom-up, so its
          // memory row m matches memory row m of the plane without a flip.
          std::memcpy(&px, out.pixels + m * out.stride + 4 * x, 4);
          wrong += px != lookup[plane.data()[m * plane.surface().stride + x]];
        }
      // Counting mismatches gives one failure message instead of up to 13447 per round.
      EXPECT_EQ(wrong, 0);
      if (offset + misalign > 0) {
        // Guarded by the condition above, since without a shift pixels[-1] would lie outside the
        // bitmap.
        EXPECT_EQ(out.pixels[-1], 0);  // nothing before the row
      }
    }
  }
}

TEST(ComposeTest, ModeFollowsAlphaPlaneByListPosition) {
  Context ctx;
  EXPECT_EQ(ChooseComposeMode(ctx, 2), ComposeMode::kAverage);  // no Plane modules
  ModuleRecord* first = AddModule(ctx, ModuleType::Plane);
  ModuleRecord* second = AddModule(ctx, ModuleType::Plane);
  ModuleRecord* third = AddModule(ctx, ModuleType::Plane);
  ASSERT_TRUE(first && second && third);
  ASSERT_GE(test::ControlSlot(first, "Alpha Plane"), 0);
  ASSERT_GE(test::ControlSlot(second, "Alpha Plane"), 0);
  EXPECT_EQ(test::ControlSlot(third, "Alpha Plane"), -1);  // Plane #3 has no "Alpha Plane"
  test::SetControl(first, "Alpha Plane", 1);
  EXPECT_EQ(ChooseComposeMode(ctx, 2), ComposeMode::kMultiply);
  EXPECT_EQ(ChooseComposeMode(ctx, 3), ComposeMode::kAverage);
  test::SetControl(second, "Alpha Plane", 1);
  test::SetControl(first, "Alpha Plane", 0);
  EXPECT_EQ(ChooseComposeMode(ctx, 2), ComposeMode::kAverage);
  EXPECT_EQ(ChooseComposeMode(ctx, 3), ComposeMode::kMask);

  // Planes 1 and 2 in use: still Plane #1's control decides.
  gfx::Bitmap images[3] = {gfx::Bitmap(2, 2, 8), gfx::Bitmap(2, 2, 8), gfx::Bitmap(2, 2, 8)};
  gfx::Surface views[3] = {images[0].surface(), images[1].surface(), images[2].surface()};
  ctx.palette.planes[1].display[0] = {255, 255, 255, 1};
  ctx.palette.planes[2].display[0] = {100, 50, 25, 1};
  ctx.planeInUse[1] = ctx.planeInUse[2] = 1;
  test::SetControl(first, "Alpha Plane", 1);
  gfx::Bitmap out(2, 2, 32, false);
  EXPECT_EQ(ComposePlanes(ctx, views, out.surface()), 2);
  EXPECT_EQ(out.data()[2], 99);  // red 100 * 255 >> 8
  ctx.planeInUse[2] = 0;
  EXPECT_EQ(ComposePlanes(ctx, views, out.surface()), 0);
  FreeAllModules(ctx.lists);
}

}  // namespace
}  // namespace velmo
