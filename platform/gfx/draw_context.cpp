// Drawing context state (pen, brush, clip, position) and the operations that are not scan
// conversion: lines, rectangles, masks, inversion. Scan conversion lives in polygon_fill.cpp
// and wide_line.cpp, copies in stretch_copy.cpp, curve flattening in bezier.cpp.
#include "platform/gfx/draw_context.h"

#include <algorithm>

#include "platform/gfx/line_walk.h"
#include "platform/gfx/span_writer.h"

namespace velmo::gfx {

// Holds the clip as two parts: the rectangle clip_, which every setter here cuts to the surface,
// and excluded_, a byte map that exists only after something has been excluded. Each drawing
// operation first cuts its area to clip_, which keeps row and column offsets on the surface, and
// then writes through a SpanWriter or, for blending and inversion, straight into the rows with its
// own exclusion test. Lines, polygon outlines and curves all end in StrokeSegment, which picks the
// thin or wide path from the pen.
DrawContext::DrawContext(const Surface& target) : target_(target) {
  if (target_.Empty() ||
      (target_.bitsPerPixel != 8 && target_.bitsPerPixel != 24 && target_.bitsPerPixel != 32)) {
    // An unsupported depth is treated like no surface: the bounds and clip set below become empty,
    // so drawing calls return early.
    target_ = Surface{};
  }
  output_ = Bounds();
  clip_ = Bounds();
}

Pen DrawContext::SelectPen(const Pen& pen) {
  const Pen old = pen_;
  pen_ = pen;
  return old;
}

Brush DrawContext::SelectBrush(const Brush& brush) {
  const Brush old = brush_;
  brush_ = brush;
  return old;
}

void DrawContext::IntersectClipRect(const Rect& r) {
  clip_ = Intersect(clip_, r);
}

void DrawContext::ResetClip() {
  clip_ = Intersect(Rect{0, 0, output_.right, output_.bottom}, Bounds());
  // An empty map means nothing is excluded; the next exclusion assigns a fresh zeroed one.
  excluded_.clear();
}

void DrawContext::RemoveClip() {
  clip_ = Bounds();
  excluded_.clear();
}

void DrawContext::ExcludeClipRect(const Rect& r) {
  const Rect cut = Intersect(r, Bounds());
  if (cut.Empty()) return;
  // The map is made on the first exclusion, and later ones add to it. The cast comes before the
  // multiplication so that the pixel count is not computed in 32 bits.
  if (excluded_.empty()) excluded_.assign(static_cast<size_t>(target_.width) * target_.height, 0);
  for (int32_t y = cut.top; y < cut.bottom; ++y) {
    uint8_t* row = excluded_.data() + static_cast<size_t>(y) * target_.width;
    std::fill(row + cut.left, row + cut.right, uint8_t{1});
  }
}

void DrawContext::ExcludeClipMask(const CoverageMask& mask) {
  if (mask.Empty() || !HasSurface()) return;
  const Rect cut = Intersect(mask.Bounds(), Bounds());
  if (cut.Empty()) return;
  if (excluded_.empty()) excluded_.assign(static_cast<size_t>(target_.width) * target_.height, 0);
  for (int32_t y = cut.top; y < cut.bottom; ++y) {
    uint8_t* row = excluded_.data() + static_cast<size_t>(y) * target_.width;
    for (int32_t x = cut.left; x < cut.right; ++x)
      if (mask.At(x - mask.left, y - mask.top) >= CoverageMask::kInside) row[x] = 1;
  }
}

bool DrawContext::PixelVisible(int32_t x, int32_t y) const {
  if (!clip_.Contains(x, y)) return false;
  // The clip test above must come first: it proves that x and y lie on the surface, so the index
  // stays inside the map.
  return excluded_.empty() || !excluded_[static_cast<size_t>(y) * target_.width + x];
}

void DrawContext::ThinSegment(Point a, Point b, Color c) {
  const WalkRange range = LineWalkRangeWithin(a, b, clip_);
  if (range.first >= range.last) return;
  const SpanWriter out(*this, c);
  if (!out.Plain8()) {
    WalkLineSteps(a, b, range.first, range.last,
                  [&](int32_t x, int32_t y, int64_t) { out.Put(x, y); });
    return;
  }
  // 8-bit fast path: the same Bresenham walk as WalkLineSteps, moving a byte pointer. The
  // pointer steps by `majorDelta` per pixel and by `minorDelta` when the error term carries;
  // the window cut guarantees every visited pixel lies in the clip.
  const int64_t dx = int64_t{b.x} - a.x;
  // 64-bit differences, because two int32 coordinates can lie almost 2^32 apart.
  const int64_t dy = int64_t{b.y} - a.y;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  // The walk moves one pixel along the longer axis per step, with ties going to x. For dx = 3, dy
  // = -7: major is 7, minor 3, majorDelta one row up and minorDelta one byte right.
  const int64_t major = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
  const int64_t minor = xMajor ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
  const ptrdiff_t rowStep = out.RowStep();
  const ptrdiff_t xDelta = dx < 0 ? -1 : 1;
  const ptrdiff_t yDelta = dy < 0 ? -rowStep : rowStep;
  const ptrdiff_t majorDelta = xMajor ? xDelta : yDelta;
  const ptrdiff_t minorDelta = xMajor ? yDelta : xDelta;
  int64_t x0 = 0, y0 = 0;
  // Runs the shared walk for a single step just to learn the first visible pixel, which may be far
  // from a.
  WalkLineSteps(a, b, range.first, range.first + 1, [&](int32_t x, int32_t y, int64_t) {
    x0 = x;
    y0 = y;
  });
  // The error term as it stands after range.first steps, starting from major. With major 7, minor
  // 3 and first 2 it is 19 % 14 = 5, the same as stepping 7, 13, 19 - 14. The product can pass
  // 2^64, hence the 128-bit type.
  const __int128 num = static_cast<__int128>(2 * range.first) * minor + major;
  int64_t rem = static_cast<int64_t>(num % (2 * major));
  const int64_t twoM = 2 * major, twoMinor = 2 * minor;
  uint8_t* p = out.Row0() + rowStep * y0 + x0;
  const uint8_t index = out.Index();
  for (int64_t n = range.last - range.first; n > 0; --n) {
    *p = index;
    p += majorDelta;
    // Branch-free carry: m = -1 when there is none (t < 0), else 0.
    const int64_t t = rem + twoMinor - twoM;
    // With twoM 14 and twoMinor 6, rem 7 gives t = -1, so m is -1, rem becomes 13 and the minor
    // axis stays put. Next t = 5, so m is 0, rem becomes 5 and p also takes minorDelta.
    const int64_t m = t >> 63;
    rem = t + (twoM & m);
    p += minorDelta & ~m;
  }
}

void DrawContext::WideSegment(Point a, Point b, int32_t width, Color c) {
  FillWideSegmentSpans(a, b, width, clip_, SpanWriter(*this, c));
}

void DrawContext::StrokeSegment(Point a, Point b) {
  // LineTo and Polyline leave the surface and clip tests to this line.
  if (pen_.style != PenStyle::kSolid || !HasSurface() || clip_.Empty()) return;
  if (pen_.width <= 1) {
    ThinSegment(a, b, pen_.color);
  } else {
    WideSegment(a, b, pen_.width, pen_.color);
  }
}

void DrawContext::LineTo(Point p) {
  StrokeSegment(position_, p);
  // The position moves even when a null pen or an empty clip draws nothing.
  position_ = p;
}

void DrawContext::FillRect(const Rect& r, Color c) {
  if (!HasSurface()) return;
  const Rect cut = Intersect(r, clip_);
  if (cut.Empty()) return;
  const SpanWriter out(*this, c);
  for (int32_t y = cut.top; y < cut.bottom; ++y) out.Fill(y, cut.left, cut.right);
}

void DrawContext::FillRect(const Rect& r) {
  if (brush_.style == BrushStyle::kSolid) FillRect(r, brush_.color);
}

void DrawContext::Polygon(std::span<const Point> points) {
  if (!HasSurface() || points.size() < 2 || clip_.Empty()) return;
  // The fill comes before the outline so that the pen's pixels end up on top.
  if (brush_.style == BrushStyle::kSolid && points.size() >= 3)
    FillPolygonSpans(points, clip_, SpanWriter(*this, brush_.color));
  if (pen_.style != PenStyle::kSolid) return;
  // The last segment runs back to point 0. A thin segment omits its end point, but the next one
  // starts there, so the outline has no gaps; two points give a line there and back.
  for (size_t i = 0; i < points.size(); ++i)
    StrokeSegment(points[i], points[i + 1 == points.size() ? 0 : i + 1]);
}

void DrawContext::Polyline(std::span<const Point> points) {
  if (pen_.style != PenStyle::kSolid) return;
  // Written as i + 1 < size() because size() - 1 would wrap around for an empty span.
  for (size_t i = 0; i + 1 < points.size(); ++i) StrokeSegment(points[i], points[i + 1]);
}

void DrawContext::PolyBezier(std::span<const Point> points) {
  if (pen_.style != PenStyle::kSolid || !HasSurface()) return;
  // FlattenBezier appends, so the previous curve must go first; clear() keeps the storage.
  scratch_.clear();
  // A wide stroke reaches half its width beyond its centre line, so a curve just outside the clip
  // can still mark pixels inside it. Growing by the full, capped width keeps such parts from being
  // culled.
  const int32_t grow = std::clamp(pen_.width, 1, kMaxPenWidth);
  const Rect cull{clip_.left - grow, clip_.top - grow, clip_.right + grow, clip_.bottom + grow};
  FlattenBezier(points, scratch_, &cull);
  Polyline(scratch_);
}

void DrawContext::SetPixel(int32_t x, int32_t y, Color c) {
  if (!PixelVisible(x, y)) return;
  SpanWriter(*this, c).Put(x, y);
}

void DrawContext::FillMask(const CoverageMask& mask, Color c) {
  if (mask.Empty() || !HasSurface()) return;
  const Rect cut = Intersect(mask.Bounds(), clip_);
  if (cut.Empty()) return;
  const SpanWriter out(*this, c);
  for (int32_t y = cut.top; y < cut.bottom; ++y) {
    int32_t x = cut.left;
    while (x < cut.right) {  // runs of inside pixels
      while (x < cut.right && mask.At(x - mask.left, y - mask.top) < CoverageMask::kInside) ++x;
      const int32_t start = x;
      while (x < cut.right && mask.At(x - mask.left, y - mask.top) >= CoverageMask::kInside) ++x;
      // The run is empty when the row ends in outside pixels. Coverage 0, 200, 130, 90 gives one
      // fill of the second and third pixels.
      if (x > start) out.Fill(y, start, x);
    }
  }
}

void DrawContext::BlendMask(const CoverageMask& mask, Color c) {
  // 8-bit pixels are palette indices, which cannot be mixed arithmetically.
  if (target_.bitsPerPixel == 8) {
    FillMask(mask, c);
    return;
  }
  if (mask.Empty() || !HasSurface()) return;
  const Rect cut = Intersect(mask.Bounds(), clip_);
  if (cut.Empty()) return;
  const int32_t bytes = target_.BytesPerPixel();
  // In the order the bytes lie in a pixel; a 32-bit pixel's fourth byte is left unchanged.
  const uint32_t channel[3] = {BlueOf(c), GreenOf(c), RedOf(c)};
  for (int32_t y = cut.top; y < cut.bottom; ++y) {
    uint8_t* row = target_.Row(y);
    for (int32_t x = cut.left; x < cut.right; ++x) {
      const uint32_t a = mask.At(x - mask.left, y - mask.top);
      if (a == 0 || !PixelVisible(x, y)) continue;
      uint8_t* p = row + static_cast<size_t>(x) * bytes;
      // Adding 127 rounds the division by 255. Channel 200 at a = 128 over 0 gives 25727 / 255 =
      // 100, and a = 255 gives exactly the new channel.
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>((channel[k] * a + p[k] * (255 - a) + 127) / 255);
    }
  }
}

void DrawContext::Invert(const Rect& r) {
  if (!HasSurface()) return;
  const Rect cut = Intersect(r, clip_);
  if (cut.Empty()) return;
  const int32_t bytes = target_.BytesPerPixel();
  for (int32_t y = cut.top; y < cut.bottom; ++y) {
    uint8_t* row = target_.Row(y);
    for (int32_t x = cut.left; x < cut.right; ++x) {
      if (!excluded_.empty() && excluded_[static_cast<size_t>(y) * target_.width + x]) continue;
      uint8_t* p = row + static_cast<size_t>(x) * bytes;
      // Flips all bytes, including the fourth of a 32-bit pixel and the index of an 8-bit one, so
      // inverting the same pixels twice restores them.
      for (int32_t k = 0; k < bytes; ++k) p[k] = static_cast<uint8_t>(~p[k]);
    }
  }
}

}  // namespace velmo::gfx
