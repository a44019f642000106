// Cubic Bezier flattening. The piece count per curve comes from Wang's bound: n pieces keep
// the chord within (3/4) * max|second difference| / n^2 of the curve, so
// n = ceil(sqrt(0.75 * M / tolerance)) with a tolerance of 0.2 pixel.
#include <algorithm>
#include <cmath>

#include "platform/gfx/draw_context.h"

namespace velmo::gfx {
namespace {

constexpr double kTolerance = 0.2;  // pixels
constexpr int32_t kMaxPieces = 4096;

int32_t RoundToInt(double v) {
  const double r = std::floor(v + 0.5);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(r);
}

int32_t PieceCount(const Point& p0, const Point& p1, const Point& p2, const Point& p3) {
  const double ax = static_cast<double>(p0.x) - 2.0 * p1.x + p2.x;
  const double ay = static_cast<double>(p0.y) - 2.0 * p1.y + p2.y;
  const double bx = static_cast<double>(p1.x) - 2.0 * p2.x + p3.x;
  const double by = static_cast<double>(p1.y) - 2.0 * p2.y + p3.y;
  const double m = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
  const double n = std::ceil(std::sqrt(0.75 * m / kTolerance));
  if (!(n >= 1.0)) return 1;
  return n > kMaxPieces ? kMaxPieces : static_cast<int32_t>(n);
}

}  // namespace

void FlattenBezier(std::span<const Point> points, std::vector<Point>& out) {
  if (points.size() < 4) return;
  const size_t start = out.size();
  out.push_back(points[0]);
  for (size_t k = 0; k + 3 < points.size(); k += 3) {
    const Point& p0 = points[k];
    const Point& p1 = points[k + 1];
    const Point& p2 = points[k + 2];
    const Point& p3 = points[k + 3];
    const int32_t n = PieceCount(p0, p1, p2, p3);
    for (int32_t i = 1; i <= n; ++i) {
      Point q = p3;
      if (i < n) {
        const double t = static_cast<double>(i) / n;
        const double s = 1.0 - t;
        const double w0 = s * s * s, w1 = 3.0 * s * s * t, w2 = 3.0 * s * t * t, w3 = t * t * t;
        q.x = RoundToInt(w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x);
        q.y = RoundToInt(w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y);
      }
      if (!(q == out.back())) out.push_back(q);
    }
  }
  // A chain that collapsed to one point still yields a (zero-length) segment.
  if (out.size() == start + 1) out.push_back(out.back());
}

}  // namespace velmo::gfx
