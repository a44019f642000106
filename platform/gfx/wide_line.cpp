// Wide-pen strokes: the pixels within w / 2 of a segment (a capsule with round ends). Each
// row's run is first estimated in floating point, widened by a pixel on both sides, and then
// trimmed with the exact integer test, so the result is exactly the documented set while the
// per-row cost stays a handful of operations.
#include <algorithm>
#include <cmath>
#include <cstring>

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

// Rows of a capsule whose end points lie within 2^24 of the origin. Every bound of the row's
// run is a closed-form expression evaluated in double precision with an error far below
// kSlack; only when a bound falls within kSlack of a pixel position does the exact test
// decide that pixel. Long on purpose (the per-row work of every wide stroke); invariant: on
// return of each row, [x0, x1] is exactly the set of inside pixels of that row within the
// clip.
constexpr double kSlack = 1e-6;
constexpr int64_t kFastLimit = int64_t{1} << 24;

// floor and ceil for |v| < 2^62 as inline integer arithmetic (the library calls they
// replace dominate the per-row cost on targets without a rounding instruction).
inline int64_t FloorToInt(double v) {
  const int64_t i = static_cast<int64_t>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
}
inline int64_t CeilToInt(double v) {
  const int64_t i = static_cast<int64_t>(v);
  return i + (v > static_cast<double>(i) ? 1 : 0);
}

template <class FillRow>
void FastWideRows(const Capsule& c, const Rect& clip, FillRow fill) {
  const double r = static_cast<double>(c.width) / 2.0;
  const double r2 = r * r;
  const double ax = static_cast<double>(c.ax), ay = static_cast<double>(c.ay);
  const double bx = static_cast<double>(c.bx), by = static_cast<double>(c.by);
  const double dx = static_cast<double>(c.dx), dy = static_cast<double>(c.dy);
  const double len2 = static_cast<double>(c.len2);
  const bool band = c.len2 != 0;
  const double halfBand = dy != 0 ? r * std::sqrt(len2) / std::fabs(dy) : 0.0;
  const double slopeXY = dy != 0 ? dx / dy : 0.0;  // band centre moves this much per row
  const double slopeYX = dx != 0 ? dy / dx : 0.0;  // t = 0 bound moves by -this per row
  const double tSpan = dx != 0 ? len2 / dx : 0.0;  // t = len2 bound is this beyond t = 0
  const int64_t reach = c.width / 2 + 1;
  const int64_t yTop = std::max<int64_t>(clip.top, std::min(c.ay, c.by) - reach);
  const int64_t yBottom = std::min<int64_t>(clip.bottom, std::max(c.ay, c.by) + reach + 1);
  for (int64_t y = yTop; y < yBottom; ++y) {
    const double fy = static_cast<double>(y);
    double lo = 1e300, hi = -1e300;
    const double da = fy - ay, db = fy - by;
    if (da * da <= r2) {
      const double h = std::sqrt(r2 - da * da);
      lo = std::min(lo, ax - h);
      hi = std::max(hi, ax + h);
    }
    if (db * db <= r2) {
      const double h = std::sqrt(r2 - db * db);
      lo = std::min(lo, bx - h);
      hi = std::max(hi, bx + h);
    }
    if (band) {
      double bl = -1e300, br = 1e300;
      bool any = true;
      if (dy != 0) {
        const double centre = ax + slopeXY * da;
        bl = centre - halfBand;
        br = centre + halfBand;
      } else {
        any = da * da <= r2;
      }
      if (dx != 0) {
        const double t0 = ax - slopeYX * da;
        const double t1 = t0 + tSpan;
        bl = std::max(bl, std::min(t0, t1));
        br = std::min(br, std::max(t0, t1));
      } else {
        const double t = dy * da;
        any = any && t >= 0 && t <= len2;
      }
      if (any && bl <= br + kSlack) {
        lo = std::min(lo, bl);
        hi = std::max(hi, br);
      }
    }
    if (lo > hi + kSlack) continue;
    // Left end: ceil(lo), unless lo is within the slack of a pixel, then the exact test.
    int64_t x0 = CeilToInt(lo);
    const int64_t nearLo = FloorToInt(lo + 0.5);
    if (std::fabs(lo - static_cast<double>(nearLo)) < kSlack)
      x0 = Inside(c, nearLo, y) ? nearLo : nearLo + 1;
    int64_t x1 = FloorToInt(hi);
    const int64_t nearHi = FloorToInt(hi + 0.5);
    if (std::fabs(hi - static_cast<double>(nearHi)) < kSlack)
      x1 = Inside(c, nearHi, y) ? nearHi : nearHi - 1;
    x0 = std::max<int64_t>(x0, clip.left);
    x1 = std::min<int64_t>(x1, clip.right - int64_t{1});
    if (x0 <= x1)
      fill(static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1 + 1));
  }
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
  const auto small = [](int64_t v) { return v > -kFastLimit && v < kFastLimit; };
  if (small(c.ax) && small(c.ay) && small(c.bx) && small(c.by)) {
    if (out.Plain8()) {
      uint8_t* const row0 = out.Row0();
      const ptrdiff_t step = out.RowStep();
      const uint8_t index = out.Index();
      FastWideRows(c, clip, [=](int32_t y, int32_t x0, int32_t x1) {
        std::memset(row0 + step * y + x0, index, static_cast<size_t>(x1 - x0));
      });
    } else {
      FastWideRows(c, clip, [&](int32_t y, int32_t x0, int32_t x1) { out.Fill(y, x0, x1); });
    }
    return;
  }
  // Far end points: estimates from exact 128-bit numerators, trimmed by the exact test.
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
