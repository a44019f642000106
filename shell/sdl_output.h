// The saver's own window through SDL2: full screen (in the desktop mode or a stored video
// mode) or a normal resizable window. The frame reaches the X server through the window
// surface, SDL's shared-memory image: one copy per frame, no renderer, no OpenGL.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "shell/paced_output.h"

namespace velmo {

class SdlOutput final : public PacedOutput {
 public:
  enum class Kind { kWindow, kFullScreen };

  SdlOutput() = default;
  ~SdlOutput() override;

  // Opens the window (window thread). kWindow: width x height, resizable; kFullScreen: the
  // whole first display, in `mode` when given (a real mode change, undone when the window
  // closes), else at the desktop's size. bitsPerPixel 8 makes the frame indices shown through
  // the palette. False with the reason.
  bool Open(Kind kind, const char* title, int32_t width, int32_t height, int32_t bitsPerPixel,
            std::string* error, const SDL_DisplayMode* mode = nullptr);

  // Makes a full-screen window that opened borderless full screen (after its first frame).
  void CompleteFullScreen();
  void Reshow() override;
  void ShowBlack() override;
  SDL_Window* Window() const { return window_; }
  uint32_t WindowId() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

 private:
  bool CopyFrame(const gfx::Surface& frame, const uint32_t* palette) override;
  void Show() override;
  void Wake() override;

  SDL_Window* window_ = nullptr;
  bool fullScreenLater_ = false;
};

}  // namespace velmo
