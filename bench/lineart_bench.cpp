// One Draw call of each line-art module on a 1280 x 960 plane, with its default controls and
// with 20 rotational copies in a 4 x 4 tile grid. The module runs from a fixed seed on a
// virtual clock; the figure is the time per Draw call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "displays/context.h"
#include "engine/module_record.h"
#include "engine/surface.h"

namespace velmo {
namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 960;

// Writes to each used slot whose name matches exactly, case and spaces included. A name that
// matches no slot changes nothing and reports nothing, so a misspelt control would leave the
// default in place and the benchmark would time the wrong setup.
void SetControl(ModuleRecord* r, const char* name, int32_t value) {
  for (int s = 0; s < kControlSlotCount; ++s)
    if (r->controls.used[s] && std::strcmp(r->controls.name[s], name) == 0) {
      r->controls.source[s] = kSourceSet;
      r->controls.value[s] = value;
    }
}

// Setup and teardown stay outside the timed loop. Each call builds its own Context with the same
// seed and start time, so the repeated runs the library makes with different iteration counts
// begin alike.
void RunDraws(benchmark::State& state, ModuleType type, bool replicated) {
  Context ctx;
  ctx.UseClock(std::make_unique<VirtualClock>(1000));
  ctx.random.Seed(12345);
  ctx.output.width = kWidth;
  ctx.output.height = kHeight;
  // One byte per pixel and a width that is already a multiple of 4 let the stride equal the width.
  ctx.output.stride = kWidth;
  ctx.output.planeSurface[0] = gfx::Bitmap(kWidth, kHeight, 8, true);
  ctx.output.open = true;
  ModuleRecord* r = AddModule(ctx, type);
  if (replicated) {
    SetControl(r, "Symmetry", 20);
    SetControl(r, "X Tiling", 4);
    SetControl(r, "Y Tiling", 4);
  }
  // Clamping follows the overrides, so the values set above pass through it before the module
  // allocates and initializes.
  ClampControls(r);
  r->ops.allocate(r);
  r->ops.initialize(r);
  // This downcast relies on the VirtualClock installed above; another clock type there would make
  // it invalid.
  auto* clock = static_cast<VirtualClock*>(ctx.ticks);
  for (auto _ : state) {
    benchmark::DoNotOptimize(r->ops.draw(r));
    // Draws see times 1000, 1020, 1040 and so on, each continuing from the module state the
    // previous one left.
    clock->Advance(20);
  }
  // Goes through r, so it has to precede the freeing of the module lists.
  r->ops.free(r);
  FreeAllModules(ctx.lists);
}

void LineDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Line, false);
}
void LineDrawSymmetry20Tiles4x4(benchmark::State& s) {
  RunDraws(s, ModuleType::Line, true);
}
void BezierDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Bezier, false);
}
void BezierDrawSymmetry20Tiles4x4(benchmark::State& s) {
  RunDraws(s, ModuleType::Bezier, true);
}
void CyclicDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Cyclic, false);
}
void CyclicDrawSymmetry20Tiles4x4(benchmark::State& s) {
  RunDraws(s, ModuleType::Cyclic, true);
}

// The modules from here on are timed with default controls only.
void WhipDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Whip, false);
}
void VortexDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Vortex, false);
}
void FlowDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Flow, false);
}
void SquiggleDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Squiggle, false);
}
void StarDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Star, false);
}
void AudioDraw(benchmark::State& s) {
  RunDraws(s, ModuleType::Audio, false);
}

// With no Unit given, times are reported in nanoseconds.
BENCHMARK(LineDraw)->Name("LineDraw/velmo");
BENCHMARK(LineDrawSymmetry20Tiles4x4)->Name("LineDrawSymmetry20Tiles4x4/velmo");
BENCHMARK(BezierDraw)->Name("BezierDraw/velmo");
BENCHMARK(BezierDrawSymmetry20Tiles4x4)->Name("BezierDrawSymmetry20Tiles4x4/velmo");
BENCHMARK(CyclicDraw)->Name("CyclicDraw/velmo");
BENCHMARK(CyclicDrawSymmetry20Tiles4x4)->Name("CyclicDrawSymmetry20Tiles4x4/velmo");
BENCHMARK(WhipDraw)->Name("WhipDraw/velmo");
BENCHMARK(VortexDraw)->Name("VortexDraw/velmo");
BENCHMARK(FlowDraw)->Name("FlowDraw/velmo");
BENCHMARK(SquiggleDraw)->Name("SquiggleDraw/velmo");
BENCHMARK(StarDraw)->Name("StarDraw/velmo");
BENCHMARK(AudioDraw)->Name("AudioDraw/velmo");

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
