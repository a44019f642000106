// Warp and Bitmap Draw on a 1280 x 960 plane. The Warp module's Draw beside the bare gather
// dst[i] = src[map[i]] over the same map (the floor of this work), at "Sharpness" 7 (no
// averaging) and 0 (five neighbours through the blur table); the Bitmap Draw beside a memcpy
// of the plane, with the built-in 20 x 20 picture and with a wide one.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "displays/context.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "platform/bmp.h"
#include "raster/image_files.h"
#include "raster/raster_helpers.h"
#include "raster/warp_file.h"
#include "raster/warp_map.h"

namespace velmo {
namespace {

// Times the Draw of two module types against plain memory loops on planes of the same size. A
// Scene sets up a context with one filled plane and one module; the benchmark then sets paths and
// controls, calls Start, and repeats Draw in the timed loop. The setup has to come before Start,
// which runs the module's allocate and initialize. The warp benchmarks share one generated warp
// file format, so Draw and the bare gather follow the same map. Temporary files are deleted by
// whoever asked for them.
constexpr int kWidth = 1280;
constexpr int kHeight = 960;
constexpr int kSlotSharpness = 2;

// A swirl of 16 x 16 cells, written once to a temporary warp file.
std::string SwirlFile() {
  // The process id in the name keeps two runs at the same time from overwriting each other's file.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("velmo-bench-" + std::to_string(getpid()) + ".wrp"))
                         .string();
  WarpGrid grid = RegularWarpGrid(16, 16);
  // Only nodes 1 to 15 move. The border nodes keep their regular positions, so the grid still
  // covers the whole plane.
  for (int i = 1; i < 16; ++i)
    for (int j = 1; j < 16; ++j) {
      // Both offsets are taken before the node is overwritten, since each new coordinate needs the
      // old x and the old y. A node at (0.75, 0.5) has dx 0.25 and dy 0, and moves to (0.74875,
      // 0.5125): a turn of about three degrees round the centre with a very slight shrink.
      float dx = grid.At(i, j).x - 0.5f, dy = grid.At(i, j).y - 0.5f;
      grid.At(i, j) = {0.5f + dx * 0.995f - dy * 0.05f, 0.5f + dx * 0.05f + dy * 0.995f};
    }
  WriteWarpFile(grid, path.c_str());
  return path;
}

void FillPlane(gfx::Surface& plane) {
  // The fixed seed gives the same pixels in every run, so timings compare like with like. The
  // product wraps modulo 2^32, which is well defined for unsigned values. The first step gives
  // 1103527590; shifted right by 16 that is 16838, and modulo 236 the first pixel is 82. Values
  // stay within 0 to 235.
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
  std::string warpFile;

  explicit Scene(ModuleType type) {
    ctx.UseClock(std::make_unique<VirtualClock>(1000));
    ctx.output.planeSurface[0] = gfx::Bitmap(kWidth, kHeight, 8);
    ctx.output.width = kWidth;
    ctx.output.height = kHeight;
    ctx.output.stride = kWidth;
    module = AddModule(ctx, type);
    module->warpPath[0] = 0;
    module->bitmapPath[0] = 0;
    module->alphaPath[0] = 0;
    FillPlane(PlaneSurface(ctx, 0));
  }
  ~Scene() {
    // A scene that was never started may have no state to free. The module's own free runs first
    // because it needs the record, which must still exist at that point.
    if (module->state) module->ops.free(module);
    FreeAllModules(ctx.lists);
    if (!warpFile.empty()) std::remove(warpFile.c_str());
  }
  void Start() {
    module->ops.allocate(module);
    module->ops.initialize(module);
  }
};

void WarpVelmo(benchmark::State& state, int sharpness) {
  Scene scene(ModuleType::Warp);
  scene.warpFile = SwirlFile();
  // The path and the control go into the record after the constructor emptied the paths and before
  // Start, so that allocate and initialize already see them.
  std::snprintf(scene.module->warpPath, kPathSize, "%s", scene.warpFile.c_str());
  scene.module->controls.value[kSlotSharpness] = sharpness;
  scene.Start();
  for (auto _ : state) {
    scene.module->ops.draw(scene.module);
    benchmark::ClobberMemory();
  }
  // One item is one pixel, 1228800 per iteration, so the reported rate reads as pixels per second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void WarpGather(benchmark::State& state) {
  std::string file = SwirlFile();
  WarpMap map = LoadWarpMap(file.c_str(), kWidth, kHeight, false, 1, 1, 0);
  // The map is already in memory, so the file can go before the timing starts.
  std::remove(file.c_str());
  gfx::Bitmap planeBitmap(kWidth, kHeight, 8);
  FillPlane(planeBitmap.surface());
  // The gather reads from this copy while it writes the plane; reading the plane itself would pick
  // up pixels already replaced. The copy never changes, so each iteration does identical work.
  std::vector<uint8_t> src(planeBitmap.data(), planeBitmap.data() + planeBitmap.size());
  uint8_t* dst = planeBitmap.data();
  const uint32_t* m = map.entries.data();
  const size_t n = src.size();
  for (auto _ : state) {
    // Needs a map with at least n entries, each below n, because nothing is checked here.
    for (size_t i = 0; i < n; ++i) dst[i] = src[m[i]];
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BitmapVelmo(benchmark::State& state) {
  Scene scene(ModuleType::Bitmap);
  scene.Start();
  for (auto _ : state) {
    scene.module->ops.draw(scene.module);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// A 1024 x 768 picture of varied grey levels, wider than the painted region, so no row or
// column of the paint repeats another.
void BitmapPictureVelmo(benchmark::State& state) {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("velmo-bench-" + std::to_string(getpid()) + ".bmp"))
                         .string();
  DibPtr dib = CreateDib8(true, 1024, 768);
  uint32_t seed = 3;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      seed = seed * 1103515245u + 12345u;
      // The top byte of the seed gives the full range 0 to 255, unlike FillPlane. Starting from 3,
      // the first step yields 3310558080, whose top byte is 197.
      dib->Row(y)[x] = static_cast<uint8_t>(seed >> 24);
    }
  WriteDibFile(path.c_str(), *dib);
  Scene scene(ModuleType::Bitmap);
  std::snprintf(scene.module->bitmapPath, kPathSize, "%s", path.c_str());
  scene.module->controls.value[12] = 0;  // "Smooth"
  scene.module->controls.value[13] = 0;  // "Mirror"
  scene.Start();
  for (auto _ : state) {
    scene.module->ops.draw(scene.module);
    benchmark::ClobberMemory();
  }
  // The picture stays on disk until the last draw, so it is there whenever the module reads it.
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BitmapMemcpy(benchmark::State& state) {
  // Both vectors are filled on construction, so their memory has been written once before the
  // timed copies begin.
  std::vector<uint8_t> a(static_cast<size_t>(kWidth) * kHeight, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The second argument is only turned into text, never evaluated as a division, and Name then
// replaces it. The last argument is the sharpness passed to WarpVelmo.
BENCHMARK_CAPTURE(WarpVelmo, WarpSharp7 / velmo, 7)->Name("WarpSharp7/velmo");
BENCHMARK(WarpGather)->Name("WarpSharp7/gather");
BENCHMARK_CAPTURE(WarpVelmo, WarpSharp0 / velmo, 0)->Name("WarpSharp0/velmo");
// The gather has no sharpness; it is registered again so that each Draw has its floor under the
// same prefix.
BENCHMARK(WarpGather)->Name("WarpSharp0/gather");
BENCHMARK(BitmapVelmo)->Name("BitmapDraw/velmo");
BENCHMARK(BitmapMemcpy)->Name("BitmapDraw/memcpy");
BENCHMARK(BitmapPictureVelmo)->Name("BitmapDrawPicture/velmo");
BENCHMARK(BitmapMemcpy)->Name("BitmapDrawPicture/memcpy");

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
