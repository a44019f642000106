// Affine triangle mapping: the triangle is split at its middle vertex into an upper and a lower
// part, each walked row by row between the long edge (top to bottom) and the short edge of the
// part. u and v follow constant screen gradients, stepped in 32-bit floats as the warp and
// symmetry maps were always built, so that maps come out the same pixel for pixel.
#include "raster/map_triangle.h"

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// Vertices farther out than this are refused, so that row and column numbers fit in 32 bits.
constexpr float kMaxCoordinate = 16777216.0f;

struct Gradients {
  float dudx, dudy, dvdx, dvdy;
};

// One edge walked from A (above) to B.
struct Edge {
  float x, xStep;  // x at the current row, change per row
  float u, uStep;  // u at the edge, change per row
  float v, vStep;
  int32_t y;     // current row
  int32_t rows;  // rows left
};

Edge MakeEdge(const TriangleVertex& a, const TriangleVertex& b, const Gradients& g) {
  Edge e{};
  e.y = static_cast<int32_t>(std::ceil(a.y));
  e.rows = static_cast<int32_t>(std::ceil(b.y)) - e.y;
  float dy = b.y - a.y;
  if (e.rows <= 0 || !(dy > 0)) {
    e.rows = 0;
    return e;
  }
  e.xStep = (b.x - a.x) / dy;
  float yPre = static_cast<float>(e.y) - a.y;
  e.x = a.x + yPre * e.xStep;
  float xPre = e.x - a.x;
  e.u = a.u + xPre * g.dudx + yPre * g.dudy;
  e.uStep = e.xStep * g.dudx + g.dudy;
  e.v = a.v + xPre * g.dvdx + yPre * g.dvdy;
  e.vStep = e.xStep * g.dvdx + g.dvdy;
  return e;
}

void Step(Edge& e) {
  e.x += e.xStep;
  e.u += e.uStep;
  e.v += e.vStep;
  ++e.y;
  --e.rows;
}

// Moves an edge n rows on at once (rows outside the destination are never walked one by one).
void SkipRows(Edge& e, int32_t n) {
  n = std::min(n, e.rows);
  if (n <= 0) return;
  float f = static_cast<float>(n);
  e.x += f * e.xStep;
  e.u += f * e.uStep;
  e.v += f * e.vStep;
  e.y += n;
  e.rows -= n;
}

int32_t ClampIndex(float f, int32_t limit) {
  if (!(f >= 0)) return 0;  // negative or NaN
  if (f >= static_cast<float>(limit)) return limit - 1;
  return static_cast<int32_t>(f);
}

// The entries of a source raster.
struct RasterSource {
  const MapRaster& raster;
  int32_t width() const { return raster.width; }
  int32_t height() const { return raster.height; }
  uint32_t operator()(int32_t u, int32_t v) const {
    return raster.entries[static_cast<size_t>(v) * raster.stride + u];
  }
};

// The identity raster of width x height entries, computed instead of read.
struct IdentitySource {
  int32_t w, h;
  int32_t width() const { return w; }
  int32_t height() const { return h; }
  uint32_t operator()(int32_t u, int32_t v) const {
    return static_cast<uint32_t>(v) * static_cast<uint32_t>(w) + static_cast<uint32_t>(u);
  }
};

// Fills one row between the left and right edges.
template <class Source>
void DrawSpan(MapRaster& dst, const Source& src, const Edge& left, const Edge& right,
              const Gradients& g) {
  int32_t y = left.y;
  if (y < 0 || y >= dst.height) return;
  float xsf = std::ceil(left.x);
  float xef = std::ceil(right.x);
  if (!(xsf < xef)) return;
  // Clip the span in float first so that huge coordinates never overflow an int.
  float lo = std::max(xsf, 0.0f);
  float hi = std::min(xef, static_cast<float>(dst.width));
  if (!(lo < hi)) return;
  int32_t xs = static_cast<int32_t>(lo);
  int32_t xe = static_cast<int32_t>(hi);
  float pre = static_cast<float>(xs) - left.x;
  float u = left.u + pre * g.dudx;
  float v = left.v + pre * g.dvdx;
  uint32_t* out = dst.entries + static_cast<size_t>(y) * dst.stride;
  // u and v move linearly along the span: when both ends lie inside the source by more than
  // the rounding the stepped sums can gather (each add errs by at most 2^-24 of the value), no
  // pixel needs clamping.
  float count = static_cast<float>(xe - xs - 1);
  float uEnd = u + count * g.dudx;
  float vEnd = v + count * g.dvdx;
  float largest = std::max(std::max(std::fabs(u), std::fabs(uEnd)),
                           std::max(std::max(std::fabs(v), std::fabs(vEnd)), 1.0f));
  float margin = 1.0f + count * largest * (1.0f / 8388608.0f);
  float uMax = static_cast<float>(src.width()) - margin;
  float vMax = static_cast<float>(src.height()) - margin;
  if (std::min(u, uEnd) >= margin && std::max(u, uEnd) < uMax && std::min(v, vEnd) >= margin &&
      std::max(v, vEnd) < vMax) {
    for (int32_t x = xs; x < xe; ++x) {
      out[x] = src(static_cast<int32_t>(u), static_cast<int32_t>(v));
      u += g.dudx;
      v += g.dvdx;
    }
    return;
  }
  for (int32_t x = xs; x < xe; ++x) {
    out[x] = src(ClampIndex(u, src.width()), ClampIndex(v, src.height()));
    u += g.dudx;
    v += g.dvdx;
  }
}

// Walks the rows that both edges share, drawing between them, and steps both.
template <class Source>
void WalkPart(MapRaster& dst, const Source& src, Edge& left, Edge& right, int32_t rows,
              const Gradients& g) {
  int32_t skip = std::min(rows, std::max(0, -left.y));
  SkipRows(left, skip);
  SkipRows(right, skip);
  rows -= skip;
  for (int32_t i = 0; i < rows; ++i) {
    DrawSpan(dst, src, left, right, g);
    Step(left);
    Step(right);
  }
}

template <class Source>
void MapTriangleFrom(MapRaster& dst, const Source& src, const TriangleVertex& p0,
                     const TriangleVertex& p1, const TriangleVertex& p2) {
  if (dst.entries == nullptr) return;
  float d = (p1.x - p2.x) * (p0.y - p2.y) - (p0.x - p2.x) * (p1.y - p2.y);
  if (!(d != 0) || !std::isfinite(d)) return;
  for (const TriangleVertex* p : {&p0, &p1, &p2})
    if (!(std::fabs(p->x) <= kMaxCoordinate && std::fabs(p->y) <= kMaxCoordinate)) return;
  Gradients g;
  g.dudx = ((p1.u - p2.u) * (p0.y - p2.y) - (p0.u - p2.u) * (p1.y - p2.y)) / d;
  g.dudy = -((p1.u - p2.u) * (p0.x - p2.x) - (p0.u - p2.u) * (p1.x - p2.x)) / d;
  g.dvdx = ((p1.v - p2.v) * (p0.y - p2.y) - (p0.v - p2.v) * (p1.y - p2.y)) / d;
  g.dvdy = -((p1.v - p2.v) * (p0.x - p2.x) - (p0.v - p2.v) * (p1.x - p2.x)) / d;

  const TriangleVertex* top = &p0;
  const TriangleVertex* mid = &p1;
  const TriangleVertex* bot = &p2;
  if (mid->y < top->y) std::swap(top, mid);
  if (bot->y < mid->y) std::swap(mid, bot);
  if (mid->y < top->y) std::swap(top, mid);
  // Middle vertex left of the long edge: the long edge is on the right.
  float side = (bot->x - top->x) * (mid->y - top->y) - (mid->x - top->x) * (bot->y - top->y);
  bool midLeft = side > 0;

  Edge longEdge = MakeEdge(*top, *bot, g);
  Edge upper = MakeEdge(*top, *mid, g);
  Edge lower = MakeEdge(*mid, *bot, g);
  if (longEdge.rows <= 0) return;
  // Rows are bounded by the destination so that a far-away triangle costs nothing.
  auto limitRows = [&](Edge& e) {
    if (e.y >= dst.height) e.rows = 0;
    if (e.y + e.rows > dst.height) e.rows = std::max(0, dst.height - e.y);
  };
  limitRows(upper);
  limitRows(lower);
  if (midLeft) {
    WalkPart(dst, src, upper, longEdge, upper.rows, g);
    // The long edge continues where the upper part stopped; realign it with the lower edge's
    // first row (they agree unless rows were cut off below the destination).
    SkipRows(longEdge, lower.y - longEdge.y);
    WalkPart(dst, src, lower, longEdge, std::min(lower.rows, longEdge.rows), g);
  } else {
    WalkPart(dst, src, longEdge, upper, upper.rows, g);
    SkipRows(longEdge, lower.y - longEdge.y);
    WalkPart(dst, src, longEdge, lower, std::min(lower.rows, longEdge.rows), g);
  }
}

}  // namespace

void MapTriangle(MapRaster& dst, const MapRaster& src, const TriangleVertex& a,
                 const TriangleVertex& b, const TriangleVertex& c) {
  if (src.entries == nullptr || src.width <= 0 || src.height <= 0) return;
  MapTriangleFrom(dst, RasterSource{src}, a, b, c);
}

void MapTriangleFromIdentity(MapRaster& dst, int32_t srcWidth, int32_t srcHeight,
                             const TriangleVertex& a, const TriangleVertex& b,
                             const TriangleVertex& c) {
  if (srcWidth <= 0 || srcHeight <= 0) return;
  MapTriangleFrom(dst, IdentitySource{srcWidth, srcHeight}, a, b, c);
}

}  // namespace velmo
