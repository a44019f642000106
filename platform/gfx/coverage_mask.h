// A coverage mask: an 8-bit grey picture placed at a position on a surface. Text turns into
// one; a drawing context can fill it with a colour or remove it from its clip.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/numeric.h"

namespace velmo::gfx {

struct CoverageMask {
  int32_t left = 0;   // surface column of mask column 0
  int32_t top = 0;    // surface row of mask row 0
  int32_t width = 0;  // pixels
  int32_t height = 0;
  std::vector<uint8_t> coverage;  // width * height values, row after row; 0 = empty, 255 = full

  // A pixel belongs to the mask's shape when its coverage is at least this (half covered).
  static constexpr uint8_t kInside = 128;

  bool Empty() const { return width <= 0 || height <= 0 || coverage.empty(); }
  uint8_t At(int32_t x, int32_t y) const {  // mask coordinates, must lie inside
    return coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
  }
  Rect Bounds() const {
    return Rect{left, top, SaturateToInt(int64_t{left} + width),
                SaturateToInt(int64_t{top} + height)};
  }
};

}  // namespace velmo::gfx
