// Stain, Pattern, Symmetry and Tile Draw on a 1280 x 960 plane, each beside the bandwidth floor of
// its work: a memcpy of the plane for all four; bare loops over the same bytes beside Stain (the
// exclusive-or of two table rows per plane row, as wide as memcpy goes) and Tile (the shrink
// gather and the tile copies); and the copy of the plane with the bare gather
// dst[i] = src[map[i]] through the same map beside Symmetry.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "displays/context.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "platform/cpu_features.h"
#include "raster/symmetry_map.h"
#include "raster/warp_map.h"

namespace velmo {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

void FillPlane(gfx::Surface& plane) {
  uint32_t seed = 1;
  for (int y = 0; y < plane.height; ++y)
    for (int x = 0; x < plane.width; ++x) {
      seed = seed * 1103515245u + 12345u;
      plane.Row(y)[x] = static_cast<uint8_t>((seed >> 16) % 236);
    }
}

struct Scene {
  Context ctx;
  ModuleRecord* module = nullptr;

  explicit Scene(ModuleType type) {
    ctx.UseClock(std::make_unique<VirtualClock>(1000));
    ctx.output.planeSurface[0] = gfx::Bitmap(kWidth, kHeight, 8);
    ctx.output.width = kWidth;
    ctx.output.height = kHeight;
    ctx.output.stride = kWidth;
    module = AddModule(ctx, type);
    module->alphaPath[0] = 0;
    module->bitmapPath[0] = 0;
    module->warpPath[0] = 0;
    FillPlane(PlaneSurface(ctx, 0));
  }
  ~Scene() {
    if (module->state) module->ops.free(module);
    FreeAllModules(ctx.lists);
  }
  void Set(int slot, int32_t value) {
    module->controls.source[slot] = 0;
    module->controls.value[slot] = value;
  }
  void Start() {
    module->ops.allocate(module);
    module->ops.initialize(module);
  }
};

void RunDraws(benchmark::State& state, Scene& scene) {
  scene.Start();
  for (auto _ : state) {
    scene.module->ops.draw(scene.module);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PlaneMemcpy(benchmark::State& state) {
  std::vector<uint8_t> src(static_cast<size_t>(kWidth) * kHeight, 7), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Stain with its default two nodes and a single tile: the whole plane painted.
void StainVelmo(benchmark::State& state) {
  Scene scene(ModuleType::Stain);
  scene.Set(27, 1);
  scene.Set(28, 1);
  RunDraws(state, scene);
}

// Pattern with six waves added, one tile: the whole plane painted.
void PatternVelmo(benchmark::State& state) {
  Scene scene(ModuleType::Pattern);
  scene.Set(1, 6);
  scene.Set(27, 1);
  scene.Set(28, 1);
  RunDraws(state, scene);
}

// Pattern with six waves combined by exclusive-or (the 16-bit path).
void PatternXorVelmo(benchmark::State& state) {
  Scene scene(ModuleType::Pattern);
  scene.Set(1, 6);
  scene.Set(5, 0);
  scene.Set(27, 1);
  scene.Set(28, 1);
  RunDraws(state, scene);
}

// Symmetry with its default eight radial wedges, one tile.
void SymmetryVelmo(benchmark::State& state) {
  Scene scene(ModuleType::Symmetry);
  RunDraws(state, scene);
}

// The bare gather through the same map, from a copy of the plane.
void SymmetryGather(benchmark::State& state) {
  const WarpMap map = MakeSymmetryMap(0, 8, 5, 5, kWidth, kHeight);
  gfx::Bitmap planeBitmap(kWidth, kHeight, 8);
  FillPlane(planeBitmap.surface());
  std::vector<uint8_t> src(planeBitmap.data(), planeBitmap.data() + planeBitmap.size());
  uint8_t* dst = planeBitmap.data();
  const uint32_t* m = map.entries.data();
  const size_t n = src.size();
  for (auto _ : state) {
    std::memcpy(src.data(), dst, n);
    for (size_t i = 0; i < n; ++i) dst[i] = src[m[i]];
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Tile with its default 2 x 2 tiles: the plane shrunk into a quarter and mirrored into the rest.
void TileVelmo(benchmark::State& state) {
  Scene scene(ModuleType::Tile);
  RunDraws(state, scene);
}

// The bytes Tile moves without its bookkeeping: the 641 x 481 first tile gathered through a
// column table from a copy of the plane, then the other three quarters copied from it.
void TileGather(benchmark::State& state) {
  const int tw = kWidth / 2 + 1, th = kHeight / 2 + 1;
  std::vector<uint8_t> src(size_t{kWidth} * kHeight, 5), dst(src.size());
  std::vector<int32_t> columns(tw);
  for (int x = 0; x < tw; ++x) columns[x] = static_cast<int32_t>((2LL * x + 1) * kWidth / (2 * tw));
  for (auto _ : state) {
    for (int y = 0; y < th; ++y) {
      const uint8_t* s = src.data() + size_t{kWidth} * ((2LL * y + 1) * kHeight / (2 * th));
      uint8_t* d = dst.data() + size_t{kWidth} * y;
      for (int x = 0; x < tw; ++x) d[x] = s[columns[x]];
      std::memcpy(d + tw, d, kWidth - tw);
    }
    std::memcpy(dst.data() + size_t{kWidth} * th, dst.data(), size_t{kWidth} * (kHeight - th));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The bytes Stain reads and writes without its arithmetic: per row, the exclusive-or of two rows
// of a (2w + 1) x (h + 1) table, at moving offsets, stored into the plane, as wide as the
// processor allows (as memcpy is).
#if VELMO_HAVE_AVX2_PATHS
VELMO_TARGET_AVX2 void XorRowsAvx2(uint8_t* d, const uint8_t* a, const uint8_t* b, int n) {
  for (int x = 0; x + 32 <= n; x += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_xor_si256(va, vb));
  }
}
#endif

void XorRows(uint8_t* d, const uint8_t* a, const uint8_t* b, int n) {
#if VELMO_HAVE_AVX2_PATHS
  if (CpuHasAvx2()) return XorRowsAvx2(d, a, b, n);  // n is a multiple of 32 here
#endif
#if defined(__SSE2__)
  for (int x = 0; x + 16 <= n; x += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_xor_si128(va, vb));
  }
#else
  for (int x = 0; x < n; ++x) d[x] = a[x] ^ b[x];
#endif
}

void StainTableRows(benchmark::State& state) {
  const size_t rowLength = 2 * kWidth + 1;
  std::vector<uint8_t> table(rowLength * (kHeight + 1), 3), plane(size_t{kWidth} * kHeight);
  int frame = 0;
  for (auto _ : state) {
    const int ax = (frame * 7) % kWidth, ay = (frame * 5) % kHeight;
    const int bx = kWidth - 1 - ax, by = kHeight - 1 - ay;
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* a = table.data() + std::abs(y - ay) * rowLength + kWidth - ax;
      const uint8_t* b = table.data() + std::abs(y - by) * rowLength + kWidth - bx;
      XorRows(plane.data() + size_t{kWidth} * y, a, b, kWidth);
    }
    ++frame;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace
}  // namespace velmo

BENCHMARK(velmo::StainVelmo)->Name("Stain/velmo");
BENCHMARK(velmo::PlaneMemcpy)->Name("Stain/memcpy");
BENCHMARK(velmo::StainTableRows)->Name("Stain/tablerows");

BENCHMARK(velmo::PatternVelmo)->Name("Pattern/velmo");
BENCHMARK(velmo::PlaneMemcpy)->Name("Pattern/memcpy");

BENCHMARK(velmo::PatternXorVelmo)->Name("PatternXor/velmo");
BENCHMARK(velmo::PlaneMemcpy)->Name("PatternXor/memcpy");
BENCHMARK(velmo::SymmetryVelmo)->Name("Symmetry/velmo");
BENCHMARK(velmo::SymmetryGather)->Name("Symmetry/gather");
BENCHMARK(velmo::TileVelmo)->Name("Tile/velmo");
BENCHMARK(velmo::PlaneMemcpy)->Name("Tile/memcpy");
BENCHMARK(velmo::TileGather)->Name("Tile/gather");

BENCHMARK_MAIN();
