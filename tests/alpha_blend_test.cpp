// The row operations of the painting raster modules against their per-pixel definitions, over
// every colour-alpha pair and at lengths round the widths of the wider paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/alpha_blend.h"

namespace velmo {
namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

TEST(AlphaBlendTest, BlendMatchesItsDefinitionForEveryColourAndAlpha) {
  // Every (c, a) pair once, at an odd offset so no row starts aligned.
  const int32_t n = 256 * 256;
  std::vector<uint8_t> c(n + 1), a(n + 1);
  for (int32_t i = 0; i < n; ++i) {
    c[i + 1] = static_cast<uint8_t>(i & 255);
    a[i + 1] = static_cast<uint8_t>(i >> 8);
  }
  const std::vector<uint8_t> before = Noise(n + 1, 7);
  std::vector<uint8_t> masked = before, open = before;
  BlendIndexRow(masked.data() + 1, c.data() + 1, a.data() + 1, n);
  BlendIndexRow(open.data() + 1, c.data() + 1, nullptr, n);
  int wrong = 0;
  for (int32_t i = 1; i <= n; ++i) {
    wrong += masked[i] != ((c[i] * a[i] + before[i] * (255 - a[i])) >> 8);
    wrong += open[i] != ((c[i] * 255) >> 8);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(masked[0], before[0]);
  EXPECT_EQ(open[0], before[0]);
}

TEST(AlphaBlendTest, RowsOfEveryLengthStopAtTheirEnd) {
  for (const int32_t n : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1283}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> c = Noise(n + 8, 1), a = Noise(n + 8, 2), d = Noise(n + 8, 3);
    std::vector<uint8_t> blended = Noise(n + 8, 4), xored = c, wrapped = c;
    const std::vector<uint8_t> before = blended;
    BlendIndexRow(blended.data(), c.data(), a.data(), n);
    XorRow(xored.data(), d.data(), n);
    WrapIndexRow(wrapped.data(), n);
    for (int32_t i = 0; i < n + 8; ++i) {
      const bool inside = i < n;
      EXPECT_EQ(blended[i], inside ? (c[i] * a[i] + before[i] * (255 - a[i])) >> 8 : before[i]);
      EXPECT_EQ(xored[i], inside ? c[i] ^ d[i] : c[i]);
      EXPECT_EQ(wrapped[i], inside ? c[i] % 236 : c[i]);
    }
  }
}

// A mask is open only when every pixel is 255: one 254 anywhere, in a row's first, middle or
// last byte, on the first or the last row, at widths round the eight-byte steps, closes it.
TEST(AlphaBlendTest, AMaskIsOpenOnlyWhenEveryPixelIs255) {
  for (int32_t w : {1, 7, 8, 9, 17, 33}) {
    for (int32_t h : {1, 3}) {
      DibPtr mask = Dib::Make(w, h, 8, 256);
      ASSERT_TRUE(mask);
      for (int32_t r = 0; r < h; ++r) std::fill(mask->Row(r), mask->Row(r) + w, uint8_t{255});
      EXPECT_TRUE(MaskIsOpen(*mask)) << w << " x " << h;
      for (int32_t r : {0, h - 1})
        for (int32_t x : {0, w / 2, w - 1}) {
          mask->Row(r)[x] = 254;
          EXPECT_FALSE(MaskIsOpen(*mask)) << w << " x " << h << " at " << x << ", " << r;
          mask->Row(r)[x] = 255;
        }
    }
  }
}

}  // namespace
}  // namespace velmo
