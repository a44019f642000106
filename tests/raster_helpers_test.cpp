// Raster helpers: makers, colour-table sizes, bit helpers, grey levels, the BMP writer, tiling,
// the four-fold mirror, alpha masks, animation frames and triangle mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "displays/context.h"
#include "platform/bmp.h"
#include "raster/image_files.h"
#include "raster/import_filters.h"
#include "raster/map_triangle.h"
#include "raster/raster_helpers.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// A tiny BMP file of one colour (B, G, R order of `pixel` bytes) at 16, 24 or 32 bits.
void WriteSolidBmp(const fs::path& path, int bits, const std::vector<uint8_t>& pixel, int w,
                   int h) {
  DibPtr dib = Dib::Make(w, h, bits, 0);
  ASSERT_TRUE(dib);
  // Storage order doesn't matter here because the rows are alike. The offset is in bytes, so at 24
  // bits pixel 2 starts at byte 6, and the pixel vector must hold exactly bits / 8 bytes or
  // neighbours overlap.
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x)
      std::memcpy(dib->Row(r) + x * bits / 8, pixel.data(), pixel.size());
  ASSERT_EQ(WriteDibFile(path.c_str(), *dib), 1);
}

// An 8-bit BMP with a grey table whose picture row y (0 = top) holds value(x, y).
template <typename F>
void WriteGreyBmp(const fs::path& path, int w, int h, F value) {
  DibPtr dib = CreateDib8(true, w, h);
  ASSERT_TRUE(dib);
  // CreateDib8 stores rows bottom-up, so picture row 0 goes to storage row h - 1. Values outside 0
  // to 255 would wrap in the cast.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib->Row(h - 1 - y)[x] = static_cast<uint8_t>(value(x, y));
  ASSERT_EQ(WriteDibFile(path.c_str(), *dib), 1);
}

// Picture row y of an 8-bit DIB as values.
std::vector<int> PictureRow(const Dib& dib, int y) {
  // Row counts in storage order, so the index is turned round for a bottom-up DIB; tests can then
  // name rows from the top for both layouts.
  const uint8_t* row = dib.Row(dib.topDown() ? y : dib.rows() - 1 - y);
  return std::vector<int>(row, row + dib.width());
}

TEST(RasterHelpersTest, MakersMatchTheirTable) {
  struct {
    const char* what;
    DibPtr dib;
    int bits;
    bool topDown;
    int entries;
    // A grey table maps each index to itself, so entry 200 has red 200; the other 8-bit makers
    // leave that entry black.
    int greyAt200;  // table entry 200 (red), -1 without a table
  } cases[] = {
      {"plane", CreatePlaneDib(30, 20), 8, true, 256, 0},
      {"dib8 grey", CreateDib8(true, 30, 20), 8, false, 256, 200},
      {"dib8 colours", CreateDib8(false, 30, 20), 8, false, 256, 0},
      {"grey dib8", CreateGreyDib8(30, 20), 8, false, 256, 200},
      {"dib24", CreateDib24(30, 20), 24, false, 0, -1},
      {"frame dib24", CreateFrameDib24(30, 20), 24, false, 0, -1},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.dib) << c.what;
    EXPECT_EQ(c.dib->bitCount(), c.bits) << c.what;
    EXPECT_EQ(c.dib->topDown(), c.topDown) << c.what;
    EXPECT_EQ(c.dib->colorEntries(), c.entries) << c.what;
    // Rows are padded to a multiple of four bytes: 30 pixels take 30 bytes at 8 bits, padded to
    // 32, and 90 bytes at 24 bits, padded to 92.
    EXPECT_EQ(c.dib->stride(), c.bits == 8 ? 32 : 92) << c.what;
    EXPECT_EQ(c.dib->header().sizeImage, static_cast<uint32_t>(c.dib->stride() * 20)) << c.what;
    if (c.greyAt200 >= 0) {
      EXPECT_EQ(c.dib->colorTable()[200].red, c.greyAt200) << c.what;
    }
  }
  // A zero width, a negative height and a width of 20000 each give a null pointer instead of a
  // raster, so callers have to test the result.
  EXPECT_FALSE(CreatePlaneDib(0, 10));
  EXPECT_FALSE(CreateDib24(10, -1));
  EXPECT_FALSE(CreateDib8(true, 20000, 10));
}

TEST(RasterHelpersTest, ColourTableSizes) {
  struct {
    uint32_t size;
    uint16_t bits;
    uint32_t compression;
    uint32_t used;
    int count, bytes;
  } cases[] = {
      {12, 8, 0, 0, 256, 768}, {12, 24, 0, 0, 0, 0},  {40, 8, 0, 0, 256, 1024},
      {40, 8, 0, 16, 16, 64},  {40, 4, 0, 0, 16, 64}, {40, 24, 0, 0, 0, 0},
      {40, 16, 3, 0, 0, 12},   {40, 32, 3, 0, 0, 12}, {40, 1, 0, 0, 2, 8},
  };
  for (const auto& c : cases) {
    BitmapInfoHeader h;
    h.size = c.size;
    h.bitCount = c.bits;
    h.compression = c.compression;
    h.clrUsed = c.used;
    EXPECT_EQ(DibColorCount(h), c.count) << c.size << "/" << c.bits;
    EXPECT_EQ(DibColorTableSize(h), c.bytes) << c.size << "/" << c.bits;
  }
}

TEST(RasterHelpersTest, BitHelpers) {
  EXPECT_EQ(CountBits(0), 0);
  EXPECT_EQ(CountBits(0xFFFFFFFFu), 32);
  // 0x7C00 and 0x03E0 are five-bit channel masks of 16-bit pixels: the first has bits 10 to 14
  // set, the second starts at bit 5.
  EXPECT_EQ(CountBits(0x7C00), 5);
  // With no bit set there is no position to give, and 255 stands for that; it must not be used as
  // a shift count.
  EXPECT_EQ(LowestSetBit(0), 255);
  EXPECT_EQ(LowestSetBit(0x80000000u), 31);
  EXPECT_EQ(LowestSetBit(0x03E0), 5);
}

TEST(RasterHelpersTest, WhiteBecomesGreyByDepth) {
  test::TempDir dir;
  struct {
    int bits;
    std::vector<uint8_t> pixel;
    int grey;
  } cases[] = {
      {16, {0xFF, 0x7F}, 248},  // five bits per channel: 31 << 3
      {24, {0xFF, 0xFF, 0xFF}, 255},
      {32, {0xFF, 0xFF, 0xFF, 0x00}, 255},
  };
  Context ctx;
  // These files are only written here; the last loop of the test rebuilds the same names and loads
  // them.
  for (const auto& c : cases) {
    fs::path file = dir / ("white" + std::to_string(c.bits) + ".bmp");
    WriteSolidBmp(file, c.bits, c.pixel, 5, 3);
  }
  // Bit fields, through a file: 10-bit channels lose their two lowest bits; 4-bit channels
  // are shifted up.
  struct {
    uint32_t masks[3];
    uint32_t pixel;
    int grey;
  } fields[] = {
      {{0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FFFFFFF, 255},
      {{0x00000F00, 0x000000F0, 0x0000000F}, 0x00000FFF, 240},
      {{0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00000, 85},
  };
  for (const auto& f : fields) {
    DibPtr dib = Dib::Make(3, 2, 32, 0, kBiBitfields);
    ASSERT_TRUE(dib);
    // The bit-field format makes room for three masks between header and pixels. They must be
    // filled in before the file is written, as the loader finds the channels by them.
    std::memcpy(dib->masks(), f.masks, sizeof f.masks);
    for (int r = 0; r < 2; ++r)
      for (int x = 0; x < 3; ++x) std::memcpy(dib->Row(r) + 4 * x, &f.pixel, 4);
    fs::path file = dir / "fields.bmp";
    ASSERT_EQ(WriteDibFile(file.c_str(), *dib), 1);
    DibPtr grey = LoadGreyImage(ctx, file.c_str(), false);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width(), 3);
    EXPECT_EQ(grey->Row(1)[2], f.grey) << std::hex << f.pixel;
  }
  for (const auto& c : cases) {
    fs::path file = dir / ("white" + std::to_string(c.bits) + ".bmp");
    DibPtr grey = LoadGreyImage(ctx, file.c_str(), false);
    ASSERT_TRUE(grey) << c.bits;
    EXPECT_EQ(grey->bitCount(), 8);
    // The result must carry an identity grey table, so that a pixel's index is also its
    // brightness.
    EXPECT_EQ(grey->colorTable()[77].green, 77);
    EXPECT_EQ(PictureRow(*grey, 1), std::vector<int>(5, c.grey)) << c.bits;
  }
}

TEST(RasterHelpersTest, GreyImageFallbackAndPaletteDepths) {
  test::TempDir dir;
  Context ctx;
  // A file that can't be loaded yields a black 20 x 20 picture instead of null, so the caller
  // still has something to draw from.
  DibPtr none = LoadGreyImage(ctx, (dir / "missing.bmp").c_str(), false);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->width(), 20);
  EXPECT_EQ(none->rows(), 20);
  EXPECT_EQ(PictureRow(*none, 7), std::vector<int>(20, 0));

  // An 8-bit picture becomes grey by nearest colour; its top row stays on top.
  fs::path file = dir / "ramp.bmp";
  // The top row is a ramp and the bottom row is flat, so a loader that swaps the rows or mirrors
  // them fails.
  WriteGreyBmp(file, 4, 2, [](int x, int y) { return y == 0 ? 10 * x : 200; });
  DibPtr grey = LoadGreyImage(ctx, file.c_str(), false);
  ASSERT_TRUE(grey);
  EXPECT_EQ(PictureRow(*grey, 0), (std::vector<int>{0, 10, 20, 30}));
  EXPECT_EQ(PictureRow(*grey, 1), (std::vector<int>{200, 200, 200, 200}));
}

// Each row width from 0 to 70 (the wide path's steps, their tails, and the widths where the
// last step would read past the row) on pixels of every channel sum, against the mean itself.
TEST(RasterHelpersTest, Grey24RowIsTheFlooredMean) {
  std::vector<uint8_t> colour(3 * 70), grey(71);
  uint32_t seed = 99;
  for (int sum : {0, 1, 2, 254, 255, 383, 510, 764, 765}) {
    for (size_t i = 0; i < colour.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      colour[i] = static_cast<uint8_t>(i < 30 ? std::min(255, std::max(0, sum - 255 * int(i % 3)))
                                              : seed >> 24);
    }
    for (int32_t w = 0; w <= 70; ++w) {
      std::vector<uint8_t> row(colour.begin(), colour.begin() + 3 * w);  // nothing past the row
      grey.assign(71, 0xEE);
      Grey24Row(row.data(), grey.data(), w);
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(grey[x], (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3) << w << " " << x;
      EXPECT_EQ(grey[w], 0xEE) << w;
    }
  }
}

// The grey of a picture as the whole colour picture converted afterwards; the blank raster
// when the picture cannot be read.
DibPtr ConvertedAfterDecoding(const std::string& file) {
  DibPtr colour = ImportGraphicFile(file.c_str());
  if (!colour) return CreateDib8(true, 20, 20);
  if (colour->bitCount() == 8) return RetableToGrey8(std::move(colour));
  DibPtr grey = CreateDib8(true, colour->width(), colour->rows());
  ConvertToGrey8(*colour, *grey);
  return grey;
}

// JPEG pictures decoded straight to grey match the colour picture converted afterwards, byte
// for byte: flat colours, a grey JPEG, a progressive picture of noise whose width leaves row
// padding, the same cut short (libjpeg fills in what is missing), and a file that is no JPEG.
TEST(RasterHelpersTest, JpegGreyImageIsItsColourPictureConverted) {
  test::TempDir dir;
  Context ctx;
  fs::path images = fs::path(VELMO_SOURCE_DIR) / "tests/data/images";
  std::string noise = test::ReadFile(images / "noise.jpg");
  test::WriteFile(dir / "cut.jpg", noise.substr(0, noise.size() / 3));
  test::WriteFile(dir / "text.jpg", "\xFF\xD8 nonsense");
  for (const fs::path& file : {images / "rgb.jpg", images / "grey.jpeg", images / "noise.jpg",
                               dir / "cut.jpg", dir / "text.jpg"}) {
    DibPtr expected = ConvertedAfterDecoding(file.string());
    DibPtr grey = LoadGreyImage(ctx, file.c_str(), false);
    ASSERT_TRUE(grey && expected) << file;
    ASSERT_EQ(grey->size(), expected->size()) << file;
    EXPECT_EQ(std::memcmp(grey->data(), expected->data(), grey->size()), 0) << file;
  }
}

TEST(RasterHelpersTest, WrittenBmpOfA100x50RasterIsExact) {
  test::TempDir dir;
  DibPtr dib = CreateDib8(true, 100, 50);
  ASSERT_TRUE(dib);
  // The largest value is 49 * 3 + 99 = 246, so no pixel wraps. A width of 100 is already a
  // multiple of four, so the 5000 pixel bytes contain no padding.
  for (int r = 0; r < 50; ++r)
    for (int x = 0; x < 100; ++x) dib->Row(r)[x] = static_cast<uint8_t>(r * 3 + x);
  fs::path file = dir / "out.bmp";
  ASSERT_EQ(WriteBmpFile(file.c_str(), dib.get(), dib->header(), dib->colorTable(), dib->bits()),
            1);
  std::string bytes = test::ReadFile(file);
  // The file header takes 14 bytes, the info header 40 and the table 256 * 4 = 1024, which puts
  // the pixels at 1078 and the end at 6078.
  ASSERT_EQ(bytes.size(), 14u + 40 + 1024 + 5000);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    // Builds the number from its highest byte down, as the file is little-endian. The cast to
    // unsigned stops bytes above 0x7F from being sign-extended into the upper bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), 6078u);   // file size
  EXPECT_EQ(u32(6), 0u);      // reserved
  EXPECT_EQ(u32(10), 1078u);  // pixel offset
  EXPECT_EQ(0, std::memcmp(bytes.data() + 14, &dib->header(), 40));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 54, dib->colorTable(), 1024));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 1078, dib->bits(), 5000));
  // And it reads back as it was.
  DibPtr back = ReadBmpFile(file.c_str());
  ASSERT_TRUE(back);
  EXPECT_EQ(0, std::memcmp(back->bits(), dib->bits(), 5000));

  // A null raster and a path whose directory doesn't exist both make the writer return 0.
  EXPECT_EQ(WriteBmpFile(file.c_str(), nullptr, dib->header(), nullptr, dib->bits()), 0);
  EXPECT_EQ(WriteBmpFile((dir / "no/such/dir.bmp").c_str(), dib.get(), dib->header(), nullptr,
                         dib->bits()),
            0);
}

TEST(RasterHelpersTest, FileExistsOnlyForFiles) {
  test::TempDir dir;
  test::WriteFile(dir / "a.bmp", "x");
  EXPECT_EQ(FileExists((dir / "a.bmp").c_str()), 1);
  // A directory doesn't count as a file, and a mask isn't expanded, although a.bmp would match it.
  EXPECT_EQ(FileExists(dir.path().c_str()), 0);
  EXPECT_EQ(FileExists((dir / "*.bmp").c_str()), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
}

TEST(RasterHelpersTest, AnimationFramesPlayForwardsAndBackwards) {
  test::TempDir dir;
  // Each frame is filled with its own number, so one pixel tells which frame was loaded.
  for (int n = 1; n <= 3; ++n)
    WriteGreyBmp(dir / ("anim." + std::to_string(n)), 2, 2, [n](int, int) { return n; });
  Context ctx;
  std::string first = (dir / "anim.1").string();
  EXPECT_FALSE(LoadImageFile(ctx, first.c_str())) << "no counter: no frame";
  // The caller owns the counter and the direction; LoadImageFile updates both between calls, so
  // each animation needs its own pair, starting at frame 1 and step 1.
  uint32_t counter = 1;
  int32_t step = 1;
  std::vector<int> order;
  for (int i = 0; i < 9; ++i) {
    DibPtr frame = LoadImageFile(ctx, first.c_str(), &counter, &step);
    ASSERT_TRUE(frame) << i;
    order.push_back(frame->Row(0)[0]);
  }
  // The direction turns at either end without showing the end frame twice: after 3 comes 2, and
  // after 1 comes 2 again.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 2, 1, 2, 3, 2, 1}));

  // A one-frame animation keeps showing its frame.
  WriteGreyBmp(dir / "still.1", 2, 2, [](int, int) { return 9; });
  std::string still = (dir / "still.1").string();
  // Both values are left over from the previous animation and must be reset before another one
  // starts.
  counter = 1;
  step = 1;
  // Neither a frame 2 nor a frame 0 exists here, so stepping either way finds nothing and the
  // loader has to fall back on the frame it has.
  for (int i = 0; i < 4; ++i) {
    DibPtr frame = LoadImageFile(ctx, still.c_str(), &counter, &step);
    ASSERT_TRUE(frame) << i;
  }
  // No frames at all: none.
  std::string gone = (dir / "gone.1").string();
  EXPECT_FALSE(LoadImageFile(ctx, gone.c_str(), &counter, &step));
}

TEST(RasterHelpersTest, ImageFromAMaskIsOneOfItsMatches) {
  test::TempDir dir;
  WriteGreyBmp(dir / "a.BMP", 3, 3, [](int, int) { return 1; });
  WriteGreyBmp(dir / "b.bmp", 3, 3, [](int, int) { return 2; });
  test::WriteFile(dir / "c.txt", "not a picture");
  Context ctx;
  std::string mask = (dir / "*.bmp").string();
  std::set<int> seen;
  // One match is picked per call. If both are equally likely, the chance that 40 calls miss one of
  // them is about 2^-39, so the exact comparison below is steady in practice.
  for (int i = 0; i < 40; ++i) {
    DibPtr dib = LoadImageFile(ctx, mask.c_str());
    ASSERT_TRUE(dib);
    seen.insert(dib->Row(0)[0]);
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2}));
  // A mask without matches and a file that isn't a picture both give null.
  EXPECT_FALSE(LoadImageFile(ctx, (dir / "*.png").c_str()));
  EXPECT_FALSE(LoadImageFile(ctx, (dir / "c.txt").c_str()));
}

// Tiles drawn by the tile type: a mask row of a 3 x 1 or 1 x 3 grid, sampled per tile.
TEST(RasterHelpersTest, AlphaMaskTiling) {
  test::TempDir dir;
  fs::path picture = dir / "dark.bmp";
  WriteGreyBmp(picture, 4, 4, [](int, int) { return 0; });
  Context ctx;
  struct {
    const char* what;
    int nx, ny, type;
    std::vector<int> tiles;  // value at the centre of each tile, in row order
  } cases[] = {
      {"type 1, 3 x 1: middle third only", 3, 1, 1, {255, 0, 255}},
      {"type 1, 1 x 3: as type 2, rows 0 and 2", 1, 3, 1, {0, 255, 0}},
      {"type 0, 3 x 1: every tile", 3, 1, 0, {0, 0, 0}},
      {"type 2, 2 x 2: even tiles", 2, 2, 2, {0, 255, 255, 0}},
      {"1 x 1: the picture", 1, 1, 0, {0}},
  };
  for (const auto& c : cases) {
    DibPtr m = LoadAlphaMask(ctx, picture.c_str(), 60, 60, c.nx, c.ny, c.type);
    ASSERT_TRUE(m) << c.what;
    int tw = 60 / c.nx, th = 60 / c.ny;
    std::vector<int> got;
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i)
        got.push_back(PictureRow(*m, j * th + th / 2)[i * tw + tw / 2]);
    EXPECT_EQ(got, c.tiles) << c.what;
  }
  // A missing file or a wildcard: all open.
  for (std::string mask : {(dir / "none.bmp").string(), (dir / "*.bmp").string()}) {
    DibPtr open = LoadAlphaMask(ctx, mask.c_str(), 10, 10, 2, 2, 0);
    ASSERT_TRUE(open);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(PictureRow(*open, y), std::vector<int>(10, 255));
  }
}

TEST(RasterHelpersTest, TileRasterMirrorsOddTiles) {
  DibPtr r = CreatePlaneDib(8, 4);
  ASSERT_TRUE(r);
  // Source tile 4 x 2 at the top left: values 1..8 row by row.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) r->Row(y)[x] = static_cast<uint8_t>(1 + y * 4 + x);
  DibPtr unchanged = r->Clone();
  TileRaster(*r, 1, 1, 4, 2, 0);
  EXPECT_EQ(0, std::memcmp(r->bits(), unchanged->bits(), r->bitsSize())) << "1 x 1 changes nothing";
  // The tile at the top left is the source. Odd columns are mirrored left to right and odd rows
  // top to bottom, so the last tile is turned both ways.
  TileRaster(*r, 2, 2, 4, 2, 0);
  EXPECT_EQ(PictureRow(*r, 0), (std::vector<int>{1, 2, 3, 4, 4, 3, 2, 1}));
  EXPECT_EQ(PictureRow(*r, 1), (std::vector<int>{5, 6, 7, 8, 8, 7, 6, 5}));
  EXPECT_EQ(PictureRow(*r, 2), (std::vector<int>{5, 6, 7, 8, 8, 7, 6, 5}));
  EXPECT_EQ(PictureRow(*r, 3), (std::vector<int>{1, 2, 3, 4, 4, 3, 2, 1}));
  // Type 3: plain repeats.
  TileRaster(*r, 2, 2, 4, 2, 3);
  EXPECT_EQ(PictureRow(*r, 3), (std::vector<int>{5, 6, 7, 8, 5, 6, 7, 8}));
}

// Every tile against the plain definition, at 8 and 24 bits, with tiles wide enough for the
// word-wise mirror and a strip beyond the last tile that must stay as it was.
TEST(RasterHelpersTest, TileRasterMatchesThePlainDefinition) {
  for (int bits : {8, 24}) {
    for (int type : {0, 1, 3, 4, 5}) {
      // Three tiles of 21 cover 63 of 70 columns and two of 5 cover 10 of 11 rows, which leaves a
      // strip at the right and one row below to check.
      const int nx = 3, ny = 2, tw = 21, th = 5, w = 70, h = 11;
      // The negative height asks for a top-down DIB, so that Row(y) is picture row y at both
      // depths.
      DibPtr r = bits == 8 ? CreatePlaneDib(w, h) : Dib::Make(w, -h, 24, 0);
      ASSERT_TRUE(r);
      int bpp = bits / 8;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * bpp; ++x) r->Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 31);
      DibPtr before = r->Clone();
      TileRaster(*r, nx, ny, tw, th, type);
      // Type 1 doesn't draw tile (0,0), so its source is the first tile it does draw, at column 1.
      int sx = (type == 1) ? tw : 0;
      // That tile is its own source and must stay put; mirroring it as an odd column would turn
      // the source itself before the others copy it.
      bool skip = type == 1;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          bool drawn = type == 1 ? ((i + j) & 1) : true;
          // Types 3 and 4 don't mirror columns, and types 3 and 5 don't mirror rows, so type 3 is
          // a plain repeat.
          bool mx = (i & 1) && type != 3 && type != 4;
          bool my = (j & 1) && type != 3 && type != 5;
          for (int b = 0; b < th; ++b)
            for (int a = 0; a < tw; ++a)
              for (int k = 0; k < bpp; ++k) {
                int x = (i * tw + a) * bpp + k, y = j * th + b;
                // Whole pixels are mirrored, and k keeps the channels in order. For type 0 at 24
                // bits, the first pixel of tile 1 at byte 63 comes from pixel 20 at byte 60.
                int from = (sx + (mx ? tw - 1 - a : a)) * bpp + k, fromRow = my ? th - 1 - b : b;
                // Expected values come from the copy taken before the call, since the raster has
                // been overwritten by now.
                uint8_t want = (drawn && !skip) ? before->Row(fromRow)[from] : before->Row(y)[x];
                ASSERT_EQ(r->Row(y)[x], want)
                    << bits << " bits, type " << type << ", tile " << i << "," << j;
              }
          if (drawn) skip = false;
        }
      for (int y = 0; y < h; ++y)
        for (int x = nx * tw * bpp; x < w * bpp; ++x) ASSERT_EQ(r->Row(y)[x], before->Row(y)[x]);
      for (int x = 0; x < w * bpp; ++x) ASSERT_EQ(r->Row(10)[x], before->Row(10)[x]);
    }
  }
}

TEST(RasterHelpersTest, MirrorFourMakesAFourFoldPicture) {
  DibPtr r = CreatePlaneDib(16, 8);
  ASSERT_TRUE(r);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) r->Row(y)[x] = static_cast<uint8_t>(x + 16 * y);
  MirrorFour(r.get());
  // Bottom half mirrors the top half; the top row mirrors left to right (the right quarter is
  // stretched over two rows more than it holds, so lower rows only nearly mirror).
  for (int y = 0; y < 4; ++y) EXPECT_EQ(PictureRow(*r, y), PictureRow(*r, 7 - y)) << y;
  std::vector<int> top = PictureRow(*r, 0);
  EXPECT_EQ(top, std::vector<int>(top.rbegin(), top.rend()));
  // The top-left quarter holds the picture shrunk: it rises to the right and downwards.
  EXPECT_LT(PictureRow(*r, 0)[0], PictureRow(*r, 0)[6]);
  EXPECT_LT(PictureRow(*r, 0)[0], PictureRow(*r, 3)[0]);
}

TEST(RasterHelpersTest, InvertFlipsEveryBit) {
  DibPtr r = CreatePlaneDib(4, 1);
  ASSERT_TRUE(r);
  r->Row(0)[1] = 0x0F;
  // A new plane starts at zero, so the untouched pixels become 255 while 0x0F becomes 0xF0.
  InvertBitmap(*r);
  EXPECT_EQ(PictureRow(*r, 0), (std::vector<int>{255, 0xF0, 255, 255}));
}

// A pair of equal-sized 32-bit rasters for the mapper. Each source pixel holds y * 1000 + x, so a
// result names the place it was read from, and 0xFFFFFFFF marks destination pixels not yet
// written. The stride counts pixels, not bytes. s and d point into the fixture's own vectors, so a
// copied fixture would still refer to the original's memory.
struct MapFixture {
  std::vector<uint32_t> src, dst;
  MapRaster s, d;
  MapFixture(int w, int h) : src(MapRasterStride(w) * h), dst(MapRasterStride(w) * h, 0xFFFFFFFF) {
    s = {src.data(), w, h, MapRasterStride(w)};
    d = {dst.data(), w, h, MapRasterStride(w)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src[y * s.stride + x] = static_cast<uint32_t>(y * 1000 + x);
  }
  uint32_t at(int x, int y) const { return dst[y * d.stride + x]; }
};

// The span loop against plain stepping: sums crossing many binades upwards and downwards, steps
// halfway between two multiples of an ulp (whose rounding depends on the sum), a run that ends
// on a binade's lower edge, no step, steps far below and far above an ulp, and random spans.
TEST(RasterHelpersTest, SteppedKeysEqualPlainStepping) {
  struct Case {
    float u, v, du, dv;
    int32_t n;
    uint32_t rowLength;
  } cases[] = {
      {0.001f, 0.5f, 0.37f, 0.0078125f, 3000, 1284},         // u through every binade from 2^-10
      {3000.f, 700.f, -0.99f, -0.2f, 3000, 4096},            // both down to near 0
      {1024.f, 2048.f, 3.0f / 16384, 3.0f / 8192, 4000, 7},  // halfway steps at 1024 and 2048
      {1023.5f, 5.f, 3.0f / 16384, 0, 9000, 1000},           // halfway steps, across 1024
      // Halfway steps from a sum with its last bit set: the first rounds up, the rest down.
      {1025.f - 3.f / 8192, 5.f, 5.f / 16384, 0, 40, 1000},
      {77.25f, 1.f, 0, 0, 100, 3},                       // no step
      {4096.f, 3.f, 1e-7f, -1e-7f, 500, 9},              // steps below half an ulp
      {1.f, 1.f, 1000.5f, 3.25f, 1000, 2},               // steps of many binades
      {1.25f, 1.f, 0.75f - 0x1p-23f, 0, 3, 7},           // a step of most of a binade
      {20.f, 10.f, 0.9765625f, 0.0078125f, 1280, 1280},  // the benchmark's rows
      // Down onto 1024 by 1.375 ulps: the last sum above it rounds on the finer grid below.
      {1024.f + 20.f / 8192, 5.f, -11.f / 65536, 0, 40, 3},
  };
  auto check = [](const Case& c) {
    std::vector<uint32_t> got(static_cast<size_t>(c.n) + 1, 0xEEEEEEEE);
    SteppedKeys(c.u, c.v, c.du, c.dv, c.n, c.rowLength, got.data());
    float u = c.u, v = c.v;
    for (int32_t k = 0; k < c.n; ++k) {
      const uint32_t want = static_cast<uint32_t>(static_cast<int32_t>(v)) * c.rowLength +
                            static_cast<uint32_t>(static_cast<int32_t>(u));
      ASSERT_EQ(got[k], want) << "u " << c.u << " du " << c.du << " v " << c.v << " dv " << c.dv
                              << " at " << k;
      u += c.du;
      v += c.dv;
    }
    EXPECT_EQ(got[c.n], 0xEEEEEEEE);
  };
  for (const Case& c : cases) check(c);
  uint32_t seed = 5;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * (next() / 16777216.0f); };
  for (int i = 0; i < 3000; ++i) {
    const int32_t n = 1 + static_cast<int32_t>(next() % 2000);
    // Steps of any size from 1e-6 to 4, of either sign, starting where n of them stay >= 0.
    auto step = [&] {
      const float size = std::ldexp(1.0f, static_cast<int>(next() % 22) - 20) * uniform(1, 2);
      return next() % 2 ? size : -size;
    };
    const float du = step(), dv = step();
    const float u = std::max(0.0f, -du * n) + uniform(0, 5000);
    const float v = std::max(0.0f, -dv * n) + uniform(0, 5000);
    check({u, v, du, dv, n, 1 + next() % 5000});
  }
}

// Reading a raster gives the entries that the identity mapped by the same triangle names: long
// spans whose source positions cross binades, rotated, shrunk, enlarged and mirrored, some
// clipped by the destination.
TEST(RasterHelpersTest, MapTriangleReadsWhatItsIdentityMapNames) {
  constexpr int kW = 400, kH = 300;  // the stride equals the width
  struct Case {
    TriangleVertex a, b, c;
  } cases[] = {
      {{0, 0, 20, 10}, {400, 0, 390, 20}, {0, 300, 10, 280}},
      {{400, 0, 390, 20}, {400, 300, 380, 290}, {0, 300, 10, 280}},
      {{-50, 10, 1.5f, 2.25f}, {450, 40, 398.75f, 7}, {30, 350, 3, 297.5f}},
      {{5, 5, 399, 299}, {395, 7, 1, 298}, {200, 290, 200, 1}},
      {{10, 20, 100.3f, 50.7f}, {390, 25, 180.1f, 60.2f}, {15, 280, 110.9f, 140.4f}},
  };
  for (const Case& c : cases) {
    MapFixture f(kW, kH);
    for (size_t i = 0; i < f.src.size(); ++i) f.src[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint32_t> names(f.dst.size(), 0xFFFFFFFF);
    MapRaster n{names.data(), kW, kH, kW};
    MapTriangle(f.d, f.s, c.a, c.b, c.c);
    MapTriangleFromIdentity(n, kW, kH, c.a, c.b, c.c);
    int drawn = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      const uint32_t want = names[i] == 0xFFFFFFFF ? 0xFFFFFFFF : f.src[names[i]];
      ASSERT_EQ(f.dst[i], want) << "pixel " << i << " of the triangle at " << c.a.x << ", "
                                << c.a.y;
      drawn += names[i] != 0xFFFFFFFF;
    }
    EXPECT_GT(drawn, kW * kH / 4);
  }
}

TEST(RasterHelpersTest, MapTriangleIdentityCoversTheSquare) {
  MapFixture f(10, 10);
  // A vertex is destination x, y followed by source x, y. The two triangles share the diagonal
  // from b to c, and a gap along it would leave the unwritten mark.
  TriangleVertex a{0, 0, 0, 0}, b{10, 0, 10, 0}, c{0, 10, 0, 10}, e{10, 10, 10, 10};
  MapTriangle(f.d, f.s, a, b, c);
  MapTriangle(f.d, f.s, b, e, c);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(f.at(x, y), static_cast<uint32_t>(y * 1000 + x));
}

TEST(RasterHelpersTest, MapTriangleShiftsAndClips) {
  MapFixture f(8, 8);
  // Destination shifted by (2, 1) relative to the source; parts lie outside the raster.
  TriangleVertex a{2, 1, 0, 0}, b{12, 1, 10, 0}, c{2, 11, 0, 10};
  MapTriangle(f.d, f.s, a, b, c);
  EXPECT_EQ(f.at(2, 1), 0u);
  // Taking off the shift of (2, 1) leads from (5, 3) to source pixel (3, 2), whose value is 2 *
  // 1000 + 3.
  EXPECT_EQ(f.at(5, 3), 2003u);
  EXPECT_EQ(f.at(1, 1), 0xFFFFFFFFu) << "left of the triangle";
  EXPECT_EQ(f.at(2, 0), 0xFFFFFFFFu) << "above the triangle";
  // Far away or degenerate triangles write nothing and return.
  MapFixture g(8, 8);
  // This triangle encloses the raster, yet with corners so far out it must be given up without a
  // write. The next one has its corners on one line and therefore no area.
  MapTriangle(g.d, g.s, {-1e9f, -1e9f, 0, 0}, {1e9f, -1e9f, 0, 0}, {0, 1e9f, 0, 0});
  MapTriangle(g.d, g.s, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0});
  for (uint32_t v : g.dst) ASSERT_EQ(v, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

TEST(RasterHelpersTest, PackedBlocksRoundTrip) {
  DibPtr dib = CreateDib8(true, 7, 3);
  ASSERT_TRUE(dib);
  // Marks the last pixel of the last stored row, near the end of the block, where a copy that
  // stops early would lose it.
  dib->Row(2)[6] = 99;
  DibPtr copy = Dib::FromPacked(dib->data(), dib->size());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->size(), dib->size());
  EXPECT_EQ(0, std::memcmp(copy->data(), dib->data(), dib->size()));
  // The size must cover the header, the table and each full row with its padding; a single byte
  // less is refused, as is a block shorter than the 40-byte header.
  EXPECT_FALSE(Dib::FromPacked(dib->data(), dib->size() - 1)) << "rows cut short";
  EXPECT_FALSE(Dib::FromPacked(dib->data(), 39)) << "header cut short";
}

TEST(RasterHelpersTest, ExpandForDrawingKeepsColours) {
  // 1 bit: indices become bytes, the table stays.
  DibPtr mono = Dib::Make(10, 2, 1, 2);
  ASSERT_TRUE(mono);
  mono->colorTable()[1] = RgbQuad{0, 0, 200, 0};
  // The highest bit is the leftmost pixel: 0xA0 is 1010 0000, which gives the indices 1, 0, 1, 0.
  mono->Row(0)[0] = 0xA0;  // pixels 0 and 2 set
  DibPtr wide = ExpandForDrawing(*mono);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->bitCount(), 8);
  EXPECT_EQ((std::vector<int>(wide->Row(0), wide->Row(0) + 4)), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(wide->colorTable()[1].red, 200);
  // 16 bits: 5-6-5 bit fields become plain 32-bit colours.
  DibPtr rgb16 = Dib::Make(2, 1, 16, 0, kBiBitfields);
  ASSERT_TRUE(rgb16);
  const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(rgb16->masks(), masks, sizeof masks);
  // The pixel 0xF800 is stored low byte first. Its five red bits are scaled to the full range, so
  // 31 becomes 255, not the 248 that a shift by three would give.
  rgb16->Row(0)[0] = 0x00;
  rgb16->Row(0)[1] = 0xF8;  // pure red
  DibPtr rgb32 = ExpandForDrawing(*rgb16);
  ASSERT_TRUE(rgb32);
  EXPECT_EQ(rgb32->bitCount(), 32);
  // The result has fixed channel positions in the order blue, green, red, so it no longer carries
  // masks.
  EXPECT_EQ(rgb32->masks(), nullptr);
  EXPECT_EQ((std::vector<int>(rgb32->Row(0), rgb32->Row(0) + 4)), (std::vector<int>{0, 0, 255, 0}));
}

}  // namespace
}  // namespace velmo
