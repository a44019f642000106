// The output on screen: an SDL2 window of our own (full screen or a resizable window) or a
// foreign X11 window (previews, xscreensaver). The animation thread draws into the frame
// memory and flushes; the window thread, which owns every SDL call, copies the flushed frame
// once into the window's surface (X11 shared memory where the server offers it) and shows
// it. Flush waits until the window thread has taken the frame, and the window thread takes
// at most one frame per refresh interval, so the animation runs at the display's pace and
// sleeps between frames instead of spinning.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/gfx/surface.h"
#include "platform/output_device.h"

namespace velmo {

class SdlOutput final : public OutputDevice {
 public:
  enum class Kind { kWindow, kFullScreen, kForeign };

  SdlOutput() = default;
  ~SdlOutput() override;
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  // Opens the window (window thread). kWindow: width x height, resizable; kFullScreen: the
  // whole first display, in `mode` when given (a real mode change, undone when the window
  // closes), else at the desktop's size; kForeign: the X11 window `foreignId`, at its size.
  // bitsPerPixel 8 makes the frame indices shown through the palette. False with the reason.
  bool Open(Kind kind, const char* title, int32_t width, int32_t height, int32_t bitsPerPixel,
            uint64_t foreignId, std::string* error, const SDL_DisplayMode* mode = nullptr);

  int32_t Width() const override { return frame_.surface().width; }
  int32_t Height() const override { return frame_.surface().height; }
  int32_t BitsPerPixel() const override { return frame_.surface().bitsPerPixel; }
  gfx::Surface Frame() override { return frame_.surface(); }
  void SetPalette(const OutputColour* colours, int count) override;
  // Animation thread: hands the frame over and waits until it is shown (or the output
  // closes, or 250 ms pass). While suspended, waits until resumed.
  void Flush() override;

  // Window thread: shows a flushed frame when one waits and its refresh slot has come.
  // Returns true when it did.
  bool PresentPending();
  // Window thread: shows the last frame again (after an expose).
  void Reshow();
  // Milliseconds until PresentPending can show the waiting frame (0: now), or -1 when no
  // frame waits.
  int32_t MsUntilPresent() const;
  // Fills the window black and shows it (window thread).
  void ShowBlack();
  // Releases a waiting Flush and makes every later one return at once.
  void Close();
  // Makes Flush wait for the window thread again (after Close).
  void Reopen();
  // Suspends or resumes the animation thread at its next Flush.
  void SetSuspended(bool suspended);
  bool Suspended() const { return suspended_.load(); }

  SDL_Window* Window() const { return window_; }
  uint32_t WindowId() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }
  uint64_t framesFlushed() const { return flushed_.load(); }
  uint64_t framesShown() const { return shown_.load(); }

 private:
  void CopyFrameTo(SDL_Surface* target);

  SDL_Window* window_ = nullptr;
  bool ownsWindow_ = true;
  gfx::Bitmap frame_;                          // drawn by the animation thread
  uint32_t palette_[kOutputPaletteSize] = {};  // 0x00RRGGBB, animation thread
  uint32_t refreshMs_ = 16;
  uint32_t lastShownTick_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable taken_;
  bool pending_ = false;
  bool closed_ = false;
  std::atomic<bool> suspended_{false};
  std::atomic<uint64_t> flushed_{0};
  std::atomic<uint64_t> shown_{0};
};

}  // namespace velmo
