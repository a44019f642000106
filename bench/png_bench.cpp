// Writing a busy 1920 x 1080 true-colour frame as a PNG at the writers' default level, at level
// 6 and stored (level 0, what libpng costs without deflate), beside the floor of writing the
// same bytes unpacked to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/frame_writers.h"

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

void WritePng(benchmark::State& state, int level) {
  const gfx::Bitmap frame = BusyFrame();
  const std::string path = TempPath("velmo_png_bench.png");
  std::string error;
  for (auto _ : state) WritePngFrame(path, frame.surface(), nullptr, &error, level);
  std::remove(path.c_str());
}

void PngDefault(benchmark::State& state) {
  WritePng(state, kDefaultPngLevel);
}
void PngLevel6(benchmark::State& state) {
  WritePng(state, 6);
}

void PngLevel0(benchmark::State& state) {
  WritePng(state, 0);
}

void RawWrite(benchmark::State& state) {
  const gfx::Bitmap frame = BusyFrame();
  const std::string path = TempPath("velmo_png_bench.raw");
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) break;
    std::fwrite(frame.surface().pixels, 1, static_cast<size_t>(kWidth) * kHeight * 3, f);
    std::fclose(f);
  }
  std::remove(path.c_str());
}

BENCHMARK(PngDefault)->Name("Png1080/velmo")->Unit(benchmark::kMillisecond);
BENCHMARK(PngLevel6)->Name("Png1080/level6")->Unit(benchmark::kMillisecond);
BENCHMARK(PngLevel0)->Name("Png1080/level0")->Unit(benchmark::kMillisecond);
BENCHMARK(RawWrite)->Name("Png1080/rawfile")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
