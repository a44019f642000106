// The symmetry map builders. Every triangle is drawn from the identity raster (computed, not
// read), so that the entries it delivers are positions in the plane and never entries already
// replaced.
#include "raster/symmetry_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "raster/map_triangle.h"

namespace velmo {
namespace {

MapRaster RasterOf(WarpMap& map) {
  return MapRaster{map.entries.data(), map.width, map.height, map.width};
}

struct Point2 {
  float x = 0, y = 0;
};

TriangleVertex Vertex(Point2 position, Point2 source) {
  return TriangleVertex{position.x, position.y, source.x, source.y};
}

// Draws the triangle with positions p and source corners s from the identity raster of the
// map's size into map.
void Triangle(WarpMap& map, Point2 p0, Point2 s0, Point2 p1, Point2 s1, Point2 p2, Point2 s2) {
  MapRaster dst = RasterOf(map);
  MapTriangleFromIdentity(dst, map.width, map.height, Vertex(p0, s0), Vertex(p1, s1),
                          Vertex(p2, s2));
}

}  // namespace

WarpMap RadialMap(int32_t n, int32_t w, int32_t h, BandPool* bands) {
  if (n < 1 || w < 1 || h < 1) return {};
  WarpMap map = IdentityMap(w, h, bands);
  const float a = 6.283f / static_cast<float>(n);
  const int32_t cx = w / 2, cy = h / 2;
  auto P = [&](float theta) {
    return Point2{(std::sin(theta) + 1.0f) * static_cast<float>(cx),
                  (std::cos(theta) + 1.0f) * static_cast<float>(cy)};
  };
  const Point2 centre{static_cast<float>(cx), static_cast<float>(cy)};
  Point2 A = P(a), B = P(0.0f);
  for (int32_t k = 0; k < n; ++k) {
    Triangle(map, P(static_cast<float>(k + 1) * a), A, P(static_cast<float>(k) * a), B, centre,
             centre);
    std::swap(A, B);
  }
  return map;
}

WarpMap TriangleStripMap(int32_t xs, int32_t ys, int32_t w, int32_t h) {
  if (xs < 1 || ys < 1 || w < 1 || h < 1) return {};
  WarpMap map;
  map.width = w;
  map.height = h;
  map.entries.assign(static_cast<size_t>(w) * h, 0u);
  const int32_t s = w / xs + 1, B = h / ys + 1, half = s / 2;
  const float bottom = static_cast<float>(B + 1);
  Point2 t0{0.0f, 0.0f}, t1{static_cast<float>(s) * 0.5f, bottom}, t2{static_cast<float>(s), 0.0f};
  for (int32_t k = 0; k <= xs; ++k) {
    const int32_t left = k * s, right = left + s;
    const auto fx = [](int32_t v) { return static_cast<float>(v); };
    // The downward triangle of column k, then the upward one between columns k - 1 and k,
    // widened by a pixel on each side so that no seam shows between them.
    Triangle(map, {fx(left + half), bottom}, t1, {fx(left), 0.0f}, t0, {fx(right), 0.0f}, t2);
    Triangle(map, {fx(left), 0.0f}, t0, {fx(right - half + 1), bottom}, t1,
             {fx(left - half - 1), bottom}, t2);
    const Point2 oldT0 = t0;
    t0 = t2;
    t2 = t1;
    t1 = oldT0;
  }
  // The top band, rows 0 .. B, repeated down the plane: odd bands upside down.
  const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint32_t);
  for (int32_t b = 1; b < ys; ++b)
    for (int32_t r = 0; r <= B && r < h; ++r) {
      const int32_t to = b % 2 == 1 ? (b + 1) * B - r : b * B + r;
      if (to >= h || to == r) continue;
      std::memcpy(&map.At(0, to), &map.At(0, r), rowBytes);
    }
  return map;
}

WarpMap EdgeFanMap(int32_t xs, int32_t ys, int32_t w, int32_t h, BandPool* bands) {
  if (xs < 1 || ys < 1 || w < 1 || h < 1) return {};
  WarpMap map = IdentityMap(w, h, bands);
  const float sw = static_cast<float>(w) / static_cast<float>(xs);
  const float sh = static_cast<float>(h) / static_cast<float>(ys);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const Point2 c{static_cast<float>(w / 2), static_cast<float>(h / 2)};
  Point2 A{0.0f, 0.0f}, B{static_cast<float>(w / xs), 0.0f};
  for (int32_t k = 0; k < xs; ++k) {
    const float x0 = static_cast<float>(k) * sw, x1 = static_cast<float>(k + 1) * sw;
    Triangle(map, {x0, 0.0f}, A, {x1, 0.0f}, B, c, c);  // top wedge
    Triangle(map, {x1, fh}, B, {x0, fh}, A, c, c);      // bottom wedge
    std::swap(A, B);
  }
  std::swap(A, B);
  for (int32_t k = 0; k < ys; ++k) {
    const float y0 = static_cast<float>(k) * sh, y1 = static_cast<float>(k + 1) * sh;
    Triangle(map, {0.0f, y1}, A, {0.0f, y0}, B, c, c);  // left wedge
    Triangle(map, {fw, y0}, B, {fw, y1}, A, c, c);      // right wedge
    std::swap(A, B);
  }
  return map;
}

WarpMap MakeSymmetryMap(int32_t mode, int32_t symmetry, int32_t xSize, int32_t ySize, int32_t w,
                        int32_t h, BandPool* bands) {
  WarpMap map;
  if (mode == 0) map = RadialMap(symmetry, w, h, bands);
  if (mode == 1) map = TriangleStripMap(xSize, ySize, w, h);
  if (mode == 2) map = EdgeFanMap(xSize, ySize, w, h, bands);
  if (map.Empty()) map = IdentityMap(w, h, bands);
  return map;
}

}  // namespace velmo
