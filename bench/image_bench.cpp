// Image decoding and raster helper benchmarks. BMP decoding runs beside stb_image on the same
// bytes: DecodeBmp24 (1920 x 1080, 24 bits) and DecodeBmp8; DecodeRle8 decodes the same 8-bit
// picture stored RLE8, beside stb_image on its uncompressed twin (stb_image reads no RLE).
// LoadGreyImage of a 1920 x 1080 JPEG runs beside the bare libjpeg decode of the file;
// TileRaster and MapTriangle over 1280 x 960 run beside a plain copy and a plain gather.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include "stb_image.h"

#include "displays/context.h"
#include "platform/bmp.h"
#include "raster/image_files.h"
#include "raster/map_triangle.h"
#include "raster/raster_helpers.h"

namespace velmo {
namespace {

// Makes its own test pictures and times decoders and raster helpers on them. Pattern supplies
// pixel values, BmpFile wraps them in headers, and Bmp24, Bmp8, Rle8 and Jpeg each keep one result
// in a static built on the first call and shared by later benchmarks. The BMP wrappers fetch their
// file before entering the timed loop, so building it is not measured; the JPEG pair starts from a
// path, so opening and reading the file count too. The raster pairs allocate and fill their
// buffers up front and reuse them in every iteration.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Stores v in the low-byte-first order of BMP fields; f must already reach at + 4. For example
// 1078 becomes 36 04 00 00 in hex.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP file: headers, table and the given pixel bytes.
std::vector<uint8_t> BmpFile(int bits, uint32_t compression, const std::vector<uint8_t>& pixels) {
  // The table has 256 entries of 4 bytes, so 8-bit pixels begin at 54 + 1024 = 1078 and 24-bit
  // ones at 54.
  int tableBytes = bits == 8 ? 1024 : 0;
  std::vector<uint8_t> f(54 + tableBytes);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 10, 54 + tableBytes);
  Put32(f, 14, 40);
  Put32(f, 18, kWidth);
  // A positive height means the rows are stored bottom-up, so row 0 of the generated pixels is the
  // bottom line of the picture.
  Put32(f, 22, kHeight);
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  Put32(f, 30, compression);
  Put32(f, 34, static_cast<uint32_t>(pixels.size()));
  for (int i = 0; i < tableBytes / 4; ++i) {
    f[54 + 4 * i] = static_cast<uint8_t>(i);
    f[55 + 4 * i] = static_cast<uint8_t>(255 - i);
    f[56 + 4 * i] = static_cast<uint8_t>(i * 7);
  }
  f.insert(f.end(), pixels.begin(), pixels.end());
  Put32(f, 2, static_cast<uint32_t>(f.size()));
  return f;
}

// Picture value at (x, y): bands and discs, so that RLE finds runs and literal stretches.
uint8_t Pattern(int x, int y) {
  // The offset from the centre of a 240 x 240 cell. Within 80 pixels of it the value climbs by 3
  // per column, modulo 256, so no two neighbours in a row match there; at (120, 120) it is (360 +
  // 120) & 255 = 224.
  int dx = x % 240 - 120, dy = y % 240 - 120;
  if (dx * dx + dy * dy < 80 * 80) return static_cast<uint8_t>((x * 3 + y) & 255);
  // Outside the discs the value depends on y alone, which gives long runs; in the last band 67 x 9
  // = 603 is cut to 91.
  return static_cast<uint8_t>((y / 16) * 9);
}

const std::vector<uint8_t>& Bmp24() {
  static const std::vector<uint8_t> file = [] {
    int stride = static_cast<int>(DibRowBytes(kWidth, 24));
    std::vector<uint8_t> px(static_cast<size_t>(stride) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &px[static_cast<size_t>(y) * stride + 3 * x];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = Pattern(x, y);
      }
    return BmpFile(24, kBiRgb, px);
  }();
  return file;
}

const std::vector<uint8_t>& Bmp8() {
  static const std::vector<uint8_t> file = [] {
    // No padding is needed because 1920 is a multiple of 4, as BMP rows must be; another width
    // could need a padded row here.
    std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) px[static_cast<size_t>(y) * kWidth + x] = Pattern(x, y);
    return BmpFile(8, kBiRgb, px);
  }();
  return file;
}

// RLE8: runs of 3 or more equal pixels encoded, other stretches as absolute runs.
const std::vector<uint8_t>& Rle8() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> s;
    for (int y = 0; y < kHeight; ++y) {
      int x = 0;
      while (x < kWidth) {
        // A run is capped at 255, the largest count one byte holds: a row of one value becomes
        // seven runs of 255 and one of 135, 16 bytes in all.
        int run = 1;
        while (x + run < kWidth && run < 255 && Pattern(x + run, y) == Pattern(x, y)) ++run;
        if (run >= 3) {
          s.push_back(static_cast<uint8_t>(run));
          s.push_back(Pattern(x, y));
          x += run;
          continue;
        }
        // The stretch ends where three equal pixels begin, at the row's end or at 255. Since no
        // three equal pixels start at x itself here, lit is at least 1 and the outer loop always
        // moves on.
        int lit = 0;
        while (x + lit < kWidth && lit < 255 &&
               !(x + lit + 2 < kWidth && Pattern(x + lit, y) == Pattern(x + lit + 1, y) &&
                 Pattern(x + lit, y) == Pattern(x + lit + 2, y)))
          ++lit;
        // After a zero byte the values 0, 1 and 2 are escape codes in RLE8, so an absolute run
        // needs at least 3 pixels; shorter stretches go out as runs of one pixel.
        if (lit < 3) {
          for (int k = 0; k < lit; ++k) {
            s.push_back(1);
            s.push_back(Pattern(x + k, y));
          }
        } else {
          s.push_back(0);
          s.push_back(static_cast<uint8_t>(lit));
          for (int k = 0; k < lit; ++k) s.push_back(Pattern(x + k, y));
          // Absolute runs fill whole 16-bit words: five pixels take 2 + 5 bytes and one of
          // padding.
          if (lit & 1) s.push_back(0);
        }
        x += lit;
      }
      // 0, 0 ends the row, and 0, 1 after the last row ends the bitmap.
      s.push_back(0);
      s.push_back(0);
    }
    s.push_back(0);
    s.push_back(1);
    return BmpFile(8, kBiRle8, s);
  }();
  return file;
}

void DecodeVelmo(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    DibPtr dib = ReadBmpMemory(file.data(), file.size());
    if (!dib) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(dib);
  }
  // The rate counts encoded bytes, so the two DecodeRle8 rows, fed files of different sizes,
  // compare by time and not by bytes per second.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void DecodeStb(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    int w, h, n;
    // Zero requested channels keeps the picture's own count; an 8-bit file comes back expanded
    // through its table to colours, not as indices.
    stbi_uc* pixels =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
    if (!pixels) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void DecodeBmp24Velmo(benchmark::State& s) {
  DecodeVelmo(s, Bmp24());
}
void DecodeBmp24Stb(benchmark::State& s) {
  DecodeStb(s, Bmp24());
}
void DecodeBmp8Velmo(benchmark::State& s) {
  DecodeVelmo(s, Bmp8());
}
void DecodeBmp8Stb(benchmark::State& s) {
  DecodeStb(s, Bmp8());
}
void DecodeRle8Velmo(benchmark::State& s) {
  DecodeVelmo(s, Rle8());
}
void DecodeRle8Stb(benchmark::State& s) {
  DecodeStb(s, Bmp8());
}
BENCHMARK(DecodeBmp24Velmo)->Name("DecodeBmp24/velmo")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeBmp24Stb)->Name("DecodeBmp24/stb")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeBmp8Velmo)->Name("DecodeBmp8/velmo")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeBmp8Stb)->Name("DecodeBmp8/stb")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeRle8Velmo)->Name("DecodeRle8/velmo")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeRle8Stb)->Name("DecodeRle8/stb")->Unit(benchmark::kMicrosecond);

// A 1920 x 1080 JPEG in a temporary file (removed at exit).
struct JpegFile {
  std::string path;
  JpegFile() {
    path = (std::filesystem::temp_directory_path() /
            ("velmo-bench-" + std::to_string(getpid()) + ".jpg"))
               .string();
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
        p[0] = Pattern(x, y);
        p[1] = static_cast<uint8_t>(x / 8);
        p[2] = static_cast<uint8_t>(y / 5);
      }
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    // The standard handler ends the program on a fatal error, so the calls below have no status to
    // test.
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above and overwrite the quality, so the
    // quality must come after them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = &rgb[static_cast<size_t>(c.next_scanline) * kWidth * 3];
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::fclose(f);
    jpeg_destroy_compress(&c);
  }
  ~JpegFile() { std::remove(path.c_str()); }
};

const JpegFile& Jpeg() {
  static JpegFile file;
  return file;
}

void LoadGreyImageVelmo(benchmark::State& state) {
  Context ctx;
  for (auto _ : state) {
    DibPtr grey = LoadGreyImage(ctx, Jpeg().path.c_str(), false);
    if (!grey || grey->width() != kWidth) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(grey);
  }
}

// The bare decode: the file read and decoded to RGB rows, nothing else.
void LoadGreyImageLibjpeg(benchmark::State& state) {
  // One buffer serves all iterations; its size assumes three components per pixel, as the file was
  // written from RGB.
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    FILE* f = std::fopen(Jpeg().path.c_str(), "rb");
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = &rgb[static_cast<size_t>(d.output_scanline) * kWidth * 3];
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(LoadGreyImageVelmo)->Name("LoadGreyImageJpeg/velmo")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGreyImageLibjpeg)->Name("LoadGreyImageJpeg/libjpeg")->Unit(benchmark::kMillisecond);

constexpr int kRasterWidth = 1280;
constexpr int kRasterHeight = 960;

// 4 x 4 tiles of type 0 (every odd tile mirrored) over an 8-bit raster.
void TileRasterVelmo(benchmark::State& state) {
  DibPtr r = CreatePlaneDib(kRasterWidth, kRasterHeight);
  // Only the first 320 x 240 tile is filled; TileRaster makes the others from it.
  for (int y = 0; y < kRasterHeight / 4; ++y)
    for (int x = 0; x < kRasterWidth / 4; ++x) r->Row(y)[x] = Pattern(x, y);
  for (auto _ : state) {
    TileRaster(*r, 4, 4, kRasterWidth / 4, kRasterHeight / 4, 0);
    benchmark::DoNotOptimize(r->bits());
  }
}

// The bandwidth floor: copying the raster once.
void TileRasterMemcpy(benchmark::State& state) {
  std::vector<uint8_t> a(kRasterWidth * kRasterHeight, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(TileRasterVelmo)->Name("TileRaster/velmo")->Unit(benchmark::kMicrosecond);
BENCHMARK(TileRasterMemcpy)->Name("TileRaster/memcpy")->Unit(benchmark::kMicrosecond);

// Two triangles covering the raster, mapping it onto itself rotated by a little and scaled.
void MapTriangleVelmo(benchmark::State& state) {
  int stride = MapRasterStride(kRasterWidth);
  std::vector<uint32_t> src(static_cast<size_t>(stride) * kRasterHeight), dst(src.size());
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i);
  MapRaster s{src.data(), kRasterWidth, kRasterHeight, stride};
  MapRaster d{dst.data(), kRasterWidth, kRasterHeight, stride};
  float w = kRasterWidth, h = kRasterHeight;
  // Each vertex pairs a corner of the raster with a point 10 to 20 pixels inside it: b pairs
  // (1280, 0) with (1270, 20). The triangles a b c and b e c share the edge from b to c and
  // together fill the rectangle.
  TriangleVertex a{0, 0, 20, 10}, b{w, 0, w - 10, 20}, c{0, h, 10, h - 20}, e{w, h, w - 20, h - 10};
  for (auto _ : state) {
    MapTriangle(d, s, a, b, c);
    MapTriangle(d, s, b, e, c);
    benchmark::DoNotOptimize(dst.data());
  }
}

// The positions alone: the same triangles from the identity raster, whose entries are the
// source positions MapTriangle reads.
void MapTriangleIdentity(benchmark::State& state) {
  int stride = MapRasterStride(kRasterWidth);
  std::vector<uint32_t> dst(static_cast<size_t>(stride) * kRasterHeight);
  MapRaster d{dst.data(), kRasterWidth, kRasterHeight, stride};
  float w = kRasterWidth, h = kRasterHeight;
  TriangleVertex a{0, 0, 20, 10}, b{w, 0, w - 10, 20}, c{0, h, 10, h - 20}, e{w, h, w - 20, h - 10};
  for (auto _ : state) {
    MapTriangleFromIdentity(d, stride, kRasterHeight, a, b, c);
    MapTriangleFromIdentity(d, stride, kRasterHeight, b, e, c);
    benchmark::DoNotOptimize(dst.data());
  }
}

// The floor of the same work: a gather through a precomputed (here sequential) index map.
void MapTriangleGather(benchmark::State& state) {
  size_t n = static_cast<size_t>(kRasterWidth) * kRasterHeight;
  std::vector<uint32_t> src(n), dst(n), map(n);
  for (size_t i = 0; i < n; ++i) {
    src[i] = static_cast<uint32_t>(i);
    map[i] = static_cast<uint32_t>(i);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[map[i]];
    benchmark::DoNotOptimize(dst.data());
  }
}
// The same gather through the map these two triangles make (the identity mapped by them): the
// floor of the reads in the order MapTriangle itself must make them, across source rows.
void MapTriangleGatherOwnMap(benchmark::State& state) {
  int stride = MapRasterStride(kRasterWidth);
  std::vector<uint32_t> src(static_cast<size_t>(stride) * kRasterHeight), dst(src.size()),
      map(src.size());
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i);
  MapRaster m{map.data(), kRasterWidth, kRasterHeight, stride};
  float w = kRasterWidth, h = kRasterHeight;
  TriangleVertex a{0, 0, 20, 10}, b{w, 0, w - 10, 20}, c{0, h, 10, h - 20}, e{w, h, w - 20, h - 10};
  MapTriangleFromIdentity(m, stride, kRasterHeight, a, b, c);
  MapTriangleFromIdentity(m, stride, kRasterHeight, b, e, c);
  const size_t n = map.size();
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[map[i]];
    benchmark::DoNotOptimize(dst.data());
  }
}
// The same gather in the order MapTriangle makes it: triangle by triangle, span by span.
void MapTriangleGatherOwnMapBySpans(benchmark::State& state) {
  int stride = MapRasterStride(kRasterWidth);
  std::vector<uint32_t> src(static_cast<size_t>(stride) * kRasterHeight), dst(src.size()),
      map(src.size(), 0xFFFFFFFF);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i);
  MapRaster m{map.data(), kRasterWidth, kRasterHeight, stride};
  float w = kRasterWidth, h = kRasterHeight;
  TriangleVertex a{0, 0, 20, 10}, b{w, 0, w - 10, 20}, c{0, h, 10, h - 20}, e{w, h, w - 20, h - 10};
  MapTriangleFromIdentity(m, stride, kRasterHeight, a, b, c);
  // The first triangle's span of each row ends where its entries end; the second's fills the
  // rest of the row.
  std::vector<int> split(kRasterHeight);
  for (int y = 0; y < kRasterHeight; ++y) {
    int x = 0;
    while (x < kRasterWidth && map[static_cast<size_t>(y) * stride + x] != 0xFFFFFFFF) ++x;
    split[y] = x;
  }
  MapTriangleFromIdentity(m, stride, kRasterHeight, b, e, c);
  for (auto _ : state) {
    for (int part = 0; part < 2; ++part)
      for (int y = 0; y < kRasterHeight; ++y) {
        const uint32_t* row = map.data() + static_cast<size_t>(y) * stride;
        uint32_t* out = dst.data() + static_cast<size_t>(y) * stride;
        const int x0 = part == 0 ? 0 : split[y], x1 = part == 0 ? split[y] : kRasterWidth;
        for (int x = x0; x < x1; ++x) out[x] = src[row[x]];
      }
    benchmark::DoNotOptimize(dst.data());
  }
}

// Storing the output once, nothing read: the floor of writing any map of this size.
void MapTriangleStore(benchmark::State& state) {
  std::vector<uint32_t> dst(static_cast<size_t>(MapRasterStride(kRasterWidth)) * kRasterHeight);
  for (auto _ : state) {
    for (size_t i = 0; i < dst.size(); ++i) dst[i] = static_cast<uint32_t>(i);
    benchmark::DoNotOptimize(dst.data());
  }
}

BENCHMARK(MapTriangleVelmo)->Name("MapTriangle/velmo")->Unit(benchmark::kMicrosecond);
BENCHMARK(MapTriangleIdentity)->Name("MapTriangle/identity")->Unit(benchmark::kMicrosecond);
BENCHMARK(MapTriangleGather)->Name("MapTriangle/gather")->Unit(benchmark::kMicrosecond);
BENCHMARK(MapTriangleGatherOwnMap)->Name("MapTriangle/gatherownmap")->Unit(benchmark::kMicrosecond);
BENCHMARK(MapTriangleGatherOwnMapBySpans)
    ->Name("MapTriangle/gatherownmapbyspans")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MapTriangleStore)->Name("MapTriangle/store")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
