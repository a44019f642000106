// Plain geometry and colour values shared by the drawing layer: integer points, half-open
// rectangles, colour values and colour tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace velmo::gfx {

// A point in drawing coordinates: x grows along a row, y from the top row downwards.
struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A half-open rectangle: columns left .. right - 1, rows top .. bottom - 1. Empty when
// right <= left or bottom <= top.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool Empty() const { return right <= left || bottom <= top; }
  int64_t Width() const { return static_cast<int64_t>(right) - left; }
  int64_t Height() const { return static_cast<int64_t>(bottom) - top; }
  bool Contains(int32_t x, int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.Empty()) return Rect{};
  return r;
}

// A rectangle given by a corner and signed extents, as stretch copies take it: a negative
// width covers the columns x + width .. x - 1 and mirrors the copy left to right; a negative
// height covers the rows y + height .. y - 1 and mirrors it top to bottom.
struct StretchRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A colour as drawing operations take it: on 8-bit surfaces the low 8 bits are the palette
// index; on 24- and 32-bit surfaces the value is 0x00RRGGBB (stored as B, G, R bytes).
using Color = uint32_t;

constexpr Color Rgb(uint32_t red, uint32_t green, uint32_t blue) {
  return ((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF);
}
constexpr uint32_t RedOf(Color c) {
  return (c >> 16) & 0xFF;
}
constexpr uint32_t GreenOf(Color c) {
  return (c >> 8) & 0xFF;
}
constexpr uint32_t BlueOf(Color c) {
  return c & 0xFF;
}

// The colour table of an 8-bit raster: entry i is the 0x00RRGGBB colour of index i (the
// memory layout of a DIB colour table on a little-endian machine). Up to 256 entries.
using ColorTable = std::span<const uint32_t>;

}  // namespace velmo::gfx
