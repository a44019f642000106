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

struct Cubic {
  double x[4], y[4];
};

void Append(std::vector<Point>& out, double x, double y) {
  const Point q{RoundToInt(x), RoundToInt(y)};
  if (!(q == out.back())) out.push_back(q);
}

int32_t PieceCount(const Cubic& c) {
  const double ax = c.x[0] - 2.0 * c.x[1] + c.x[2], ay = c.y[0] - 2.0 * c.y[1] + c.y[2];
  const double bx = c.x[1] - 2.0 * c.x[2] + c.x[3], by = c.y[1] - 2.0 * c.y[2] + c.y[3];
  const double m = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
  const double n = std::ceil(std::sqrt(0.75 * m / kTolerance));
  if (!(n >= 1.0)) return 1;
  return n > kMaxPieces ? kMaxPieces : static_cast<int32_t>(n);
}

// The control hull lies entirely outside `cull`.
bool Outside(const Cubic& c, const Rect& cull) {
  const double minX = std::min({c.x[0], c.x[1], c.x[2], c.x[3]});
  const double maxX = std::max({c.x[0], c.x[1], c.x[2], c.x[3]});
  const double minY = std::min({c.y[0], c.y[1], c.y[2], c.y[3]});
  const double maxY = std::max({c.y[0], c.y[1], c.y[2], c.y[3]});
  return maxX < cull.left - 1.0 || minX > cull.right + 1.0 || maxY < cull.top - 1.0 ||
         minY > cull.bottom + 1.0;
}

void Uniform(const Cubic& c, int32_t n, std::vector<Point>& out, const Point* end) {
  for (int32_t i = 1; i <= n; ++i) {
    if (i == n && end != nullptr) {
      if (!(*end == out.back())) out.push_back(*end);
      return;
    }
    const double t = static_cast<double>(i) / n;
    const double s = 1.0 - t;
    const double w0 = s * s * s, w1 = 3.0 * s * s * t, w2 = 3.0 * s * t * t, w3 = t * t * t;
    Append(out, w0 * c.x[0] + w1 * c.x[1] + w2 * c.x[2] + w3 * c.x[3],
           w0 * c.y[0] + w1 * c.y[1] + w2 * c.y[2] + w3 * c.y[3]);
  }
}

// Splits curves that need many pieces in halves (de Casteljau) so that parts far outside the
// culling rectangle cost one chord each; `end` is the exact integer end point of the whole
// curve, used for its last piece.
void Flatten(const Cubic& c, const Rect* cull, int depth, std::vector<Point>& out,
             const Point* end) {
  if (cull != nullptr && Outside(c, *cull)) {
    if (end != nullptr) {
      if (!(*end == out.back())) out.push_back(*end);
    } else {
      Append(out, c.x[3], c.y[3]);
    }
    return;
  }
  const int32_t n = PieceCount(c);
  if (cull == nullptr || n <= 32 || depth >= 12) {
    Uniform(c, n, out, end);
    return;
  }
  Cubic left, right;
  for (int k = 0; k < 2; ++k) {
    const double* v = k == 0 ? c.x : c.y;
    double* l = k == 0 ? left.x : left.y;
    double* r = k == 0 ? right.x : right.y;
    const double m01 = (v[0] + v[1]) / 2, m12 = (v[1] + v[2]) / 2, m23 = (v[2] + v[3]) / 2;
    const double m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2, mid = (m012 + m123) / 2;
    l[0] = v[0], l[1] = m01, l[2] = m012, l[3] = mid;
    r[0] = mid, r[1] = m123, r[2] = m23, r[3] = v[3];
  }
  Flatten(left, cull, depth + 1, out, nullptr);
  Flatten(right, cull, depth + 1, out, end);
}

}  // namespace

void FlattenBezier(std::span<const Point> points, std::vector<Point>& out, const Rect* cull) {
  if (points.size() < 4) return;
  const size_t start = out.size();
  out.push_back(points[0]);
  for (size_t k = 0; k + 3 < points.size(); k += 3) {
    Cubic c;
    for (int i = 0; i < 4; ++i) {
      c.x[i] = static_cast<double>(points[k + i].x);
      c.y[i] = static_cast<double>(points[k + i].y);
    }
    Flatten(c, cull, 0, out, &points[k + 3]);
  }
  // A chain that collapsed to one point still yields a (zero-length) segment.
  if (out.size() == start + 1) out.push_back(out.back());
}

}  // namespace velmo::gfx
