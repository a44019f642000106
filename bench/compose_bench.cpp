// Plane composition and presentation at 1920 x 1080 beside the bandwidth floor (memcpy of
// the 32-bit output frame) and pixman showing an 8-bit indexed image as x8r8g8b8.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/surface.h"
#include "raster/compose.h"
#include "raster/palette.h"

namespace velmo {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Three planes of index noise with smooth runs, and three palettes.
struct Scene {
  gfx::Bitmap planes[3];
  PlanePalette palettes[3];
  gfx::Bitmap out{kWidth, kHeight, 32, false};
  Scene() {
    uint32_t seed = 12345;
    for (int p = 0; p < 3; ++p) {
      planes[p] = gfx::Bitmap(kWidth, kHeight, 8);
      uint8_t* px = planes[p].data();
      for (size_t i = 0; i < planes[p].size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        px[i] = static_cast<uint8_t>((i / 7 + (seed >> 28)) % kPaletteEntries);
      }
      for (int i = 0; i < kPaletteEntries; ++i)
        palettes[p][i] = {uint8_t(i * (p + 1)), uint8_t(255 - i), uint8_t(i * 3 + p), 1};
    }
  }
};

Scene& TheScene() {
  static Scene scene;  // benchmark fixture, built once per program
  return scene;
}

void Compose(benchmark::State& state, int count, ComposeMode mode) {
  Scene& s = TheScene();
  const gfx::Surface* planes[3] = {&s.planes[0].surface(), &s.planes[1].surface(),
                                   &s.planes[2].surface()};
  const PlanePalette* palettes[3] = {&s.palettes[0], &s.palettes[1], &s.palettes[2]};
  for (auto _ : state) {
    ComposePlanes(planes, palettes, count, mode, s.out.surface());
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void FrameMemcpy(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<uint8_t> source(s.out.size(), 1);
  for (auto _ : state) {
    std::memcpy(s.out.data(), source.data(), source.size());
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void Present8(benchmark::State& state) {
  Scene& s = TheScene();
  uint32_t lookup[256];
  BuildPresentationLookup(s.palettes[0], lookup);
  for (auto _ : state) {
    PresentPlane(s.planes[0].surface(), lookup, s.out.surface());
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void Present8Pixman(benchmark::State& state) {
  Scene& s = TheScene();
  auto indexed = std::make_unique<pixman_indexed_t>();
  indexed->color = 1;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry e = i < kPaletteEntries ? s.palettes[0][i] : PaletteEntry{};
    indexed->rgba[i] = 0xFF000000u | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
  }
  gfx::Surface& plane = s.planes[0].surface();
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_c8, kWidth, kHeight, reinterpret_cast<uint32_t*>(plane.pixels), plane.stride);
  pixman_image_set_indexed(src, indexed.get());
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                               reinterpret_cast<uint32_t*>(s.out.data()), s.out.surface().stride);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(dst);
  pixman_image_unref(src);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

BENCHMARK_CAPTURE(Compose, Compose2, 2, ComposeMode::kAverage)
    ->Name("Compose2/velmo")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compose, Compose2Alpha, 2, ComposeMode::kMultiply)
    ->Name("Compose2Alpha/velmo")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameMemcpy)->Name("Compose2/memcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compose, Compose3, 3, ComposeMode::kAverage)
    ->Name("Compose3/velmo")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compose, Compose3Alpha, 3, ComposeMode::kMask)
    ->Name("Compose3Alpha/velmo")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameMemcpy)->Name("Compose3/memcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK(Present8)->Name("Present8/velmo")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameMemcpy)->Name("Present8/memcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK(Present8Pixman)->Name("Present8/pixman")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
