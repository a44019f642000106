// The render: a Context with a virtual clock and a memory output, the animation thread's body
// run on the calling thread, and an observer that writes the trace and the frames, advances
// the clock by the frame time and ends the loop after the requested frames.
#include "displays/headless_render.h"
#include "displays/overlays.h"

#include <cstdio>
#include <memory>
#include <thread>

#include <algorithm>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/display_store.h"
#include "displays/display_switch.h"
#include "displays/registry_settings.h"
#include "displays/render_trace.h"
#include "displays/run_display.h"
#include "engine/band_pool.h"
#include "engine/file_sound_feed.h"
#include "engine/frame_loop.h"
#include "platform/clock.h"
#include "platform/frame_writers.h"
#include "platform/headless_output.h"
#include "platform/video_output.h"
#include "raster/palette.h"

namespace velmo {

namespace {

constexpr int32_t kDefaultDetail = 500;

class RenderRun final : public FrameObserver {
 public:
  RenderRun(const RenderOptions& o, VirtualClock* clock, HeadlessOutput* output)
      : options_(o), clock_(clock), output_(output) {}

  RenderTrace trace;
  std::unique_ptr<FrameWriter> writer;
  FileSoundFeed* sound = nullptr;
  std::string error;
  uint32_t framesDone = 0;

  void AnimationStarted(Engine& e) override { trace.WriteHeader(ProgramOf(e)); }
  void ModuleDrawn(Engine&, const ModuleRecord& record) override { trace.CountDraw(record); }
  void FrameEnded(Engine& e) override {
    Context& ctx = ProgramOf(e);
    trace.WriteFrame(ctx);
    AddFrameIfEveryFrame();
    ++framesDone;
    ShowProgress();
    clock_->Advance(options_.frameMs);
    if (sound != nullptr) sound->Feed(ctx);
    if (StopRequested()) stopped = true;
    if (framesDone >= options_.frames || !error.empty() || stopped) ctx.running.store(0);
  }

  bool StopRequested() const { return options_.stop != nullptr && options_.stop->load() != 0; }
  bool stopped = false;

  void AddFrame() {
    if (writer && error.empty()) writer->AddFrame(output_->frame(), output_->palette(), &error);
  }
  void AddFrameIfEveryFrame() {
    if (writer && writer->WantsEveryFrame()) AddFrame();
  }
  // The end of the render: a last-frame writer takes what the output holds now, and so does
  // any writer when no frame was made ("BlankTimeout" 0 leaves the output black).
  void AddFinalFrame() {
    if (writer && (!writer->WantsEveryFrame() || framesDone == 0)) AddFrame();
  }
  void EndProgress() {
    if (options_.progress && shown_ >= 0) std::fputc('\n', stderr);
  }

 private:
  void ShowProgress() {
    if (!options_.progress || options_.frames == 0) return;
    const int percent = static_cast<int>(100ull * framesDone / options_.frames);
    if (percent == shown_) return;
    shown_ = percent;
    char bar[41];
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '-';
    bar[40] = 0;
    std::fprintf(stderr, "\rrender [%s] %3d%% %u/%u", bar, percent, framesDone, options_.frames);
    std::fflush(stderr);
  }

  const RenderOptions& options_;
  VirtualClock* clock_;
  HeadlessOutput* output_;
  int shown_ = -1;
};

// Never a processor measurement: --detail, else a stored non-zero value, else 500.
int32_t RenderDetail(Context& ctx, int32_t option) {
  if (option != 0) return option;
  uint32_t stored = 0;
  if (ReadDwordSetting(ctx, "Detail", &stored) == 1 && stored != 0)
    return static_cast<int32_t>(std::clamp<uint32_t>(stored, 20, 500));
  return kDefaultDetail;
}

// --threads, else the machine's cores (at most 64).
int32_t RenderThreads(int32_t option) {
  if (option != 0) return std::clamp(option, kMinBandThreads, kMaxBandThreads);
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int32_t>(cores), kMinBandThreads, kMaxBandThreads);
}

// PNG frames encoded by `threads` threads of `pool`, which keeps them from frame to frame
// (the frame loop's own pool is joined when the loop ends, before the last frame is written).
// The workers are made when the first frame is encoded, so none of them stands by while the
// display starts.
PngThreads PngThreadsOn(BandPool& pool, int32_t threads) {
  if (threads <= 1) return {};
  return PngThreads{threads,
                    [&pool, threads](int32_t count, const std::function<void(int32_t)>& job) {
                      pool.SetThreads(threads);
                      pool.Run(
                          count,
                          [&job](int32_t first, int32_t last) {
                            for (int32_t i = first; i < last; ++i) job(i);
                          },
                          1);
                    }};
}

// What the render's services reach through the table's host pointer.
struct RenderHost {
  const RenderOptions& options;
  const std::function<void(Context&)>& prepare;
  std::string loadError;
  OverlayState* overlays = nullptr;
};

RenderHost& HostOf(const Engine& e) {
  return *static_cast<RenderHost*>(e.services.host);
}

// The settings as a run mode starts them, the screen the options name, and the display
// loaded and given the options' detail; the machine is never measured for a render.
void InstallRenderServices(Context& ctx, RenderHost& host) {
  InstallDisplayServices(ctx);
  EngineServices& s = ctx.services;
  s.host = &host;
  s.cpuMhz = [](const Engine&, int32_t* family) {
    if (family != nullptr) *family = 0;
    return 0;
  };
  s.screenBits = [](const Engine& e) { return HostOf(e).options.depth == 8 ? 8 : 32; };
  s.loadDisplay = [](Engine& e) {
    Context& c = ProgramOf(e);
    RenderHost& host = HostOf(e);
    if (!ReadSettingsAndLoad(c, host.options.display, &host.loadError)) return false;
    c.settings.detail.store(RenderDetail(c, host.options.detail));
    c.settings.threads = RenderThreads(host.options.threads);
    if (host.prepare) host.prepare(c);
    return true;
  };
}

}  // namespace

int RunHeadlessRender(const RenderOptions& o, const std::function<void(Context&)>& prepare,
                      std::string* error, RenderResult* result) {
  if (o.frames == 0) {
    *error = "no frame to render: --frames takes 1 to 10000000";
    return 2;
  }
  FrameFormat format = FrameFormat::kPng;
  const bool video = IsVideoPath(o.out);
  if (!o.out.empty() && !video && !FrameFormatForPath(o.out, &format)) {
    *error = "--out " + o.out + ": " + FrameFormatProblem(o.out) + " (videos: .mkv, .mp4 or .webm)";
    return 2;
  }
  RenderOptions options = o;

  Context ctx;
  auto clockOwner = std::make_unique<VirtualClock>(0);
  VirtualClock* clock = clockOwner.get();
  ctx.UseClock(std::move(clockOwner));
  RenderHost host{o, prepare, {}};
  InstallRenderServices(ctx, host);
  StartProgramSettings(ctx);
  InitializePalettes(ctx);
  std::unique_ptr<FileSoundFeed> sound;
  if (!o.sound.empty()) {
    sound = std::make_unique<FileSoundFeed>();
    if (!sound->Open(o.sound, error)) return 1;
    ctx.UsePrivateSoundBlock();
    sound->Feed(ctx);
    // A music video lasts the song unless --frames says otherwise.
    if (video && !o.framesGiven && sound->LengthMs() > 0)
      options.frames = static_cast<uint32_t>((sound->LengthMs() + o.frameMs - 1) / o.frameMs);
  } else {
    SoundBlockView view;
    std::string why;
    if (OpenSoundBlock(view, &why))
      ctx.UseSharedSoundBlock(std::move(view));
    else
      std::fprintf(stderr, "velmo: render goes on without the shared sound block: %s\n",
                   why.c_str());
  }

  HeadlessOutput output(o.width, o.height, o.depth == 8 ? 8 : 32);
  BandPool pngPool;  // outlives the writer, which encodes on it
  RenderRun run(options, clock, &output);
  run.sound = sound.get();
  if (!o.trace.empty() && !run.trace.Open(o.trace, error)) return 1;
  if (video) {
    run.writer = MakeVideoWriter(o.out, o.frameMs, o.sound, error);
    if (!run.writer) return 1;
  } else if (!o.out.empty()) {
    run.writer = MakeFrameWriter(format, o.out, o.frameMs, o.pngLevel,
                                 PngThreadsOn(pngPool, RenderThreads(o.threads)));
  }

  ctx.animation.seed = o.seed;
  ctx.animation.observer = &run;

  // The clock and the message panels when the settings ask for them, on the virtual clock.
  OverlayState overlays;
  overlays.localTime = [&ctx] { return VirtualTimeOfDay(ctx.Now()); };
  SetOverlayArea(ctx, overlays, OutputRect{0, 0, o.width, o.height}, o.width, o.height);
  CreateOverlayWindows(overlays, o.depth == 8 ? 8 : 32);
  host.overlays = &overlays;
  ctx.services.updateOverlays = [](Engine& e) {
    UpdateRenderOverlays(ProgramOf(e), *HostOf(e).overlays);
  };
  OverlayOutput shown(ctx, overlays, output);

  OutputTarget target;
  target.window = &shown;
  ctx.running.store(1);
  AnimationThread(ctx, target);
  FreeAllModules(ctx.lists);
  run.EndProgress();
  if (result != nullptr) {
    result->frames = run.framesDone;
    result->finalTick = ctx.Now();
    result->usedVirtualClock = ctx.ticks == clock && ctx.ticks->IsVirtual();
    result->realSleepMs = 0;
  }
  if (!host.loadError.empty()) {
    *error = host.loadError;
    return 1;
  }
  if (ctx.animation.lastExceptionCode != 0) {
    *error = std::string("render ended by a fault: ") + ctx.animation.lastReport;
    return 1;
  }
  if (run.stopped || run.StopRequested()) {
    run.writer.reset();  // removes the partial output
    run.trace.Close(error);
    *error = "render stopped after " + std::to_string(run.framesDone) + " frames; nothing written";
    return 1;
  }
  run.AddFinalFrame();
  if (!run.error.empty()) {
    *error = run.error;
    return 1;
  }
  if (run.writer && !run.writer->Finish(error)) return 1;
  if (!run.trace.Close(error)) return 1;
  return 0;
}

}  // namespace velmo
