// The frame PNG encoder against three readers on a table of frames: the image decoder of the
// raster layer, libpng's row reader, and a strict walk of the chunks whose IDAT data must
// inflate as one zlib stream that ends exactly at its end. The bytes must be the same on any
// number of threads, and higher levels must make smaller files.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/band_pool.h"
#include "platform/frame_writers.h"
#include "platform/png_encoder.h"
#include "raster/image_decoders.h"
#include "support/test_env.h"

namespace velmo {
namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Flat runs, a smooth field and noise, in bands across the frame, the same on every run.
gfx::Bitmap Picture(int32_t w, int32_t h, int32_t bits) {
  gfx::Bitmap b(w, h, bits);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = b.surface().Row(y);
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint8_t noise = static_cast<uint8_t>(seed >> 24);
      const int32_t band = (x / 13 + y / 7) % 3;
      const uint8_t v = band == 0 ? 40 : band == 1 ? static_cast<uint8_t>(x + 2 * y) : noise;
      if (bits == 8) {
        row[x] = v;
      } else {
        row[4 * x] = v;
        row[4 * x + 1] = static_cast<uint8_t>(v ^ (y & 0x3F));
        row[4 * x + 2] = static_cast<uint8_t>(255 - v);
        row[4 * x + 3] = noise;  // the unused byte never reaches the file
      }
    }
  }
  return b;
}

std::vector<OutputColour> Palette() {
  std::vector<OutputColour> p(kOutputPaletteSize);
  for (int i = 0; i < kOutputPaletteSize; ++i)
    p[i] = OutputColour{static_cast<uint8_t>(i), static_cast<uint8_t>(3 * i),
                        static_cast<uint8_t>(255 - i)};
  return p;
}

Rgb Expected(const gfx::Surface& s, const std::vector<OutputColour>& palette, int32_t x,
             int32_t y) {
  const uint8_t* p = s.Row(y);
  if (s.bitsPerPixel == 8) {
    const OutputColour& c = palette[p[x]];
    return Rgb{c.red, c.green, c.blue};
  }
  return Rgb{p[4 * x + 2], p[4 * x + 1], p[4 * x]};
}

// A pixel of a decoded DIB (8-bit through its table, or 24/32-bit B, G, R), row 0 the top.
Rgb DibPixel(const Dib& dib, int32_t x, int32_t y) {
  const int32_t rows = std::abs(dib.header().height);
  const uint8_t* row = dib.Row(dib.topDown() ? y : rows - 1 - y);
  if (dib.bitCount() == 8) {
    const RgbQuad& q = dib.colorTable()[row[x]];
    return Rgb{q.red, q.green, q.blue};
  }
  const uint8_t* p = row + x * (dib.bitCount() / 8);
  return Rgb{p[2], p[1], p[0]};
}

// What libpng's row reader makes of a file: palette indices or RGB triples, and the palette.
struct LibPngPicture {
  uint32_t width = 0, height = 0;
  int colourType = -1;
  std::vector<uint8_t> pixels;
  std::vector<Rgb> palette;
};

struct MemoryReader {
  const std::vector<uint8_t>* file;
  size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->at + n > reader->file->size()) png_error(png, "read past the end");
  std::memcpy(out, reader->file->data() + reader->at, n);
  reader->at += n;
}

// libpng checks every CRC and the stream's Adler-32 as it reads.
bool LibPngRead(const std::vector<uint8_t>& file, LibPngPicture* out) {
  MemoryReader reader{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->colourType = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0)
    for (int i = 0; i < count; ++i)
      out->palette.push_back(Rgb{colours[i].red, colours[i].green, colours[i].blue});
  const size_t rowBytes = png_get_rowbytes(png, info);
  out->pixels.resize(rowBytes * out->height);
  for (uint32_t y = 0; y < out->height; ++y)
    png_read_row(png, out->pixels.data() + y * rowBytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Walks the chunks (each CRC checked, IEND last and nothing after it) and inflates the IDAT
// data as one zlib stream that must end exactly at its end; the filtered rows, or nothing.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& file) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return {};
  std::vector<uint8_t> idat;
  size_t at = 8;
  bool ended = false;
  while (!ended) {
    if (at + 12 > file.size()) return {};
    const uint32_t n = Big32(&file[at]);
    if (at + 12 + n > file.size()) return {};
    const uint8_t* type = &file[at + 4];
    if (crc32(0, type, 4 + n) != Big32(type + 4 + n)) return {};
    if (std::memcmp(type, "IDAT", 4) == 0) idat.insert(idat.end(), type + 4, type + 4 + n);
    ended = std::memcmp(type, "IEND", 4) == 0;
    at += 12 + n;
  }
  if (at != file.size()) return {};
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::vector<uint8_t> rows, out(1 << 16);
  z.next_in = idat.data();
  z.avail_in = static_cast<uInt>(idat.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    rows.insert(rows.end(), out.begin(), out.end() - z.avail_out);
  }
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? rows : std::vector<uint8_t>{};
}

// The encoder on `threads` threads of a pool, as the render runs it.
std::vector<uint8_t> Encode(const gfx::Surface& frame, const OutputColour* palette, int level,
                            int32_t threads) {
  BandPool pool;
  pool.SetThreads(threads);
  PngEncoder encoder(
      PngThreads{threads, [&pool](int32_t count, const std::function<void(int32_t)>& job) {
                   pool.Run(
                       count,
                       [&job](int32_t first, int32_t last) {
                         for (int32_t i = first; i < last; ++i) job(i);
                       },
                       1);
                 }});
  std::vector<uint8_t> out;
  if (encoder.Encode(frame, palette, level)) encoder.AppendTo(&out);
  return out;
}

struct Case {
  int32_t width, height, bits, level, threads;
};

class PngEncoderCase : public testing::TestWithParam<Case> {};

TEST_P(PngEncoderCase, EveryReaderDecodesThePixelsAndThreadsChangeNoByte) {
  const Case c = GetParam();
  const gfx::Bitmap picture = Picture(c.width, c.height, c.bits);
  const gfx::Surface& frame = picture.surface();
  const std::vector<OutputColour> palette = Palette();
  const std::vector<uint8_t> file = EncodePng(frame, palette.data(), c.level);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(Encode(frame, palette.data(), c.level, c.threads), file);

  const int32_t channels = c.bits == 8 ? 1 : 3;
  EXPECT_EQ(Inflate(file).size(), size_t{1} * c.height * (1 + size_t{1} * c.width * channels));

  std::string error;
  DibPtr dib = DecodePng(file.data(), file.size(), &error);
  ASSERT_TRUE(dib) << error;
  ASSERT_EQ(dib->width(), c.width);
  ASSERT_EQ(std::abs(dib->header().height), c.height);

  LibPngPicture lib;
  ASSERT_TRUE(LibPngRead(file, &lib));
  ASSERT_EQ(lib.width, static_cast<uint32_t>(c.width));
  ASSERT_EQ(lib.height, static_cast<uint32_t>(c.height));
  EXPECT_EQ(lib.colourType, c.bits == 8 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB);

  int64_t wrong = 0;
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x) {
      const Rgb want = Expected(frame, palette, x, y);
      const size_t i = static_cast<size_t>(y) * c.width + x;
      const Rgb libpng = c.bits == 8
                             ? lib.palette.at(lib.pixels[i])
                             : Rgb{lib.pixels[3 * i], lib.pixels[3 * i + 1], lib.pixels[3 * i + 2]};
      wrong += !(DibPixel(*dib, x, y) == want) + !(libpng == want);
    }
  EXPECT_EQ(wrong, 0);
}

// Single pixels, odd widths, rows longer than a chunk, several chunks, every level's kind
// (stored, runs only, the string search with dictionaries).
INSTANTIATE_TEST_SUITE_P(Frames, PngEncoderCase,
                         testing::Values(Case{1, 1, 8, 1, 2}, Case{1, 1, 32, 0, 2},
                                         Case{1, 1, 32, 9, 2}, Case{3, 5, 32, 1, 3},
                                         Case{1001, 200, 32, 6, 4}, Case{1001, 200, 32, 1, 4},
                                         Case{1001, 200, 32, 0, 4}, Case{257, 600, 8, 9, 5},
                                         Case{4097, 40, 8, 2, 3}, Case{4097, 40, 8, 0, 3},
                                         Case{16001, 3, 32, 6, 2}, Case{640, 480, 32, 1, 7},
                                         Case{639, 481, 8, 1, 7}));

// Stored rows are the largest file, runs only smaller, the hardest search smaller again
// (zlib's levels between are not ordered by size on every picture).
TEST(PngEncoder, HigherLevelsMakeSmallerFiles) {
  const gfx::Bitmap picture = Picture(800, 300, 32);
  const size_t stored = EncodePng(picture.surface(), nullptr, 0).size();
  const size_t runs = EncodePng(picture.surface(), nullptr, 1).size();
  const size_t best = EncodePng(picture.surface(), nullptr, 9).size();
  EXPECT_GT(stored, 800u * 300 * 3);
  EXPECT_LT(runs, stored);
  EXPECT_LT(best, runs);
}

// Above level 1 each true-colour row takes the filter that suits it, so a picture of flat,
// smooth and noisy bands uses every filter that predicts (which the readers above must then
// undo); level 1 filters every row by its left neighbour.
TEST(PngEncoder, HigherLevelsChooseAFilterForEveryRow) {
  const gfx::Bitmap picture = Picture(600, 400, 32);
  for (int level : {1, 2, 9}) {
    const std::vector<uint8_t> rows = Inflate(EncodePng(picture.surface(), nullptr, level));
    ASSERT_EQ(rows.size(), 400u * (1 + 600 * 3));
    std::set<int> filters;
    for (size_t at = 0; at < rows.size(); at += 1 + 600 * 3) filters.insert(rows[at]);
    if (level == 1)
      EXPECT_EQ(filters, std::set<int>{1});
    else
      for (int f : {1, 2, 3, 4})
        EXPECT_EQ(filters.count(f), 1u) << "level " << level << " filter " << f;
  }
}

// A refused frame leaves no file behind, not even the one encoded before it.
TEST(PngEncoder, RefusesFramesItCannotHold) {
  PngEncoder encoder;
  const gfx::Bitmap good = Picture(5, 5, 32), rgb24(4, 4, 24);
  for (const gfx::Surface& bad : {rgb24.surface(), gfx::Surface{}}) {
    ASSERT_TRUE(encoder.Encode(good.surface(), nullptr, 1));
    EXPECT_FALSE(encoder.Encode(bad, nullptr, 1));
    EXPECT_EQ(encoder.Size(), 0u);
    std::vector<uint8_t> file;
    encoder.AppendTo(&file);
    EXPECT_TRUE(file.empty());
    EXPECT_TRUE(EncodePng(bad, nullptr, 1).empty());
  }
}

// The writer reuses its encoder from frame to frame: a small frame after a large one leaves
// nothing of the large one in the file.
TEST(PngEncoder, ASmallFrameAfterALargeOneIsWholeAndAlone) {
  PngEncoder encoder;
  const gfx::Bitmap large = Picture(900, 400, 32), small = Picture(9, 4, 32);
  ASSERT_TRUE(encoder.Encode(large.surface(), nullptr, 6));
  ASSERT_TRUE(encoder.Encode(small.surface(), nullptr, 6));
  std::vector<uint8_t> file;
  encoder.AppendTo(&file);
  EXPECT_EQ(file.size(), encoder.Size());
  EXPECT_EQ(file, EncodePng(small.surface(), nullptr, 6));
}

}  // namespace
}  // namespace velmo
