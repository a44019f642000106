// Text through fontconfig and FreeType: "Arial" resolves, sizes scale, centred multi-line
// blocks land where measured, masks fill and cut clips. Set GFX_PNG_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/font.h"
#include "support/gfx_png.h"
#include "support/test_env.h"

namespace velmo::gfx {
namespace {

std::filesystem::path PictureDir(const velmo::test::TempDir& temp) {
  const char* dir = std::getenv("GFX_PNG_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : temp.path();
}

// Index 0 black, everything else white, for looking at planes.
const std::vector<uint32_t> kTwoColours = [] {
  std::vector<uint32_t> t(256, 0xFFFFFF);
  t[0] = 0;
  return t;
}();

// Bounding box of the non-zero pixels of an 8-bit surface.
Rect Ink(const Surface& s) {
  Rect r{s.width, s.height, 0, 0};
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      if (s.Row(y)[x] != 0)
        r = Rect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                 std::max(r.bottom, y + 1)};
  return r;
}

TEST(FontTest, ArialResolvesAndScales) {
  FontLibrary fonts;
  ASSERT_TRUE(fonts.ok()) << fonts.error();
  std::string error;
  Font font = fonts.Open("Arial", 20, &error);
  ASSERT_TRUE(font.Valid()) << error;
  EXPECT_FALSE(fonts.Resolve("Arial").empty());
  const TextSize small = MeasureText(font, "12:05 AM");
  ASSERT_TRUE(font.SetPixelHeight(200));
  const TextSize big = MeasureText(font, "12:05 AM");
  EXPECT_GT(small.width, 40);
  EXPECT_NEAR(big.width, small.width * 10, small.width * 1.5);
  EXPECT_NEAR(big.height, small.height * 10, small.height * 1.5);
  const TextSize two = MeasureText(font, "Buffer: 640\nWindow: 1280 x 960");
  EXPECT_EQ(two.height, 2 * font.LineHeight());
  EXPECT_EQ(two.width, MeasureText(font, "Window: 1280 x 960").width);
  EXPECT_EQ(MeasureText(font, "").width, 0);
  // A pattern picks a face of the family: bold is wider than regular.
  Font bold = fonts.Open("Arial:bold", 200, &error);
  ASSERT_TRUE(bold.Valid()) << error;
  EXPECT_GT(MeasureText(bold, "12:05 AM").width, big.width);
  EXPECT_NE(fonts.Resolve("Arial:bold"), fonts.Resolve("Arial"));
}

TEST(FontTest, CentredTextAtManySizes) {
  velmo::test::TempDir temp;
  FontLibrary fonts;
  Font font = fonts.Open("Arial", 10);
  ASSERT_TRUE(font.Valid());
  const int32_t sizes[] = {10, 14, 24, 48, 100, 200, 400};
  for (int32_t size : sizes) {
    ASSERT_TRUE(font.SetPixelHeight(size));
    const std::string text = size < 100 ? "Velmo 12:05 AM\nsecond line, centred" : "1:07 PM";
    const TextSize measured = MeasureText(font, text);
    Bitmap colour(measured.width + 40, measured.height + 40, 24, false);
    DrawContext dc(colour.surface());
    dc.FillRect(dc.Bounds(), Rgb(20, 30, 60));
    DrawTextCentred(dc, font, text, dc.Bounds(), Rgb(255, 220, 120));
    EXPECT_TRUE(test::WritePng(PictureDir(temp) / ("text_" + std::to_string(size) + ".png"),
                               colour.surface()));
    Bitmap plane(measured.width + 40, measured.height + 40, 8);
    DrawContext pc(plane.surface());
    DrawTextCentred(pc, font, text, pc.Bounds(), 7);
    EXPECT_TRUE(test::WritePng(PictureDir(temp) / ("plane_" + std::to_string(size) + ".png"),
                               plane.surface(), kTwoColours));
    const Rect ink = Ink(plane.surface());
    ASSERT_FALSE(ink.Empty()) << size;
    // The ink lies within the measured block (give the descenders and bearings a little).
    EXPECT_GE(ink.left, 20 - size / 10 - 1) << size;
    EXPECT_LE(ink.right, 20 + measured.width + size / 10 + 1) << size;
    EXPECT_GE(ink.top, 20 - 1) << size;
    EXPECT_LE(ink.bottom, 20 + measured.height + 1) << size;
    // Centred: the margins left and right of the ink differ by little.
    EXPECT_NEAR(ink.left, plane.surface().width - ink.right, size / 4 + 2) << size;
  }
}

TEST(FontTest, MaskFillsAndCutsTheClip) {
  FontLibrary fonts;
  Font font = fonts.Open("Arial", 60);
  ASSERT_TRUE(font.Valid());
  Bitmap plane(400, 100, 8);
  DrawContext dc(plane.surface());
  const CoverageMask mask = TextMaskCentred(font, "12:30 PM", dc.Bounds());
  ASSERT_FALSE(mask.Empty());
  dc.FillMask(mask, 5);
  int filled = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 400; ++x) filled += plane.surface().Row(y)[x] == 5;
  EXPECT_GT(filled, 1000);
  // Everything but the text: painting the whole surface afterwards leaves the text alone.
  dc.ExcludeClipMask(mask);
  dc.FillRect(dc.Bounds(), 9);
  int kept = 0, painted = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      kept += plane.surface().Row(y)[x] == 5;
      painted += plane.surface().Row(y)[x] == 9;
    }
  EXPECT_EQ(kept, filled);
  EXPECT_EQ(painted, 400 * 100 - filled);
  dc.ResetClip();
  EXPECT_FALSE(dc.HasExclusions());
}

}  // namespace
}  // namespace velmo::gfx
