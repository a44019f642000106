// The hand-over of finished frames from the animation thread to the window thread, shared by
// the SDL window output and the X11 foreign-window output. The animation thread draws into
// the frame memory and flushes; Flush waits until the window thread has copied the frame
// once into the window system, and the window thread takes at most one frame per refresh
// interval, so the animation runs at the display's pace and sleeps between frames instead of
// spinning.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/surface.h"
#include "platform/gfx/surface.h"
#include "platform/output_device.h"

namespace velmo {

class PacedOutput : public OutputDevice {
 public:
  PacedOutput() = default;
  ~PacedOutput() override = default;
  PacedOutput(const PacedOutput&) = delete;
  PacedOutput& operator=(const PacedOutput&) = delete;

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
  // Milliseconds until PresentPending can show the waiting frame (0: now), or -1 when no
  // frame waits.
  int32_t MsUntilPresent() const;
  // Window thread: waits up to `ms` for a flushed frame (when nothing else wakes it).
  void WaitForFrame(int32_t ms);
  // Releases a waiting Flush and makes every later one return at once; Reopen undoes it.
  void Close();
  void Reopen();
  // Suspends or resumes the animation thread at its next Flush.
  void SetSuspended(bool suspended);
  bool Suspended() const { return suspended_.load(); }
  uint64_t framesFlushed() const { return flushed_.load(); }
  uint64_t framesShown() const { return shown_.load(); }

  // Window thread: shows the last frame again (after an expose), or black.
  virtual void Reshow() = 0;
  virtual void ShowBlack() = 0;

 protected:
  // Makes the frame memory (window thread, before the animation starts).
  void MakeFrame(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t refreshMs);
  // Copies the frame into the window system's image (the mutex held, the animation thread
  // waiting), then Show makes it visible (mutex released).
  virtual bool CopyFrame(const gfx::Surface& frame, const uint32_t* palette) = 0;
  virtual void Show() = 0;
  // Wakes the window thread's wait (called by Flush).
  virtual void Wake() {}

  // Writes target row y (0 = top) into `row`, `width` pixels of 0x00RRGGBB at 4 bytes each:
  // the frame's `source` rectangle scaled by nearest pixel to a target of width x height.
  static void ScaledRow(const gfx::Surface& frame, const uint32_t* palette,
                        const OutputRect& source, int32_t y, int32_t width, int32_t height,
                        uint8_t* row);
  // The same for the whole frame.
  static void ScaledRow(const gfx::Surface& frame, const uint32_t* palette, int32_t y,
                        int32_t width, int32_t height, uint8_t* row) {
    ScaledRow(frame, palette, OutputRect{0, 0, frame.width, frame.height}, y, width, height, row);
  }

 private:
  gfx::Bitmap frame_;                          // drawn by the animation thread
  uint32_t palette_[kOutputPaletteSize] = {};  // 0x00RRGGBB, animation thread
  uint32_t refreshMs_ = 16;
  uint64_t lastShownMs_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable taken_;
  std::condition_variable flushed_cv_;
  bool pending_ = false;
  bool closed_ = false;
  std::atomic<bool> suspended_{false};
  std::atomic<uint64_t> flushed_{0};
  std::atomic<uint64_t> shown_{0};
};

}  // namespace velmo
