// Where finished frames go: a window on screen, a foreign window, or memory for headless
// renders. The frame loop draws each frame into the device's frame memory (stretching the
// small drawing surface to the output), then flushes it. The engine knows only this
// interface; windowing code lives in the shell and never leaks into the engine.
#pragma once

#include <cstdint>

#include "platform/gfx/surface.h"

namespace velmo {

// One colour of the palette an 8-bit output shows its indices with.
struct OutputColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

constexpr int kOutputPaletteSize = 256;
// An 8-bit output keeps its last palette entries black; this one is used for black fills.
constexpr uint8_t kOutputBlackIndex = 255;

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;

  // Size of the drawable area (the client rectangle) in pixels; fixed for the device's life.
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;

  // 8: the frame holds palette indices shown through SetPalette's colours (a palette screen);
  // 32: the frame holds B, G, R, X bytes (a true-colour screen).
  virtual int32_t BitsPerPixel() const = 0;

  // The frame memory, Width() x Height(), row 0 at the top. Written only by the thread that
  // renders, between two Flush calls.
  virtual gfx::Surface Frame() = 0;

  // True while the frame memory is known to be black everywhere without being filled (a
  // fresh true-colour memory output, whose pages come zeroed), so that a black fill may be
  // left out. False once Frame() has been handed out.
  virtual bool FrameIsBlack() const { return false; }

  // The colours of indices 0..count-1 (count <= 256; the others keep theirs). Used by 8-bit
  // outputs; a true-colour output may ignore it.
  virtual void SetPalette(const OutputColour* colours, int count) = 0;

  // The frame is complete: make it visible (or hand it to whoever shows it).
  virtual void Flush() = 0;
};

}  // namespace velmo
