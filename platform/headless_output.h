// An output that lives in memory: the headless renders' screen. 8 bits per pixel behaves as
// a 256-colour screen (indices plus a palette), 32 as a true-colour one.
#pragma once

#include <cstdint>

#include "platform/gfx/surface.h"
#include "platform/output_device.h"

namespace velmo {

class HeadlessOutput final : public OutputDevice {
 public:
  // bitsPerPixel 8 or 32 (anything else is taken as 32). The frame starts black.
  HeadlessOutput(int32_t width, int32_t height, int32_t bitsPerPixel);

  int32_t Width() const override { return frame_.surface().width; }
  int32_t Height() const override { return frame_.surface().height; }
  int32_t BitsPerPixel() const override { return frame_.surface().bitsPerPixel; }
  gfx::Surface Frame() override {
    untouched_ = false;
    return frame_.surface();
  }
  bool FrameIsBlack() const override { return untouched_ && frame_.surface().bitsPerPixel == 32; }
  void SetPalette(const OutputColour* colours, int count) override;
  void Flush() override { ++flushCount_; }

  const gfx::Surface& frame() const { return frame_.surface(); }
  const OutputColour* palette() const { return palette_; }
  uint64_t flushCount() const { return flushCount_; }
  // The colour shown at (x, y) (row 0 at the top), as 0x00RRGGBB.
  uint32_t ColourAt(int32_t x, int32_t y) const;

 private:
  gfx::Bitmap frame_;
  OutputColour palette_[kOutputPaletteSize] = {};
  uint64_t flushCount_ = 0;
  bool untouched_ = true;  // Frame() not handed out yet
};

}  // namespace velmo
