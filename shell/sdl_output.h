// The saver's own windows through SDL2: a normal resizable window, or full screen with one
// window per monitor (each in the desktop mode or a stored video mode). The frame covers the
// desktop the monitors make together, and each monitor's window shows its own rectangle of
// it; with "PrimaryOnly" the animation runs per monitor: the frame has the size of the last
// monitor and every monitor shows the whole of it, scaled to its own size. A
// frame reaches the X server through each window surface, SDL's shared-memory image: one
// copy per frame, no renderer, no OpenGL.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/paced_output.h"
#include "shell/video_modes.h"

namespace velmo {

class SdlOutput final : public PacedOutput {
 public:
  SdlOutput() = default;
  ~SdlOutput() override;

  // Opens a normal window of width x height (window thread). bitsPerPixel 8 makes the frame
  // indices shown through the palette. False with the reason.
  bool OpenWindow(const char* title, int32_t width, int32_t height, int32_t bitsPerPixel,
                  std::string* error);
  // Opens a full-screen window on every monitor, switching those that have a mode (real mode
  // changes, undone when the windows close). primaryOnly: every monitor shows the whole
  // frame. False with the reason.
  bool OpenFullScreen(const char* title, const std::vector<SaverMonitor>& monitors,
                      bool primaryOnly, int32_t bitsPerPixel, std::string* error);

  // Makes the windows that opened borderless full screen (after the first frame).
  void CompleteFullScreen();
  void Reshow() override;
  void ShowBlack() override;
  // The size of the desktop the windows cover (the frame's size without "PrimaryOnly").
  int32_t DesktopWidth() const { return desktopWidth_; }
  int32_t DesktopHeight() const { return desktopHeight_; }
  // Where a window's pixel (x, y) lies on the desktop.
  void DesktopPoint(uint32_t windowId, int32_t x, int32_t y, int32_t* dx, int32_t* dy) const;
  size_t ScreenCount() const { return screens_.size(); }

 private:
  // One window and the rectangle of the frame it shows.
  struct Screen {
    SDL_Window* window = nullptr;
    OutputRect source;
    bool fullScreenLater = false;
  };

  bool CopyFrame(const gfx::Surface& frame, const uint32_t* palette) override;
  void Show() override;
  void Wake() override;
  bool OpenMonitorWindow(const char* title, const SaverMonitor& monitor, std::string* error);
  static bool CopyInto(SDL_Window* window, const gfx::Surface& frame, const uint32_t* palette,
                       const OutputRect& source);
  static void FillBlack(SDL_Window* window);

  std::vector<Screen> screens_;
  int32_t desktopWidth_ = 0;
  int32_t desktopHeight_ = 0;
};

}  // namespace velmo
