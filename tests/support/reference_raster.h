// A plain reference rasteriser for the drawing layer's tests: every primitive is a per-pixel
// membership test written straight from the coverage rules in platform/gfx/draw_context.h,
// with no edge stepping, span building or clipping shortcuts. Slow on purpose.
#pragma once

#include <cstdint>
#include <span>

#include "platform/gfx/geometry.h"

namespace velmo::gfx::reference {

// Even-odd rule on the pixel centre (x + 0.5, y + 0.5), crossings at xc <= x + 0.5 counted.
bool PolygonCovers(std::span<const Point> points, int32_t x, int32_t y);
// Pixel of the line walk from a to b (end point excluded).
bool ThinLineCovers(Point a, Point b, int32_t x, int32_t y);
// 4 * distance((x, y), segment ab)^2 <= width^2; needs |coordinates| < 2^29.
bool WideLineCovers(Point a, Point b, int32_t width, int32_t x, int32_t y);

}  // namespace velmo::gfx::reference
