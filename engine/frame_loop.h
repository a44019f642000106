// The animation thread and its frame loop: set-up, one frame after another (requests, module
// draws by "Strength", palette, presentation with cross-fades, pacing by "Speed", captures),
// the "BlankTimeout", the orderly close, and the exception report stored as "Exception".
//
// Faults: a C++ exception escaping set-up or a frame (a module's Draw included) ends the
// thread through the report path. Hardware faults (SIGSEGV, SIGFPE) in the program's own
// code are not caught: jumping out of a signal handler can leave locks held anywhere, so such
// a fault ends the process. Calls into plug-in libraries are the exception: they run guarded
// (platform/fault_guard.h) and a crash there ends the animation through ReportFault.
#pragma once

#include "platform/export.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/services.h"
#include "engine/surface.h"

namespace velmo {

struct Engine;
struct ModuleRecord;

constexpr int kBreadcrumbSize = 128;
// Exception code reported for a C++ exception escaping the animation thread.
constexpr uint32_t kCppExceptionCode = 0xE0000001u;
// "BlankTimeout" that never ends the loop.
constexpr int32_t kBlankTimeoutNever = 241;
// How long StopAnimationThread waits for the thread (ms).
constexpr uint32_t kStopWaitMs = 6000;

// The settings as they stand now, from the services (their defaults when none are set).
LoopSettings ReadLoopSettings(const Engine& ctx);

// Watches frames as they are made (the render command's trace and writers, benchmarks).
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // At the end of SetUpAnimation, once the display, the surfaces and the palette are ready.
  virtual void AnimationStarted(Engine& ctx) {}
  // After each call of a record's Draw in step 5 of a frame.
  virtual void ModuleDrawn(Engine& ctx, const ModuleRecord& record) {}
  // After the last step of RenderFrame.
  virtual void FrameEnded(Engine& ctx) {}
};

// Time spent in the steps of frames, in nanoseconds of the machine's monotonic clock;
// gathered only while AnimationState::measureSteps is set.
struct FrameStepTimes {
  uint64_t frames = 0;
  uint64_t modulesNs = 0;  // step 5: module draws
  uint64_t composeNs = 0;  // DisplayFrame: cross-fade blend and plane composition
  uint64_t presentNs = 0;  // DisplayFrame: stretching to the output and the flush
};

struct AnimationState {
  char breadcrumb[kBreadcrumbSize] = {};
  // Incremented once per frame; never reset while the program runs.
  std::atomic<uint32_t> frameCount{0};
  // Tick of the first thread start (0: not yet).
  uint32_t startTick = 0;
  // Seed for the generator when the output target is set; negative: the tick count.
  int64_t seed = -1;
  // Capture requests set by the saver window.
  std::atomic<int32_t> screenCaptureRequest{0};
  std::atomic<int32_t> wallpaperCaptureRequest{0};
  // Set when the saver switched the video mode (the shell's business).
  std::atomic<int32_t> modeChanged{0};
  bool startedSoundApplication = false;
  // Tick of the next probe for a dead analyser (engine/analyser_liveness.h); 0: at once.
  uint32_t nextAnalyserProbe = 0;
  // The exception code and text of the last report (0 and empty when none).
  uint32_t lastExceptionCode = 0;
  char lastReport[512] = {};

  FrameObserver* observer = nullptr;
  bool measureSteps = false;
  FrameStepTimes times;

  // The running thread, if any, and whether its body has returned.
  std::thread thread;
  std::mutex endMutex;
  std::condition_variable endSignal;
  bool threadEnded = true;
};

// Copies text (up to 127 characters) into the breadcrumb buffer.
void Breadcrumb(char* buffer, const char* text);

// Seeds the generator, completes the target (the whole output when its rectangle is empty)
// and publishes it as the output. The module lists are left to the display loader, which
// releases what they hold before it fills them again.
void SetOutputTarget(Engine& ctx, OutputTarget& target);
// First steps of the thread. Returns 1, or 0 when set-up failed.
int32_t SetUpAnimation(Engine& ctx, OutputTarget& target, char* breadcrumb);
// One frame.
void RenderFrame(Engine& ctx, OutputTarget& target, char* breadcrumb);
// Advances a cross-fade and shows the current planes in the output rectangle.
void DisplayFrame(Engine& ctx);
// Frame step 6: realises the screen palette when a module changed colours, and gives the
// colours to the output.
void ServePaletteChange(Engine& ctx);
// Gives the screen palette's colours to an 8-bit output.
void GiveScreenColoursToOutput(Engine& ctx);
// Frees every module, releases the output and closes the surfaces.
void CloseAnimation(Engine& ctx, OutputTarget& target, char* breadcrumb);
// The thread's body: set-up, frames until `running` is cleared or "BlankTimeout" expires,
// close; the exception guard around it. Returns 0. May run on the calling thread.
int32_t AnimationThread(Engine& ctx, OutputTarget& target);

// Starts AnimationThread on its own thread with `target`, which must outlive it.
VELMO_EXPORT void StartAnimationThread(Engine& ctx, OutputTarget& target);
// Clears `running` and waits up to 6000 ms for the thread. A thread that does not end in
// time cannot be stopped safely: the process then exits with status 42 after saying so.
VELMO_EXPORT void StopAnimationThread(Engine& ctx);

// Starts a cross-fade of `step` per frame from the current picture (the Random module's
// switch): keeps each used plane in its previous-image buffer (clears it for unused planes),
// clears the plane surfaces, old weight 255, new weight 0.
void StartCrossFade(Engine& ctx, int32_t step);

// The pause that "Speed" asks for after frame `frameCount`, in ms.
uint32_t PacingPauseMs(int32_t speed, uint32_t frameCount);

// Ends the animation as an exception escaping a frame does: `running` cleared, the report
// (display, breadcrumb, code) stored. For faults caught where they happened (a plug-in's).
void ReportFault(Engine& ctx, uint32_t code);

// Formats the exception report "%s.%s: Ex: %lu  El: %lu".
void FormatExceptionReport(char* out, size_t size, const char* displayName, const char* breadcrumb,
                           uint32_t code, uint32_t elapsedSeconds);

}  // namespace velmo
