// The in-memory output used by headless renders, benchmarks and tests.
#include "platform/headless_output.h"

#include <algorithm>

namespace velmo {

// Sizes below 1 are raised to 1, so the frame is never empty.
HeadlessOutput::HeadlessOutput(int32_t width, int32_t height, int32_t bitsPerPixel)
    : frame_(std::max(width, 1), std::max(height, 1), bitsPerPixel == 8 ? 8 : 32, true) {}

void HeadlessOutput::SetPalette(const OutputColour* colours, int count) {
  // A negative count copies nothing and an oversized one stops at the palette's end.
  count = std::clamp(count, 0, kOutputPaletteSize);
  std::copy(colours, colours + count, palette_);
}

uint32_t HeadlessOutput::ColourAt(int32_t x, int32_t y) const {
  const gfx::Surface& f = frame_.surface();
  // Positions outside the frame read as black.
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0;
  const uint8_t* row = f.Row(y);
  if (f.bitsPerPixel == 8) {
    // A byte index cannot leave the 256-entry palette, so it needs no check.
    const OutputColour& c = palette_[row[x]];
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
  }
  const uint8_t* p = row + 4 * x;
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

}  // namespace velmo
