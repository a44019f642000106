// The saver window's answer to each event: the keyboard command table (with the chirp),
// the input that ends the saver, the mouse tolerance after a video-mode change and
// "DisableMouse". Runs on the window thread; what it changes for the animation thread is
// atomic or a request the next frame serves.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "shell/key_chirp.h"
#include "shell/saver_rules.h"

namespace velmo {

struct Context;
struct OverlayState;
struct OutputTarget;
struct CaptureState;
class PacedOutput;

class SaverInput {
 public:
  // windowMode: a normal window (Escape closes it, other input does not end it).
  SaverInput(Context& ctx, OverlayState& overlays, CaptureState& captures, PacedOutput& output,
             OutputTarget& target, bool windowMode);
  void Handle(const SDL_Event& e);
  // A key passed on by the owner of a foreign window: the command table only; nothing ends
  // the run.
  void HostedKey(const SDL_Keysym& key, bool press);
  bool Ended() const { return ended_; }
  int ExitCode() const { return exitCode_; }

 private:
  void HandleEvent(const SDL_Event& e);
  // Sets userInput and ends the run.
  void EndSaver();
  // The command table; false for a key it does not list.
  bool Command(const SDL_Keysym& key);
  void KeyUp(const SDL_Keysym& key);
  void MouseMoved(const SDL_MouseMotionEvent& m);
  void ToggleAnimation();

  Context& ctx_;
  OverlayState& overlays_;
  CaptureState& captures_;
  PacedOutput& output_;
  OutputTarget& target_;
  KeyChirp chirp_;
  bool windowMode_;
  bool ended_ = false;
  int exitCode_ = 0;
  int32_t userInput_ = 0;
  int32_t mouseIgnore_ = 0;
  bool animating_ = true;
  bool havePointer_ = false;
  int startX_ = 0, startY_ = 0;
  MouseTolerance tolerance_;
};

}  // namespace velmo
