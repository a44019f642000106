// Reference membership tests; see reference_raster.h. Exact 128-bit integer arithmetic
// throughout, so the answers are the rules themselves.
#include "support/reference_raster.h"

namespace velmo::gfx::reference {
namespace {
using Wide = __int128;
Wide Abs(Wide v) {
  return v < 0 ? -v : v;
}
}  // namespace

bool PolygonCovers(std::span<const Point> points, int32_t x, int32_t y) {
  if (points.size() < 3) return false;
  bool inside = false;
  for (size_t i = 0; i < points.size(); ++i) {
    Point p = points[i];
    Point q = points[(i + 1) % points.size()];
    if (p.y == q.y) continue;
    if (p.y > q.y) std::swap(p, q);
    if (y < p.y || y >= q.y) continue;  // the centre line y + 0.5 misses the edge
    // xc = p.x + (y + 0.5 - p.y) * dx / dy <= x + 0.5, multiplied by 2 dy > 0.
    const Wide dx = Wide{q.x} - p.x;
    const Wide dy = Wide{q.y} - p.y;
    const Wide lhs = 2 * Wide{p.x} * dy + (2 * (Wide{y} - p.y) + 1) * dx;
    const Wide rhs = (2 * Wide{x} + 1) * dy;
    if (lhs <= rhs) inside = !inside;
  }
  return inside;
}

bool ThinLineCovers(Point a, Point b, int32_t x, int32_t y) {
  const Wide dx = Wide{b.x} - a.x;
  const Wide dy = Wide{b.y} - a.y;
  const bool xMajor = Abs(dx) >= Abs(dy);
  const Wide major = xMajor ? Abs(dx) : Abs(dy);
  const Wide minor = xMajor ? Abs(dy) : Abs(dx);
  if (major == 0) return false;
  const Wide dMajor = xMajor ? dx : dy;
  const Wide dMinor = xMajor ? dy : dx;
  const Wide pMajor = xMajor ? Wide{x} - a.x : Wide{y} - a.y;
  const Wide pMinor = xMajor ? Wide{y} - a.y : Wide{x} - a.x;
  const Wide i = dMajor < 0 ? -pMajor : pMajor;  // step index of this column (or row)
  if (i < 0 || i >= major) return false;
  const Wide offset = (2 * i * minor + major) / (2 * major);
  return pMinor == (dMinor < 0 ? -offset : offset);
}

bool WideLineCovers(Point a, Point b, int32_t width, int32_t x, int32_t y) {
  const Wide w2 = Wide{width} * width;
  const Wide dx = Wide{b.x} - a.x, dy = Wide{b.y} - a.y;
  const Wide vx = Wide{x} - a.x, vy = Wide{y} - a.y;
  const Wide t = vx * dx + vy * dy;
  const Wide len2 = dx * dx + dy * dy;
  if (t <= 0) return 4 * (vx * vx + vy * vy) <= w2;
  if (t >= len2) {
    const Wide ux = Wide{x} - b.x, uy = Wide{y} - b.y;
    return 4 * (ux * ux + uy * uy) <= w2;
  }
  const Wide cross = dx * vy - dy * vx;
  return 4 * cross * cross <= w2 * len2;
}

}  // namespace velmo::gfx::reference
