// The output on screen: an SDL2 window of our own (full screen or a resizable window) or a
// foreign X11 window (previews, xscreensaver). The animation thread draws into the frame
// memory and flushes; the window thread, which owns every SDL call, shows the newest flushed
// frame scaled to the window. The two meet only in a mutex-guarded copy of the frame.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
  // desktop size of the first display; kForeign: the X11 window `foreignId`, at its size.
  // bitsPerPixel 8 makes the frame indices shown through the palette. False with the reason.
  bool Open(Kind kind, const char* title, int32_t width, int32_t height, int32_t bitsPerPixel,
            uint64_t foreignId, std::string* error);

  int32_t Width() const override { return frame_.surface().width; }
  int32_t Height() const override { return frame_.surface().height; }
  int32_t BitsPerPixel() const override { return frame_.surface().bitsPerPixel; }
  gfx::Surface Frame() override { return frame_.surface(); }
  void SetPalette(const OutputColour* colours, int count) override;
  void Flush() override;

  // Window thread: shows the newest flushed frame if there is one. Returns true when it did.
  bool PresentPending();
  uint32_t WindowId() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }
  uint64_t framesFlushed() const { return flushed_.load(); }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool ownsWindow_ = true;
  gfx::Bitmap frame_;                          // drawn by the animation thread
  uint32_t palette_[kOutputPaletteSize] = {};  // 0x00RRGGBB, animation thread
  std::mutex shownMutex_;
  std::vector<uint32_t> shown_;  // ARGB8888 copy of the last flushed frame
  bool pending_ = false;
  std::atomic<uint64_t> flushed_{0};
};

}  // namespace velmo
