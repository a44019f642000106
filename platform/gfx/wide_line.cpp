// Wide-pen strokes: the pixels within w / 2 of a segment (a capsule with round ends). Each
// row's run is first estimated in floating point, widened by a pixel on both sides, and then
// trimmed with the exact integer test, so the result is exactly the documented set while the
// per-row cost stays a handful of operations.
#include <algorithm>
#include <cmath>

#include "platform/gfx/span_writer.h"

namespace velmo::gfx {
namespace {

using Wide = __int128;

struct Capsule {
  int64_t ax, ay, bx, by;  // end points
  int64_t dx, dy;          // b - a
  int64_t width;           // pen width w, 2 .. kMaxPenWidth
  Wide len2;               // dx^2 + dy^2
};

// Exact: 4 * dist((x, y), segment)^2 <= w^2. Magnitudes: coordinates differ by < 2^33, so
// dot products stay below 2^67; the cross product is squared only after the cheap reject
// bounds it by w (|dx| + |dy|) / 2 < 2^47.
bool Inside(const Capsule& c, int64_t x, int64_t y) {
  const Wide w2 = Wide{c.width} * c.width;
  const Wide vx = x - c.ax;
  const Wide vy = y - c.ay;
  const Wide t = vx * c.dx + vy * c.dy;
  if (t <= 0) return 4 * (vx * vx + vy * vy) <= w2;
  if (t >= c.len2) {
    const Wide ux = x - c.bx;
    const Wide uy = y - c.by;
    return 4 * (ux * ux + uy * uy) <= w2;
  }
  Wide cross = Wide{c.dx} * vy - Wide{c.dy} * vx;
  if (cross < 0) cross = -cross;
  const Wide manhattan = Wide{c.dx < 0 ? -c.dx : c.dx} + (c.dy < 0 ? -c.dy : c.dy);
  if (2 * cross > Wide{c.width} * manhattan) return false;
  return 4 * cross * cross <= w2 * c.len2;
}

struct Interval {
  double lo = 1.0;
  double hi = 0.0;  // empty while lo > hi
  bool Empty() const { return lo > hi; }
};

Interval Join(Interval a, Interval b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return Interval{std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

Interval DiscRow(int64_t cx, int64_t cy, double radius, int64_t y) {
  const double d = static_cast<double>(y - cy);
  const double h2 = radius * radius - d * d;
  if (h2 < -2.0 * radius) return {};
  const double h = std::sqrt(std::max(0.0, h2));
  return Interval{static_cast<double>(cx) - h - 1.0, static_cast<double>(cx) + h + 1.0};
}

// Row y of the band between the end caps: perpendicular distance <= r and projection
// within the segment, each widened by one pixel. The numerators are formed exactly in 128
// bits and only then divided in floating point, so an estimate near the visible columns is
// accurate even for end points near the int32 limits.
Interval BandRow(const Capsule& c, double radius, int64_t y) {
  const Wide ry = y - c.ay;
  const double len = std::sqrt(static_cast<double>(c.len2));
  Interval band{-1e300, 1e300};
  // cross = dx * ry - dy * (x - ax), |cross| <= r * len  <=>  x = (ax dy + dx ry -+ r len) / dy.
  if (c.dy != 0) {
    const double base = static_cast<double>(Wide{c.ax} * c.dy + Wide{c.dx} * ry);
    const double dy = static_cast<double>(c.dy);
    const double x1 = (base - radius * len) / dy;
    const double x2 = (base + radius * len) / dy;
    band.lo = std::min(x1, x2) - 1.0;
    band.hi = std::max(x1, x2) + 1.0;
  } else if (std::fabs(static_cast<double>(ry)) > radius + 1.0) {
    return {};
  }
  // t = dx * (x - ax) + dy * ry within [0, len^2]  <=>  x = (ax dx + T - dy ry) / dx.
  if (c.dx != 0) {
    const Wide base = Wide{c.ax} * c.dx - Wide{c.dy} * ry;
    const double dx = static_cast<double>(c.dx);
    const double x1 = static_cast<double>(base) / dx;
    const double x2 = static_cast<double>(base + c.len2) / dx;
    band.lo = std::max(band.lo, std::min(x1, x2) - 1.0);
    band.hi = std::min(band.hi, std::max(x1, x2) + 1.0);
  } else {
    const Wide t = Wide{c.dy} * ry;
    if (t < 0 || t > c.len2) return {};
  }
  return band;
}

}  // namespace

void FillWideSegmentSpans(Point a, Point b, int32_t width, const Rect& clip,
                          const SpanWriter& out) {
  if (clip.Empty()) return;
  Capsule c;
  c.ax = a.x;
  c.ay = a.y;
  c.bx = b.x;
  c.by = b.y;
  c.dx = c.bx - c.ax;
  c.dy = c.by - c.ay;
  c.width = std::clamp(width, 2, kMaxPenWidth);
  c.len2 = Wide{c.dx} * c.dx + Wide{c.dy} * c.dy;
  const double radius = static_cast<double>(c.width) / 2.0;
  const int64_t reach = c.width / 2 + 1;
  const int64_t yTop = std::max<int64_t>(clip.top, std::min(c.ay, c.by) - reach);
  const int64_t yBottom = std::min<int64_t>(clip.bottom, std::max(c.ay, c.by) + reach + 1);
  for (int64_t y = yTop; y < yBottom; ++y) {
    Interval row = Join(DiscRow(c.ax, c.ay, radius, y), DiscRow(c.bx, c.by, radius, y));
    if (c.len2 != 0) row = Join(row, BandRow(c, radius, y));
    if (row.Empty()) continue;
    // Estimated run, cut to the clip, then trimmed exactly from both ends. The run of
    // inside pixels is contiguous (a capsule is convex), so trimming finds it exactly.
    int64_t x0 = static_cast<int64_t>(std::max(std::floor(row.lo), static_cast<double>(clip.left)));
    int64_t x1 =
        static_cast<int64_t>(std::min(std::ceil(row.hi), static_cast<double>(clip.right - 1)));
    while (x0 <= x1 && !Inside(c, x0, y)) ++x0;
    while (x1 >= x0 && !Inside(c, x1, y)) --x1;
    if (x0 <= x1)
      out.Fill(static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1 + 1));
  }
}

}  // namespace velmo::gfx
