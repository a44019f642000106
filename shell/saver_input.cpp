// Events of the saver window mapped to the saver's behaviour.
#include "shell/saver_input.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "displays/context.h"
#include "displays/overlays.h"
#include "displays/registry_settings.h"
#include "displays/screen_capture.h"
#include "engine/frame_loop.h"
#include "shell/paced_output.h"

namespace velmo {

namespace {

// Window events come in through Handle and a hosted window's keys through HostedKey, and both end
// in the same command table, Command, with KeyUp for releases. A listed key flips a flag, raises a
// request or drives the output, while an unlisted one ends the run unless the saver is a window or
// hosted. Ending is only a flag, ended_, which the owner reads through Ended and ExitCode. Mouse
// motion is judged by distance until the video mode has changed, and by the number of moves after
// that.
void Toggle(std::atomic<int32_t>& flag) {
  flag.store(flag.load() != 0 ? 0 : 1);
}

// For fields declared as plain int32_t, which atomic_ref lets other threads read atomically. The
// load and the store are two steps, so the flip is exact only while no other thread writes the
// value.
void ToggleSetting(int32_t& value) {
  std::atomic_ref<int32_t> ref(value);
  ref.store(ref.load() != 0 ? 0 : 1);
}

}  // namespace

SaverInput::SaverInput(Context& ctx, OverlayState& overlays, CaptureState& captures,
                       PacedOutput& output, OutputTarget& target, bool windowMode)
    : ctx_(ctx),
      overlays_(overlays),
      captures_(captures),
      output_(output),
      target_(target),
      windowMode_(windowMode) {
  mouseIgnore_ = ctx.settings.disableMouse;
  tolerance_.creationTick = SDL_GetTicks();
  // Puts the first move outside the counting window, so it opens a window instead of being
  // counted. Unsigned wraparound keeps this right even when fewer than 2000 ms have passed since
  // SDL started.
  tolerance_.lastMoveTick = tolerance_.creationTick - kMoveWindowMs;
}

// No exception gets past this call from the event code: it is recorded as a setting and the run
// ends with exit code 43.
void SaverInput::Handle(const SDL_Event& e) {
  try {
    HandleEvent(e);
  } catch (...) {
    WriteTextSetting(ctx_, "Exception", "ScreenSaverProc");
    exitCode_ = 43;
    ended_ = true;
  }
}

// The result of Command is dropped, so an unlisted key does nothing here. Only the exception path
// sets ended_.
void SaverInput::HostedKey(const SDL_Keysym& key, bool press) {
  try {
    if (press)
      Command(key);
    else
      KeyUp(key);
  } catch (...) {
    WriteTextSetting(ctx_, "Exception", "ScreenSaverProc");
    exitCode_ = 43;
    ended_ = true;
  }
}

void SaverInput::EndSaver() {
  // Also lets a later SDL_QUIT through in full screen, where HandleEvent ignores it while this is
  // 0.
  userInput_ = 1;
  ended_ = true;
}

void SaverInput::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // A close request that no input asked for is honoured only by windows and previews.
      if (windowMode_ || userInput_ != 0) ended_ = true;
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE && windowMode_) ended_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) output_.Reshow();
      return;
    case SDL_KEYDOWN:
      // Must come before Command, which lists Escape as the frame-rate toggle and would consume
      // it.
      if (windowMode_ && e.key.keysym.sym == SDLK_ESCAPE) {
        EndSaver();
        return;
      }
      // Command runs in both modes; only its false result, an unlisted key, ends a full-screen
      // run.
      if (!Command(e.key.keysym) && !windowMode_) EndSaver();
      return;
    case SDL_KEYUP:
      KeyUp(e.key.keysym);
      return;
    case SDL_MOUSEBUTTONDOWN:
      if (!windowMode_) EndSaver();
      return;
    case SDL_MOUSEMOTION:
      if (!windowMode_) MouseMoved(e.motion);
      return;
    default:
      return;
  }
}

void SaverInput::MouseMoved(const SDL_MouseMotionEvent& m) {
  if (mouseIgnore_ != 0) return;
  if (ctx_.animation.modeChanged.load() == 0) {
    // The first event only says where the pointer is (windows appearing under it and
    // pointer warps send one); a pointer that then moves away ends the saver.
    if (!havePointer_) {
      havePointer_ = true;
      startX_ = m.x, startY_ = m.y;
      return;
    }
    // Distance is taken from the first position, not the previous event, so slow drift adds up.
    // From x = 100, a move to 104 is tolerated and 105 ends the saver.
    if (std::abs(m.x - startX_) > kMoveThresholdPixels ||
        std::abs(m.y - startY_) > kMoveThresholdPixels)
      EndSaver();
    return;
  }
  // Distance plays no part here. Later than 8000 ms after creation, one move opens a two-second
  // window, five more pass and the next one in that window ends the saver.
  if (tolerance_.Move(SDL_GetTicks())) EndSaver();
}

void SaverInput::KeyUp(const SDL_Keysym& key) {
  // Releasing either Shift clears the view, even if the other one is still held.
  if (key.sym == SDLK_LSHIFT || key.sym == SDLK_RSHIFT) ctx_.controls.extremesView = 0;
  if (key.sym == SDLK_s) captures_.keyHeld.store(false);
}

// Del: stops the animation and blacks the window, or starts it again.
void SaverInput::ToggleAnimation() {
  if (animating_) {
    // The output is closed before the thread is stopped and reopened afterwards. The restart
    // branch does not reopen it, so it has to be left open here, and black is shown last.
    output_.Close();
    StopAnimationThread(ctx_);
    output_.Reopen();
    output_.ShowBlack();
    animating_ = false;
  } else {
    StartAnimationThread(ctx_, target_);
    animating_ = true;
  }
}

bool SaverInput::Command(const SDL_Keysym& key) {
  SoundBlock& block = ctx_.Sound();
  RuntimeSettings& settings = ctx_.settings;
  // Cases clear this to stay silent; those that return directly skip the shared chirp at the end.
  bool chirp = true;
  switch (key.sym) {
    case SDLK_TAB:
      Toggle(ctx_.lists.drawingEnabled[static_cast<size_t>(ModuleType::Random)]);
      chirp = false;
      break;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      ctx_.controls.extremesView = key.sym == SDLK_LSHIFT ? 2 : 1;
      chirp = false;
      break;
    case SDLK_ESCAPE:
      Toggle(overlays_.frameRateToggle);
      break;
    case SDLK_LEFT:
      block.trackStep = block.trackStep - 1, chirp = false;
      break;
    case SDLK_RIGHT:
      block.trackStep = block.trackStep + 1, chirp = false;
      break;
    case SDLK_DOWN:
      block.volumeStep = block.volumeStep - 1, chirp = false;
      break;
    case SDLK_UP:
      block.volumeStep = block.volumeStep + 1, chirp = false;
      break;
    case SDLK_DELETE:
      // Sounded before the toggle; the direct return keeps it from sounding twice.
      chirp_.Sound();
      ToggleAnimation();
      return true;
    case SDLK_c:
      ToggleSetting(settings.showTime);
      chirp = false;
      break;
    case SDLK_i:
      Toggle(overlays_.trackToggle);
      break;
    case SDLK_m:
    case SDLK_z: {
      const int32_t step = key.sym == SDLK_m ? 8 : -8;
      // The result is clamped, so 316 plus 8 gives 320, and Z then gives 312. The restart is
      // requested even when the value was already at its limit.
      settings.detail.store(StepDetail(settings.detail.load(), step));
      block.restartRequest = 1;
      break;
    }
    case SDLK_r:
      Toggle(overlays_.surfaceToggle);
      break;
    case SDLK_s:
      ctx_.animation.screenCaptureRequest.store(1);
      break;
    case SDLK_t:
      Toggle(overlays_.titleToggle);
      break;
    case SDLK_w:
      ctx_.animation.wallpaperCaptureRequest.store(1);
      break;
    case SDLK_KP_PLUS:
      settings.speed.store(settings.speed.load() + 1);
      chirp = false;
      break;
    case SDLK_KP_MINUS:
      settings.speed.store(std::max(0, settings.speed.load() - 1));
      chirp = false;
      break;
    case SDLK_F1:
      block.captureDisplayRequest = 1;
      break;
    case SDLK_F2:
      block.restartRequest = 1;
      break;
    case SDLK_F5:
      output_.SetSuspended(!output_.Suspended());
      break;
    case SDLK_F8:
      // Listed without an action so that it counts as known and does not end the saver.
      chirp = false;
      break;
    case SDLK_F9:
      // Flips this object's copy only; the setting read in the constructor keeps its value.
      mouseIgnore_ = mouseIgnore_ != 0 ? 0 : 1;
      break;
    case SDLK_F11:
      StepAnalyser(block, -1);
      break;
    case SDLK_F12:
      StepAnalyser(block, 1);
      break;
    default:
      if (key.sym >= SDLK_0 && key.sym <= SDLK_9) {
        // The digit codes are consecutive, so the 7 key stores 7.
        block.digitKey = static_cast<uint16_t>(key.sym - SDLK_0);
        return true;
      }
      return false;
  }
  if (chirp) chirp_.Sound();
  return true;
}

}  // namespace velmo
