// Import filters: the extension table and the PNG, JPEG and GIF decoders on small pictures
// made for these tests (tests/data/images): rgb.png and rgb-interlaced.png hold 4 x 3 pixels,
// row 0 red, green, blue, white; row 1 black, grey 128, yellow, cyan; row 2 all (10, 20, 30).
// palette.png and palette.gif hold indices 0 1 2 3 / 3 2 1 0 / 1 1 1 1 of black, red, green,
// blue; grey.png 0 64 128 255 / 255 128 64 0 / 7 7 7 7; alpha.png 2 x 2 opaque red,
// transparent red, half-transparent blue, opaque white; rgb.jpg 16 x 8, left half red, right
// half blue; grey.jpeg 16 x 8, 40 then 200; interlaced.gif 4 x 10 rows of y mod 4.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raster/import_filters.h"
#include "raster/raster_helpers.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

fs::path Data(const char* name) {
  return fs::path(VELMO_SOURCE_DIR) / "tests/data/images" / name;
}

// Colour of picture pixel (x, y), y = 0 at the top, as "r,g,b".
std::string At(const Dib& dib, int x, int y) {
  RgbQuad c = DibPixelColour(dib, x, dib.topDown() ? y : dib.rows() - 1 - y);
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

TEST(ImportFiltersTest, ExtensionsChooseTheFilter) {
  struct {
    const char* file;
    int found;
    const char* filter;
  } cases[] = {
      {"a.png", 1, "libpng"},
      {"A.PNG", 1, "libpng"},
      {"b.jpg", 1, "libjpeg-turbo"},
      {"b.JPEG", 1, "libjpeg-turbo"},
      {"c.gif", 1, "giflib"},
      {"d.bmp", 0, ""},
      {"noext", 0, ""},
      {"dir.png/file", 0, ""},
      {"dir.png\\file", 0, ""},
      {"x.png bak", 0, ""},
      {"x.pngx", 0, ""},
      {"x.", 0, ""},
  };
  for (const auto& c : cases) {
    char path[kFilterPathSize] = "";
    EXPECT_EQ(FindImportFilter(c.file, path), c.found) << c.file;
    if (c.found) {
      EXPECT_STREQ(path, c.filter) << c.file;
    }
  }
  std::vector<std::string> listed;
  for (int i = 0; ListImportExtensions(i); ++i) listed.push_back(ListImportExtensions(i));
  EXPECT_EQ(listed, (std::vector<std::string>{"png", "jpg", "gif"}));
  EXPECT_EQ(ListImportExtensions(-1), nullptr);
}

TEST(ImportFiltersTest, PicturesDecodeToTheirPixels) {
  struct {
    const char* file;
    int width, height, bits;
    std::vector<std::string> pixels;  // (0,0), (1,0), (3,0), (1,1), (3,2)
  } cases[] = {
      {"rgb.png", 4, 3, 24, {"255,0,0", "0,255,0", "255,255,255", "128,128,128", "10,20,30"}},
      {"rgb-interlaced.png",
       4,
       3,
       24,
       {"255,0,0", "0,255,0", "255,255,255", "128,128,128", "10,20,30"}},
      {"palette.png", 4, 3, 8, {"0,0,0", "255,0,0", "0,0,255", "0,255,0", "255,0,0"}},
      {"palette.gif", 4, 3, 8, {"0,0,0", "255,0,0", "0,0,255", "0,255,0", "255,0,0"}},
      {"grey.png", 4, 3, 8, {"0,0,0", "64,64,64", "255,255,255", "128,128,128", "7,7,7"}},
  };
  for (const auto& c : cases) {
    std::string error;
    DibPtr dib = ImportGraphicFile(Data(c.file).c_str(), &error);
    ASSERT_TRUE(dib) << c.file << ": " << error;
    EXPECT_EQ(dib->width(), c.width) << c.file;
    EXPECT_EQ(dib->rows(), c.height) << c.file;
    EXPECT_EQ(dib->bitCount(), c.bits) << c.file;
    EXPECT_FALSE(dib->topDown()) << c.file;
    std::vector<std::string> got = {At(*dib, 0, 0), At(*dib, 1, 0), At(*dib, 3, 0), At(*dib, 1, 1),
                                    At(*dib, 3, 2)};
    EXPECT_EQ(got, c.pixels) << c.file;
    ReleaseImportedDib(std::move(dib));
  }
}

TEST(ImportFiltersTest, TransparencyLiesOverBlack) {
  DibPtr dib = ImportGraphicFile(Data("alpha.png").c_str());
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->bitCount(), 24);
  EXPECT_EQ(At(*dib, 0, 0), "255,0,0");
  EXPECT_EQ(At(*dib, 1, 0), "0,0,0");
  RgbQuad half = DibPixelColour(*dib, 0, 0);  // bottom row, left: half-transparent blue
  // Half of full blue over black (libpng blends in linear light, so about 186 in sRGB).
  EXPECT_GT(half.blue, 100);
  EXPECT_LT(half.blue, 200);
  EXPECT_EQ(half.red, 0);
  EXPECT_EQ(At(*dib, 1, 1), "255,255,255");
}

TEST(ImportFiltersTest, JpegColourAndGrey) {
  DibPtr rgb = ImportGraphicFile(Data("rgb.jpg").c_str());
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->bitCount(), 24);
  RgbQuad left = DibPixelColour(*rgb, 2, 2), right = DibPixelColour(*rgb, 13, 5);
  EXPECT_GT(left.red, 230);
  EXPECT_LT(left.blue, 30);
  EXPECT_GT(right.blue, 230);
  EXPECT_LT(right.red, 30);
  DibPtr grey = ImportGraphicFile(Data("grey.jpeg").c_str());
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->bitCount(), 8);
  EXPECT_NEAR(grey->Row(3)[2], 40, 3);
  EXPECT_NEAR(grey->Row(3)[13], 200, 3);
}

TEST(ImportFiltersTest, InterlacedGifRowsLandInPlace) {
  DibPtr dib = ImportGraphicFile(Data("interlaced.gif").c_str());
  ASSERT_TRUE(dib);
  const char* colours[] = {"0,0,0", "255,0,0", "0,255,0", "0,0,255"};
  for (int y = 0; y < 10; ++y) EXPECT_EQ(At(*dib, 2, y), colours[y % 4]) << y;
}

TEST(ImportFiltersTest, DamagedAndMissingFilesGiveNothing) {
  test::TempDir dir;
  std::string png = test::ReadFile(Data("rgb.png"));
  std::string gif = test::ReadFile(Data("palette.gif"));
  std::string jpg = test::ReadFile(Data("rgb.jpg"));
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.png", ""},
      {"text.png", "not a picture at all"},
      {"cut.png", png.substr(0, png.size() / 2)},
      {"cut.gif", gif.substr(0, 20)},
      {"text.gif", "GIF89a"},
      {"cut.jpg", jpg.substr(0, 100)},
      {"text.jpg", "\xFF\xD8 nonsense"},
  };
  for (const auto& c : cases) {
    test::WriteFile(dir / c.name, c.bytes);
    std::string error;
    DibPtr dib = ImportGraphicFile((dir / c.name).c_str(), &error);
    // A cut JPEG may still decode (libjpeg fills the missing rows); nothing else does.
    if (std::string(c.name) != "cut.jpg") {
      EXPECT_FALSE(dib) << c.name;
    }
    if (!dib) {
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
  EXPECT_FALSE(ImportGraphicFile((dir / "missing.png").c_str()));
  EXPECT_FALSE(ImportGraphicFile((dir / "file.xyz").c_str()));
}

}  // namespace
}  // namespace velmo
