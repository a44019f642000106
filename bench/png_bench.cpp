// Writing a busy 1920 x 1080 true-colour frame as a PNG file: our encoder at the writers'
// default level on all cores (as velmo render runs it) and on one, at levels 0 and 6, beside
// libpng at the same settings (Sub filter, runs only, at level 1) and beside the floors: the
// frame's bytes written raw to a file and copied in memory, and zlib's runs-only pass on one
// thread over the filtered rows the default level compresses.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/band_pool.h"
#include "platform/frame_writers.h"
#include "platform/png_filters.h"

namespace velmo {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Smooth colour fields with noise, like a Stain or Pattern frame.
gfx::Bitmap BusyFrame() {
  gfx::Bitmap frame(kWidth, kHeight, 32);
  std::mt19937 random(7);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = frame.surface().Row(y);
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t noise = random() & 15u;
      row[4 * x] = static_cast<uint8_t>((x / 7 + noise) & 0xFF);
      row[4 * x + 1] = static_cast<uint8_t>((y / 5 + x / 11) & 0xFF);
      row[4 * x + 2] = static_cast<uint8_t>(((x ^ y) / 9 + noise) & 0xFF);
    }
  }
  return frame;
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

int32_t Cores() {
  return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

// The encoder on `threads` threads of a pool made once, as the render makes it.
void Encoder(benchmark::State& state, int level, int32_t threads) {
  const gfx::Bitmap frame = BusyFrame();
  BandPool pool;
  pool.SetThreads(threads);
  PngThreads on{threads, [&pool](int32_t count, const std::function<void(int32_t)>& job) {
                  pool.Run(
                      count,
                      [&job](int32_t first, int32_t last) {
                        for (int32_t i = first; i < last; ++i) job(i);
                      },
                      1);
                }};
  const std::string path = TempPath("velmo_png_bench.png");
  auto writer =
      MakeFrameWriter(FrameFormat::kPng, path, 40, level, threads > 1 ? on : PngThreads{});
  std::string error;
  for (auto _ : state) {
    writer->AddFrame(frame.surface(), nullptr, &error);
    writer->Finish(&error);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::remove(path.c_str());
}

void PngDefault(benchmark::State& state) {
  Encoder(state, kDefaultPngLevel, Cores());
}
void PngDefaultOneCore(benchmark::State& state) {
  Encoder(state, kDefaultPngLevel, 1);
}
void PngLevel6(benchmark::State& state) {
  Encoder(state, 6, Cores());
}
void PngLevel0(benchmark::State& state) {
  Encoder(state, 0, Cores());
}

void PngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// libpng writing the same file as the encoder's default level: Sub filter, runs only.
bool LibPngWrite(FILE* file, const gfx::Surface& frame, std::vector<png_bytep>& rows, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, level == 0 ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  if (level == 1) png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void LibPng(benchmark::State& state, int level) {
  const gfx::Bitmap frame = BusyFrame();
  std::vector<png_bytep> rows(kHeight);
  for (int32_t y = 0; y < kHeight; ++y) rows[y] = frame.surface().Row(y);
  const std::string path = TempPath("velmo_png_bench_lib.png");
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) break;
    LibPngWrite(f, frame.surface(), rows, level);
    std::fclose(f);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::remove(path.c_str());
}
void LibPngDefault(benchmark::State& state) {
  LibPng(state, kDefaultPngLevel);
}
void LibPngLevel0(benchmark::State& state) {
  LibPng(state, 0);
}

// The packed RGB bytes of the frame, as the file holds them unfiltered.
std::vector<uint8_t> PackedRows(const gfx::Bitmap& frame) {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] = frame.surface().Row(y)[4 * x + 2 - c];
  return rgb;
}

// Floor: the frame's RGB bytes written to a file as they are.
void RawWrite(benchmark::State& state) {
  const std::vector<uint8_t> rgb = PackedRows(BusyFrame());
  const std::string path = TempPath("velmo_png_bench.raw");
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) break;
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
  }
  std::remove(path.c_str());
}

// Floor of touching the bytes: the packed rows copied once in memory.
void Memcpy(benchmark::State& state) {
  const std::vector<uint8_t> rgb = PackedRows(BusyFrame());
  std::vector<uint8_t> copy(rgb.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), rgb.data(), rgb.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

// The rows as the default level hands them to zlib: each Sub-filtered behind its filter byte.
std::vector<uint8_t> SubFilteredRows(const gfx::Bitmap& frame) {
  const size_t rowBytes = 1 + size_t{kWidth} * 3;
  std::vector<uint8_t> rows(rowBytes * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    SubRgbRow(frame.surface().Row(y), kWidth, rows.data() + y * rowBytes);
  return rows;
}

// Floor of one thread's compression: zlib's runs-only pass over the filtered rows the default
// level compresses, in memory, as one stream.
void ZlibRunsOnly(benchmark::State& state) {
  std::vector<uint8_t> rows = SubFilteredRows(BusyFrame());
  std::vector<uint8_t> out(compressBound(rows.size()));
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE);
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    state.counters["bytes"] = static_cast<double>(z.total_out);
    deflateEnd(&z);
  }
}

BENCHMARK(PngDefault)->Name("Png1080/velmo")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngDefaultOneCore)->Name("Png1080/velmo1thread")->Unit(benchmark::kMillisecond);
BENCHMARK(LibPngDefault)->Name("Png1080/libpng")->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibRunsOnly)->Name("Png1080/zlibRunsOnly")->Unit(benchmark::kMillisecond);
BENCHMARK(PngLevel0)->Name("Png1080/velmoLevel0")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibPngLevel0)->Name("Png1080/libpngLevel0")->Unit(benchmark::kMillisecond);
BENCHMARK(RawWrite)->Name("Png1080/rawfile")->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Name("Png1080/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(PngLevel6)->Name("Png1080/velmoLevel6")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
