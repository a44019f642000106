// The animation thread: set-up, the frame loop with its "BlankTimeout", the orderly close and
// the exception report. Every pause and time-out runs on ctx.ticks, so a virtual clock makes
// a whole run deterministic and free of real waiting.
#include "engine/frame_loop.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "engine/analyser_liveness.h"
#include "engine/controls.h"
#include "engine/engine.h"
#include "engine/palette.h"
#include "platform/output_device.h"
#include "platform/text.h"

namespace velmo {

namespace {

// Reads the machine's clock rather than ctx.ticks, so the step times show real cost even when a
// run uses a virtual clock.
uint64_t MonotonicNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// True when tick a lies after tick b (tick counts wrap at 2^32).
bool TickAfter(uint32_t a, uint32_t b) {
  // With a = 5 and b = 0xFFFFFFFB the wrapped difference is 10, so a counts as later. The answer
  // holds while the two ticks lie less than 2^31 ms apart.
  return static_cast<int32_t>(a - b) > 0;
}

// Fills from the frame's top left corner to the rectangle's right and bottom edges; its left and
// top are not used.
void FillOutputBlack(Engine& ctx, const OutputRect& rect) {
  OutputDevice* device = ctx.output.windowContext;
  if (device == nullptr || device->FrameIsBlack()) return;
  gfx::Surface frame = device->Frame();
  // The rectangle may be larger than the frame, so both edges are clipped to keep the writes
  // inside its rows.
  const int32_t right = std::min(rect.right, frame.width);
  const int32_t bottom = std::min(rect.bottom, frame.height);
  const int32_t bytes = frame.BytesPerPixel();
  // Bytes of an 8-bit frame are palette indexes, so black there is an index; at other depths zero
  // bytes are black.
  const int value = frame.bitsPerPixel == 8 ? kOutputBlackIndex : 0;
  for (int32_t y = 0; y < bottom; ++y)
    if (right > 0) std::memset(frame.Row(y), value, static_cast<size_t>(right) * bytes);
}

// The start of a display when no display switcher is installed: what SwitchDisplay does for
// the records already in the lists.
void StartListedModules(Engine& ctx) {
  ForEachModule(ctx.lists, [&](ModuleRecord* r) {
    if (!r->ops.Complete()) return;
    // Clamping comes first because allocate and initialize may already read the controls.
    ClampControls(r);
    r->ops.allocate(r);
    r->ops.initialize(r);
  });
}

void RestartAllModules(Engine& ctx, char* breadcrumb) {
  // Each step leaves its own breadcrumb, so a report made during a restart tells whether free,
  // allocate or initialize was running.
  ForEachModule(ctx.lists, [&](ModuleRecord* r) {
    if (!r->ops.Complete()) return;
    Breadcrumb(breadcrumb, "Next1");
    r->ops.free(r);
    Breadcrumb(breadcrumb, "Next2");
    r->ops.allocate(r);
    Breadcrumb(breadcrumb, "Next3");
    r->ops.initialize(r);
  });
}

// Whether `record` is still in the list of `type` (a Draw may replace the running display).
bool StillListed(const ModuleLists& lists, size_t type, const ModuleRecord* record) {
  // Compares addresses and does not read through `record`, so the pointer may belong to a record
  // that a Draw has already released.
  for (const ModuleRecord* r = lists.heads[type].get(); r != nullptr; r = r->next.get())
    if (r == record) return true;
  return false;
}

// One call of a record's Draw, watched.
int32_t DrawOnce(Engine& ctx, ModuleRecord* r, char* breadcrumb) {
  // Set before the call, so an exception escaping the Draw is reported under this record's name.
  Breadcrumb(breadcrumb, r->name);
  const int32_t result = r->ops.draw(r);
  if (ctx.animation.observer != nullptr) ctx.animation.observer->ModuleDrawn(ctx, *r);
  return result;
}

// Step 5: every record of every list in type order, by its "Strength". Returns after the
// list of a type ends, its drawingEnabled flag is found 0, or a Draw removed the record.
void DrawModules(Engine& ctx, char* breadcrumb) {
  ModuleLists& lists = ctx.lists;
  // Read once, so that all records of this frame test their negative "Strength" against the same
  // number.
  const uint32_t frame = ctx.animation.frameCount.load(std::memory_order_relaxed);
  for (size_t t = 0; t < kModuleTypeCount; ++t) {
    for (ModuleRecord* r = lists.heads[t].get(); r != nullptr;) {
      // Tested again before each record: a Draw that clears the flag stops the rest of this type's
      // list, while later types still get their turn.
      if (lists.drawingEnabled[t].load(std::memory_order_relaxed) == 0) break;
      if (!r->ops.Complete()) {
        r = r->next.get();
        continue;
      }
      // Zero draws once per frame, 3 draws three times per frame, and -3 draws once in frames
      // whose count divides by 3 (3, 6, 9).
      const int64_t s = r->controls.value[kSlotStrength];
      if (s == 0) {
        DrawOnce(ctx, r, breadcrumb);
      } else if (s > 0) {
        int64_t count = 0;
        for (;;) {
          const int32_t result = DrawOnce(ctx, r, breadcrumb);
          // Must come before the next use of `r`, since the Draw may have removed the record. The
          // same test after the branches then leaves this type's list.
          if (!StillListed(lists, t, r)) break;
          // A module outside its draw window gets no further repeats in this frame, and the short
          // sleep keeps the loop from spinning while nothing is drawn.
          if (result == kOutsideDrawWindow) {
            ctx.ticks->Sleep(10);
            break;
          }
          ++count;
          // The control is read again after each Draw, so a "Strength" that the Draw itself
          // changes takes effect within the same frame.
          if (count >= r->controls.value[kSlotStrength]) break;
        }
      } else if (frame % static_cast<uint64_t>(-s) == 0) {
        if (DrawOnce(ctx, r, breadcrumb) == kOutsideDrawWindow) ctx.ticks->Sleep(10);
      }
      if (!StillListed(lists, t, r)) break;
      r = r->next.get();
    }
  }
}

void ServeRequests(Engine& ctx, char* breadcrumb) {
  SoundBlock& block = ctx.Sound();
  if (block.restartRequest == 0 && block.previewReloadRequest == 0) return;
  // Either request reopens the surfaces before modules are set up again, so their allocate and
  // initialize calls find the new ones.
  CloseSurface(ctx);
  OpenSurface(ctx);
  if (ctx.services.restartFrameCount) ctx.services.restartFrameCount(ctx);
  // A restart goes first when both requests are set; the preview reload stays pending and is
  // served at the next frame.
  if (block.restartRequest != 0) {
    RestartAllModules(ctx, breadcrumb);
    block.restartRequest = 0;
  } else {
    // The old modules give back what they hold before the display is switched, as the switch may
    // replace their records.
    ForEachModule(ctx.lists, [](ModuleRecord* r) {
      if (r->ops.Complete()) r->ops.free(r);
    });
    if (ctx.services.switchDisplay)
      ctx.services.switchDisplay(ctx, "Preview");
    else
      StartListedModules(ctx);
    block.previewReloadRequest = 0;
  }
}

// The request flags are not cleared here, so one that its service leaves set calls that service
// again after the next frame. Frame recording shares the screen capture service.
void ServeCaptures(Engine& ctx) {
  SoundBlock& block = ctx.Sound();
  const EngineServices& services = ctx.services;
  if (block.captureDisplayRequest != 0 && services.captureDisplay) services.captureDisplay(ctx);
  if ((ctx.animation.screenCaptureRequest.load() != 0 || block.recordFramesRequest != 0 ||
       block.screenCaptureRequest != 0) &&
      services.captureScreen)
    services.captureScreen(ctx);
  if ((ctx.animation.wallpaperCaptureRequest.load() != 0 || block.wallpaperRequest != 0) &&
      services.captureWallpaper)
    services.captureWallpaper(ctx);
}

void ReportException(Engine& ctx, uint32_t code) {
  AnimationState& a = ctx.animation;
  ctx.running.store(0);
  // The unsigned difference stays right across a wrap of the tick count; 65500 ms gives 65
  // seconds.
  const uint32_t elapsed = (ctx.Now() - a.startTick) / 1000;
  // One byte longer than the field, leaving room for the terminator when the name fills it
  // completely.
  char name[sizeof(SoundBlock::displayName) + 1];
  CopyText(name, sizeof name, FieldText(ctx.Sound().displayName));
  // Has to run before the breadcrumb is overwritten below, because the report quotes the step that
  // failed.
  FormatExceptionReport(a.lastReport, sizeof a.lastReport, name, a.breadcrumb, code, elapsed);
  a.lastExceptionCode = code;
  if (ctx.services.storeException) ctx.services.storeException(ctx, a.lastReport);
  Breadcrumb(a.breadcrumb, "Exiting thread after Exception");
}

// Steps 1 to 3 of the thread body.
void RunAnimation(Engine& ctx, OutputTarget& target) {
  AnimationState& a = ctx.animation;
  char* breadcrumb = a.breadcrumb;
  const int32_t ready = SetUpAnimation(ctx, target, breadcrumb);
  // Kept across later thread starts, so the elapsed time in a report counts from the first start.
  if (a.startTick == 0) a.startTick = ctx.Now();
  // The deadline is fixed here, in minutes: a "BlankTimeout" of 10 lies 600000 ms ahead.
  const uint32_t end =
      ctx.Now() + static_cast<uint32_t>(ReadLoopSettings(ctx).blankTimeout) * 60000u;
  Breadcrumb(breadcrumb, "Begin Animation loop");
  // A `running` cleared during set-up ends the loop before its first frame.
  while (ready != 0 && ctx.running.load() == 1) {
    // Read again each frame, so changing the setting to 0 or to kBlankTimeoutNever acts at once,
    // but another number of minutes does not move `end`.
    const int32_t blank = ReadLoopSettings(ctx).blankTimeout;
    if (blank != kBlankTimeoutNever && (blank == 0 || TickAfter(ctx.Now(), end))) {
      a.modeChanged.store(0);
      FillOutputBlack(ctx, OutputRect{0, 0, target.rectangle.right, target.rectangle.bottom});
      if (ctx.output.windowContext != nullptr) ctx.output.windowContext->Flush();
      ctx.running.store(0);
      break;
    }
    RenderFrame(ctx, target, breadcrumb);
    // Leaves without a new breadcrumb, so the last step of the frame that cleared `running` stays
    // visible.
    if (ctx.running.load() != 1) break;
    Breadcrumb(breadcrumb, "End Loop: Still running");
  }
  Breadcrumb(breadcrumb, "End Animation loop");
  // Reached after a failed set-up too, so whatever was allocated before the failure is given back
  // here.
  CloseAnimation(ctx, target, breadcrumb);
}

}  // namespace

// Callers ask each time instead of keeping a copy, which lets changed settings act during a run.
LoopSettings ReadLoopSettings(const Engine& ctx) {
  return ctx.services.readSettings ? ctx.services.readSettings(ctx) : LoopSettings{};
}

void Breadcrumb(char* buffer, const char* text) {
  CopyText(buffer, kBreadcrumbSize, text != nullptr ? text : "");
}

// Display "Stars", breadcrumb "Next2", code 0xE0000001 and 42 seconds give "Stars.Next2: Ex:
// 3758096385  El: 42". Text longer than the buffer is cut and still terminated.
void FormatExceptionReport(char* out, size_t size, const char* displayName, const char* breadcrumb,
                           uint32_t code, uint32_t elapsedSeconds) {
  std::snprintf(out, size, "%s.%s: Ex: %lu  El: %lu", displayName, breadcrumb,
                static_cast<unsigned long>(code), static_cast<unsigned long>(elapsedSeconds));
}

uint32_t PacingPauseMs(int32_t speed, uint32_t frameCount) {
  if (speed <= 0) return 0;
  // Low speeds spread the pause over 16 frames: speed 4 sleeps 10 ms in four of every 16, or 2.5
  // ms per frame on average.
  if (speed < 16) return frameCount % 16 < static_cast<uint32_t>(speed) ? 10 : 0;
  // Carries on from the branch above: 16 gives 10 ms in every frame, 20 gives 50 ms.
  return static_cast<uint32_t>(10 * speed - 150);
}

void SetOutputTarget(Engine& ctx, OutputTarget& target) {
  AnimationState& a = ctx.animation;
  // A seed of 0 or more makes the random sequence repeatable; a negative one takes the current
  // tick.
  ctx.random.Seed(a.seed >= 0 ? static_cast<uint32_t>(a.seed) : ctx.Now());
  OutputDevice* device = target.window;
  // The completed rectangle is written back into the caller's target, which the later black fills
  // read.
  if (target.rectangle.Empty() && device != nullptr)
    target.rectangle = OutputRect{0, 0, device->Width(), device->Height()};
  ctx.output.windowContext = device;
  ctx.output.outputRect = target.rectangle;
  if (ctx.output.screenBits == 0 && device != nullptr)
    ctx.output.screenBits = device->BitsPerPixel();
}

int32_t SetUpAnimation(Engine& ctx, OutputTarget& target, char* breadcrumb) {
  const EngineServices& services = ctx.services;
  Breadcrumb(breadcrumb, "Entered");
  if (ctx.animation.modeChanged.load() != 0) ctx.ticks->Sleep(1100);
  // Must precede the black fill, which reaches the device through ctx.output.windowContext.
  SetOutputTarget(ctx, target);
  FillOutputBlack(ctx, OutputRect{0, 0, target.rectangle.right, target.rectangle.bottom});
  Breadcrumb(breadcrumb, "Before GetRegistrySettings()");
  // Without a loader service the set-up counts as loaded and goes on with the records already
  // listed.
  const bool loaded = !services.loadDisplay || services.loadDisplay(ctx);
  Breadcrumb(breadcrumb, "After GetRegistrySettings()");
  if (!loaded) return 0;
  // The workers start before the modules do, so that their first maps are written in bands.
  ctx.bands.SetThreads(ReadLoopSettings(ctx).threads);
  Breadcrumb(breadcrumb, "Before OpenSurface()");
  const int32_t opened = OpenSurface(ctx);
  Breadcrumb(breadcrumb, "After OpenSurface()");
  if (opened == 0) return 0;
  if (services.switchDisplay)
    services.switchDisplay(ctx, nullptr);
  else
    StartListedModules(ctx);
  MakeScreenPalette(ctx);
  GiveScreenColoursToOutput(ctx);
  const LoopSettings settings = ReadLoopSettings(ctx);
  // The result is remembered so that AnimationThread asks the application to quit only if this run
  // started it.
  if (settings.autoRun != 0 && !SoundActive(ctx) && services.startSoundApplication)
    ctx.animation.startedSoundApplication = services.startSoundApplication(ctx);
  // SoundActive is asked afresh, since the application may just have been started.
  if (services.setPriority) services.setPriority(ctx, SoundActive(ctx) ? 32 : settings.priority);
  Breadcrumb(breadcrumb, "Pos3");
  Breadcrumb(breadcrumb, "Before DoFrameCountMessage()");
  if (services.restartFrameCount) services.restartFrameCount(ctx);
  Breadcrumb(breadcrumb, "After DoFrameCountMessage()");
  if (ctx.animation.observer != nullptr) ctx.animation.observer->AnimationStarted(ctx);
  return 1;
}

void RenderFrame(Engine& ctx, OutputTarget& target, char* breadcrumb) {
  AnimationState& a = ctx.animation;
  WatchAnalyser(ctx);
  ServeRequests(ctx, breadcrumb);
  // Counted before the draws, so the first frame after program start draws with a count of 1.
  a.frameCount.fetch_add(1, std::memory_order_relaxed);
  Breadcrumb(breadcrumb, "Before Messages");
  if (ctx.services.updateOverlays) ctx.services.updateOverlays(ctx);
  Breadcrumb(breadcrumb, "After Messages");
  // Clears all planes, used or not, before any module draws into them.
  if (ctx.clearFirst != 0)
    for (int p = 0; p < kPlaneCount; ++p) {
      gfx::Bitmap& plane = ctx.output.planeSurface[p];
      std::memset(plane.data(), 0, plane.size());
    }
  Breadcrumb(breadcrumb, "Begin Rendering");
  const uint64_t t0 = a.measureSteps ? MonotonicNs() : 0;
  DrawModules(ctx, breadcrumb);
  if (a.measureSteps) a.times.modulesNs += MonotonicNs() - t0;
  Breadcrumb(breadcrumb, "End Rendering");
  // Comes between the draws and DisplayFrame, so a frame is shown with the colours its own modules
  // set.
  ServePaletteChange(ctx);
  Breadcrumb(breadcrumb, "Before DisplayFrame()");
  DisplayFrame(ctx);
  Breadcrumb(breadcrumb, "After DisplayFrame()");
  SoundRangeHoming(ctx, ReadLoopSettings(ctx).homingRate);
  // Taken after DisplayFrame, so this interval adds just the flush to presentNs.
  const uint64_t t1 = a.measureSteps ? MonotonicNs() : 0;
  if (ctx.output.windowContext != nullptr) ctx.output.windowContext->Flush();
  if (a.measureSteps) {
    a.times.presentNs += MonotonicNs() - t1;
    ++a.times.frames;
  }
  const uint32_t pause = PacingPauseMs(ReadLoopSettings(ctx).speed, a.frameCount.load());
  if (pause != 0) ctx.ticks->Sleep(pause);
  // Captures come after presentation and pause, so they find the finished frame.
  ServeCaptures(ctx);
  if (a.observer != nullptr) a.observer->FrameEnded(ctx);
}

void CloseAnimation(Engine& ctx, OutputTarget& target, char* breadcrumb) {
  // The workers go first: memory given back while they live costs a cross-processor
  // translation flush per unmapping.
  ctx.bands.SetThreads(1);
  // Modules are freed while the surfaces are still open, as their free calls may use them.
  ForEachModule(ctx.lists, [&](ModuleRecord* r) {
    char text[kBreadcrumbSize];
    std::snprintf(text, sizeof text, "Before DoClose.%s", r->name);
    Breadcrumb(breadcrumb, text);
    // Needs only a free function, not the complete set the drawing steps ask for.
    if (r->ops.free != nullptr) r->ops.free(r);
    Breadcrumb(breadcrumb, "After DoClose");
  });
  ctx.running.store(0);
  Breadcrumb(breadcrumb, "Before CloseSurface()");
  CloseSurface(ctx);
  Breadcrumb(breadcrumb, "After CloseSurface()");
  // With no device published, a later FillOutputBlack or flush does nothing.
  ctx.output.windowContext = nullptr;
}

// Returns to its caller instead of unwinding: the frame runs on, the loop then sees `running`
// cleared, and CloseAnimation follows.
void ReportFault(Engine& ctx, uint32_t code) {
  ReportException(ctx, code);
}

int32_t AnimationThread(Engine& ctx, OutputTarget& target) {
  AnimationState& a = ctx.animation;
  try {
    RunAnimation(ctx, target);
  } catch (...) {
    ReportException(ctx, kCppExceptionCode);
  }
  // The display mode and the sound application belong to the shell; it restores them.
  if (a.startedSoundApplication) {
    // Asks through the sound block; clearing the flag afterwards keeps a later run from repeating
    // the request.
    ctx.Sound().quitRequest = 1;
    a.startedSoundApplication = false;
  }
  // Written after an exception as well; the failing step stays readable in lastReport.
  Breadcrumb(a.breadcrumb, "Exiting thread normally");
  return 0;
}

void StartAnimationThread(Engine& ctx, OutputTarget& target) {
  AnimationState& a = ctx.animation;
  // Assigning to a std::thread that is still joinable would terminate the process, so an earlier
  // run is stopped first.
  if (a.thread.joinable()) StopAnimationThread(ctx);
  {
    // Reset before the new thread exists; a value left from the last run would let
    // StopAnimationThread skip its timed wait.
    std::lock_guard<std::mutex> lock(a.endMutex);
    a.threadEnded = false;
  }
  // Set before the thread starts, because its loop ends at once unless it finds 1.
  ctx.running.store(1);
  a.thread = std::thread([&ctx, &target] {
    // One step below normal priority: this thread's nice value one higher.
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), getpriority(PRIO_PROCESS, 0) + 1);
    AnimationThread(ctx, target);
    // Setting the flag under the mutex means a waiter cannot miss the signal between testing and
    // sleeping.
    std::lock_guard<std::mutex> lock(ctx.animation.endMutex);
    ctx.animation.threadEnded = true;
    ctx.animation.endSignal.notify_all();
  });
}

void StopAnimationThread(Engine& ctx) {
  AnimationState& a = ctx.animation;
  ctx.running.store(0);
  if (a.thread.joinable()) {
    // Called from the animation thread itself, a join would wait for its own end, so the thread is
    // detached and finishes alone.
    if (a.thread.get_id() == std::this_thread::get_id()) {
      a.thread.detach();
    } else {
      std::unique_lock<std::mutex> lock(a.endMutex);
      // The predicate also covers a thread that ended before the wait began.
      const bool ended = a.endSignal.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                              [&] { return a.threadEnded; });
      lock.unlock();
      if (!ended) {
        // A std::thread cannot be ended from outside, and going on would free the state it
        // still uses: end the process instead, with the status the thread would have had.
        std::fprintf(stderr,
                     "velmo: the animation thread did not stop within %u ms (last step: %s)\n",
                     kStopWaitMs, a.breadcrumb);
        // Skips destructors and exit handlers, which could tear down state the thread is still
        // using.
        std::_Exit(42);
      }
      a.thread.join();
    }
  }
  if (ctx.services.closeOverlays) ctx.services.closeOverlays(ctx);
}

void StartCrossFade(Engine& ctx, int32_t step) {
  OutputState& out = ctx.output;
  for (int p = 0; p < kPlaneCount; ++p) {
    gfx::Bitmap& previous = out.previousImage[p];
    gfx::Bitmap& plane = out.planeSurface[p];
    // A plane whose previous-image buffer has another size is left untouched, as the copy below
    // needs equal sizes.
    if (previous.size() != plane.size()) continue;
    if (ctx.planeInUse[p] != 0)
      std::memcpy(previous.data(), plane.data(), plane.size());
    else
      std::memset(previous.data(), 0, previous.size());
    // The new picture starts from an empty plane, with the old one kept in `previous`.
    std::memset(plane.data(), 0, plane.size());
  }
  out.fade.oldWeight = 255;
  out.fade.newWeight = 0;
  // A step below 1 would hold the old picture for ever.
  out.fade.step = step < 1 ? 1 : step;
}

}  // namespace velmo
