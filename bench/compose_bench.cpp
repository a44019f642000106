// Plane composition and presentation at 1920 x 1080 beside the bandwidth floor (memcpy of
// the 32-bit or 24-bit output frame) and pixman showing an 8-bit indexed image as x8r8g8b8.
// The velmo rows run the kernels this processor gets (AVX-512 or AVX2 where it has them); run with
// VELMO_NO_AVX2=1 to measure the portable ones, VELMO_NO_AVX512=1 the AVX2 ones.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/compose.h"
#include "platform/gfx/surface.h"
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
  gfx::Bitmap out24{kWidth, kHeight, 24, false};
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

void Compose(benchmark::State& state, int count, ComposeMode mode, int bits) {
  Scene& s = TheScene();
  gfx::Bitmap& out = bits == 32 ? s.out : s.out24;
  const gfx::Surface* planes[3] = {&s.planes[0].surface(), &s.planes[1].surface(),
                                   &s.planes[2].surface()};
  const PlanePalette* palettes[3] = {&s.palettes[0], &s.palettes[1], &s.palettes[2]};
  for (auto _ : state) {
    ComposePlanes(planes, palettes, count, mode, out.surface());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// The bandwidth floor: copying an output frame of `bits` per pixel.
void FrameMemcpy(benchmark::State& state, int bits) {
  Scene& s = TheScene();
  gfx::Bitmap& out = bits == 32 ? s.out : s.out24;
  std::vector<uint8_t> source(out.size(), 1);
  for (auto _ : state) {
    std::memcpy(out.data(), source.data(), source.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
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

#define VELMO_COMPOSE(name, count, mode, bits)        \
  BENCHMARK_CAPTURE(Compose, name, count, mode, bits) \
      ->Name(#name "/velmo")                          \
      ->Unit(benchmark::kMicrosecond)
#define VELMO_MEMCPY(name, bits) \
  BENCHMARK_CAPTURE(FrameMemcpy, name, bits)->Name(#name "/memcpy")->Unit(benchmark::kMicrosecond)

// 32-bit outputs.
VELMO_COMPOSE(Compose2, 2, ComposeMode::kAverage, 32);
VELMO_MEMCPY(Compose2, 32);
VELMO_COMPOSE(Compose2Alpha, 2, ComposeMode::kMultiply, 32);
VELMO_MEMCPY(Compose2Alpha, 32);
VELMO_COMPOSE(Compose3, 3, ComposeMode::kAverage, 32);
VELMO_MEMCPY(Compose3, 32);
VELMO_COMPOSE(Compose3Alpha, 3, ComposeMode::kMask, 32);
VELMO_MEMCPY(Compose3Alpha, 32);
// 24-bit outputs (B, G, R bytes), as the compose surface of the frame loop.
VELMO_COMPOSE(Compose2Rgb24, 2, ComposeMode::kAverage, 24);
VELMO_MEMCPY(Compose2Rgb24, 24);
VELMO_COMPOSE(Compose3Rgb24, 3, ComposeMode::kAverage, 24);
VELMO_MEMCPY(Compose3Rgb24, 24);
// One 8-bit plane through its palette into 32 bits.
BENCHMARK(Present8)->Name("Present8/velmo")->Unit(benchmark::kMicrosecond);
VELMO_MEMCPY(Present8, 32);
BENCHMARK(Present8Pixman)->Name("Present8/pixman")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
