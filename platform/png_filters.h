// PNG row filters over 8-bit samples: each filtered row is a filter byte and the row's bytes
// less a prediction from the pixel on the left, the one above, or both (modulo 256).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmo {

enum class PngFilter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// A row of 32-bit B, G, R, X pixels as R, G, B bytes.
void PackRgbRow(const uint8_t* bgrx, int32_t width, uint8_t* rgb);

// A row of 32-bit pixels straight to its Sub-filtered R, G, B bytes, filter byte first
// (1 + 3 * width bytes).
void SubRgbRow(const uint8_t* bgrx, int32_t width, uint8_t* out);

// Filters `row` (n bytes, bpp bytes per pixel) with whichever of the five filters gives the
// smallest sum of magnitudes (bytes taken as signed), the usual guess at what compresses best.
// `above` is the previous row unfiltered, or nullptr for a picture's first row; out gets the
// filter byte and n bytes; scratch holds 4 * n bytes.
void FilterRowAdaptive(const uint8_t* row, const uint8_t* above, size_t n, int bpp, uint8_t* out,
                       uint8_t* scratch);

}  // namespace velmo
