// Whole frames at 1920 x 1080 headless: frames per second and the share of each step
// (module draws, cross-fade and composition, presentation with the flush). The baseline is
// the bandwidth floor: one memcpy of the 32-bit output frame per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "displays/context.h"
#include "engine/frame_loop.h"
#include "platform/clock.h"
#include "platform/gfx/draw_context.h"
#include "platform/headless_output.h"
#include "raster/palette.h"

namespace velmo {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// A display of `lines` Line modules on planes 0, 1, ... and one Warp module, set up as the
// animation thread does, drawn by `threads` threads.
struct FrameRig {
  explicit FrameRig(int lines, int32_t width = kWidth, int32_t height = kHeight,
                    int32_t threads = 1)
      : output(width, height, 32) {
    ctx.settings.threads = threads;
    ctx.UseClock(std::make_unique<VirtualClock>(0));
    InitializePalettes(ctx);
    ctx.animation.seed = 1;
    ctx.settings.detail = 500;  // the full 1920 x 1080 surface
    for (int i = 0; i < lines; ++i) {
      ModuleRecord* r = AddModule(ctx, ModuleType::Line);
      if (r != nullptr) r->plane = static_cast<uint32_t>(i);
      ctx.planeInUse[i] = 1;
    }
    AddModule(ctx, ModuleType::Warp);
    target.window = &output;
    SetUpAnimation(ctx, target, ctx.animation.breadcrumb);
  }
  ~FrameRig() {
    CloseAnimation(ctx, target, ctx.animation.breadcrumb);
    FreeAllModules(ctx.lists);
  }
  void Frame() {
    RenderFrame(ctx, target, ctx.animation.breadcrumb);
    static_cast<VirtualClock*>(ctx.ticks)->Advance(40);
  }

  Context ctx;
  HeadlessOutput output;
  OutputTarget target;
};

void WholeFrames(benchmark::State& state, int lines, int32_t width = kWidth,
                 int32_t height = kHeight, int32_t threads = 1) {
  FrameRig rig(lines, width, height, threads);
  rig.ctx.animation.measureSteps = true;
  for (auto _ : state) rig.Frame();
  const FrameStepTimes& t = rig.ctx.animation.times;
  const double total = static_cast<double>(t.modulesNs + t.composeNs + t.presentNs);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (total > 0) {
    state.counters["modules%"] = 100.0 * t.modulesNs / total;
    state.counters["compose%"] = 100.0 * t.composeNs / total;
    state.counters["present%"] = 100.0 * t.presentNs / total;
  }
}

void FrameCopy(benchmark::State& state) {
  std::vector<uint8_t> from(static_cast<size_t>(kWidth) * kHeight * 4, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LineFrame(benchmark::State& state) {
  WholeFrames(state, 1);
}
void BM_TwoPlaneFrame(benchmark::State& state) {
  WholeFrames(state, 2);
}
void BM_ThreePlaneFrame(benchmark::State& state) {
  WholeFrames(state, 3);
}

// 3840 x 2160: the surface is 2000 x 1500, stretched to the output; the same frames on one
// thread and on four, timed by the wall clock.
template <int kLines, int32_t kThreads>
void BM_Frame4K(benchmark::State& state) {
  WholeFrames(state, kLines, 3840, 2160, kThreads);
}

BENCHMARK(BM_Frame4K<3, 1>)
    ->Name("Frame4K3Planes/threads1")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame4K<3, 4>)
    ->Name("Frame4K3Planes/threads4")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame4K<1, 1>)
    ->Name("Frame4KLine/threads1")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame4K<1, 4>)
    ->Name("Frame4KLine/threads4")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The stretch of one 8-bit plane (2000 x 1500, looked up through the screen palette) onto a
// 3840 x 2160 true-colour output: the presentation, beside the drawing layer's own nearest
// stretch of the same picture through a 256-colour table.
void Stretch4KVelmo(benchmark::State& state) {
  FrameRig rig(1, 3840, 2160);
  for (auto _ : state) {
    DisplayFrame(rig.ctx);
    benchmark::DoNotOptimize(rig.output.Frame().pixels);
  }
}

void Stretch4KGfx(benchmark::State& state) {
  gfx::Bitmap src(2000, 1500, 8);
  for (size_t i = 0; i < src.size(); ++i) src.data()[i] = static_cast<uint8_t>(i * 7);
  gfx::Bitmap dst(3840, 2160, 32);
  std::vector<uint32_t> colours(256);
  for (uint32_t i = 0; i < 256; ++i) colours[i] = i * 0x010203u;
  gfx::DrawContext dc(dst.surface());
  for (auto _ : state) {
    dc.StretchCopy({0, 0, 3840, 2160}, src.surface(), {0, 0, 2000, 1500}, colours);
    benchmark::DoNotOptimize(dst.data());
  }
}

BENCHMARK(Stretch4KVelmo)->Name("Stretch4K/velmo")->Unit(benchmark::kMillisecond);
BENCHMARK(Stretch4KGfx)->Name("Stretch4K/gfx")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineFrame)->Name("LineFrame1080/velmo")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameCopy)->Name("LineFrame1080/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPlaneFrame)->Name("TwoPlaneFrame1080/velmo")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameCopy)->Name("TwoPlaneFrame1080/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreePlaneFrame)->Name("ThreePlaneFrame1080/velmo")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameCopy)->Name("ThreePlaneFrame1080/memcpy")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
