// Internal to the drawing layer: writes horizontal runs of one colour into a context's
// surface. Callers have already cut every run to the clip rectangle; the writer only skips
// the pixels excluded from the clip.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gfx/draw_context.h"

namespace velmo::gfx {

class SpanWriter {
 public:
  SpanWriter(const DrawContext& dc, Color c)
      : surface_(dc.target_),
        excluded_(dc.excluded_.empty() ? nullptr : dc.excluded_.data()),
        bytes_(dc.target_.BytesPerPixel()),
        index_(static_cast<uint8_t>(c & 0xFF)),
        blue_(static_cast<uint8_t>(BlueOf(c))),
        green_(static_cast<uint8_t>(GreenOf(c))),
        red_(static_cast<uint8_t>(RedOf(c))),
        word_(c & 0x00FFFFFFu) {}

  // True for an 8-bit surface without exclusions: runs are plain memsets that callers may
  // issue themselves through Row0() and RowStep().
  bool Plain8() const { return bytes_ == 1 && excluded_ == nullptr; }
  uint8_t Index() const { return index_; }
  uint8_t* Row0() const { return surface_.Row(0); }
  // Bytes from drawing row y to row y + 1 (negative for bottom-up surfaces).
  ptrdiff_t RowStep() const {
    return surface_.topDown ? surface_.stride : -ptrdiff_t{surface_.stride};
  }

  // Row y, columns x0 .. x1 - 1, already inside the clip rectangle (x0 < x1).
  void Fill(int32_t y, int32_t x0, int32_t x1) const {
    uint8_t* row = surface_.Row(y);
    if (excluded_ == nullptr) {
      FillRun(row, x0, x1);
      return;
    }
    const uint8_t* ex = excluded_ + static_cast<size_t>(y) * static_cast<size_t>(surface_.width);
    int32_t x = x0;
    while (x < x1) {  // runs of visible pixels between excluded ones
      while (x < x1 && ex[x]) ++x;
      const int32_t start = x;
      while (x < x1 && !ex[x]) ++x;
      if (x > start) FillRun(row, start, x);
    }
  }

  // One pixel already inside the clip rectangle.
  void Put(int32_t x, int32_t y) const {
    if (excluded_ != nullptr &&
        excluded_[static_cast<size_t>(y) * static_cast<size_t>(surface_.width) + x])
      return;
    FillRun(surface_.Row(y), x, x + 1);
  }

 private:
  void FillRun(uint8_t* row, int32_t x0, int32_t x1) const {
    switch (bytes_) {
      case 1:
        std::memset(row + x0, index_, static_cast<size_t>(x1 - x0));
        return;
      case 3:
        for (uint8_t* p = row + static_cast<size_t>(x0) * 3; x0 < x1; ++x0, p += 3) {
          p[0] = blue_;
          p[1] = green_;
          p[2] = red_;
        }
        return;
      case 4:
        for (uint8_t* p = row + static_cast<size_t>(x0) * 4; x0 < x1; ++x0, p += 4)
          std::memcpy(p, &word_, 4);
        return;
      default:
        return;
    }
  }

  const Surface& surface_;
  const uint8_t* excluded_;
  int32_t bytes_;
  uint8_t index_, blue_, green_, red_;
  uint32_t word_;
};

// Scan conversion into a writer (defined in polygon_fill.cpp and wide_line.cpp).
void FillPolygonSpans(std::span<const Point> points, const Rect& clip, const SpanWriter& out);
void FillWideSegmentSpans(Point a, Point b, int32_t width, const Rect& clip, const SpanWriter& out);

}  // namespace velmo::gfx
