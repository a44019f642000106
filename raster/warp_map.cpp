// Building warp maps from grids, and the zoom, drift and scatter applied to every map. All the
// geometry of the Warp module happens here, once per map, so that its Draw is a plain gather.
#include "raster/warp_map.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/band_pool.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "platform/file_lists.h"
#include "raster/map_triangle.h"

namespace velmo {
namespace {

// The tolerance is absolute, in pixels, and a NaN on either side compares as not near, so such a
// cell goes on to the triangles.
bool Near(float a, float b) {
  return std::fabs(a - b) < 0.0001f;
}

// Casting a NaN or an out-of-range float to int32_t is undefined, so both are dealt with before
// the cast. The cast rounds toward zero: 3.9 gives 3 and -0.5 gives 0.
int32_t Trunc(float v) {
  // Map geometry stays within a few surface sizes; anything wilder is held far outside.
  if (!(v == v)) return 0;
  if (v > 1e8f) return 100000000;
  if (v < -1e8f) return -100000000;
  return static_cast<int32_t>(v);
}

// The raster borrows the map's storage, so entries must not be resized or moved while it is in
// use.
MapRaster RasterOf(WarpMap& map) {
  return MapRaster{map.entries.data(), map.width, map.height, map.width};
}

// Identity entries over the pixel rectangle [x0, x1) x [y0, y1), clipped to the map.
void ResetRectangle(WarpMap& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // After clipping, a rectangle that is inverted or wholly outside the map has no rows or columns
  // left, and the loops do nothing.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, map.width);
  y1 = std::min(y1, map.height);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) map.At(x, y) = static_cast<uint32_t>(y) * map.width + x;
}

// Any entry that does not name a pixel of the map takes its own index, so that gathers through the
// map never leave the image.
void KeepEntriesInside(WarpMap& map) {
  // Entries are unsigned, so an index that went below zero shows up as a huge value and the single
  // comparison with count catches it too.
  const uint32_t count = static_cast<uint32_t>(map.entries.size());
  for (uint32_t i = 0; i < count; ++i)
    if (map.entries[i] >= count) map.entries[i] = i;
}

// (x, y) is the place in the map being painted, on the warped grid; (u, v) is the place on the
// regular grid whose index is taken there.
TriangleVertex Vertex(int32_t x, int32_t y, int32_t u, int32_t v) {
  return TriangleVertex{static_cast<float>(x), static_cast<float>(y), static_cast<float>(u),
                        static_cast<float>(v)};
}

bool IsRegularFile(const char* path) {
  // With the error_code overload, a missing or unreadable path gives false instead of an
  // exception.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The surface points into entries and owns nothing: writing its pixels changes the map, and it is
// stale once entries is reallocated or destroyed.
gfx::Surface WarpMap::View() {
  gfx::Surface s;
  s.pixels = reinterpret_cast<uint8_t*>(entries.data());
  s.width = width;
  s.height = height;
  s.stride = width * 4;
  s.bitsPerPixel = 32;
  s.topDown = true;
  return s;
}

WarpMap IdentityMap(int32_t w, int32_t h, BandPool* bands) {
  WarpMap map;
  if (w < 1 || h < 1) return map;
  map.width = w;
  map.height = h;
  map.entries.resize(static_cast<size_t>(w) * h);
  // Fills rows [first, last). Bands touch separate index ranges, so they need no locking, and
  // together they must cover all h rows, because this is what gives the entries their values.
  const auto fill = [&map](int32_t first, int32_t last) {
    const size_t end = static_cast<size_t>(last) * map.width;
    for (size_t i = static_cast<size_t>(first) * map.width; i < end; ++i)
      map.entries[i] = static_cast<uint32_t>(i);
  };
  if (bands != nullptr)
    bands->Run(h, fill);
  else
    fill(0, h);
  return map;
}

// Starts from the identity, so pixels that no warped cell covers keep their own index. Cells are
// painted row by row, and where warped cells overlap the later one wins.
WarpMap BuildWarpMap(const WarpGrid& grid, int32_t w, int32_t h, BandPool* bands) {
  WarpMap map = IdentityMap(w, h, bands);
  if (map.Empty() || !grid.HasCells()) return map;
  MapRaster dst = RasterOf(map);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Size of one regular cell in pixels, kept as a fraction: 640 pixels over 16 cells give 40, so
  // cell i = 1 spans 40 to 80.
  const float cw = fw / static_cast<float>(grid.nx), ch = fh / static_cast<float>(grid.ny);
  for (int32_t j = 0; j < grid.ny; ++j)
    for (int32_t i = 0; i < grid.nx; ++i) {
      const float left = i * cw, top = j * ch, right = (i + 1) * cw, bottom = (j + 1) * ch;
      // The grid holds one more point than cells in each direction, hence the reads at i + 1 and j
      // + 1. Points are fractions of the plane, so x = 0.5 lands on pixel 320 of 640.
      const WarpPoint g00 = grid.At(i, j), g10 = grid.At(i + 1, j), g01 = grid.At(i, j + 1),
                      g11 = grid.At(i + 1, j + 1);
      const float x00 = g00.x * fw, y00 = g00.y * fh, x10 = g10.x * fw, y10 = g10.y * fh;
      const float x01 = g01.x * fw, y01 = g01.y * fh, x11 = g11.x * fw, y11 = g11.y * fh;
      if (Near(x00, left) && Near(y00, top) && Near(x10, right) && Near(y10, top) &&
          Near(x01, left) && Near(y01, bottom) && Near(x11, right) && Near(y11, bottom)) {
        // The identity has to be written again, since a warped neighbour painted earlier may have
        // spilled into this cell.
        ResetRectangle(map, Trunc(x00), Trunc(y00), Trunc(x11), Trunc(y11));
        continue;
      }
      // The two triangles share the diagonal from top right to bottom left. Both use the same
      // truncated corners there, so they meet along the same edge.
      const int32_t l = Trunc(left), t = Trunc(top), r = Trunc(right), b = Trunc(bottom);
      MapTriangleFromIdentity(dst, w, h, Vertex(Trunc(x00), Trunc(y00), l, t),
                              Vertex(Trunc(x10), Trunc(y10), r, t),
                              Vertex(Trunc(x01), Trunc(y01), l, b));
      MapTriangleFromIdentity(dst, w, h, Vertex(Trunc(x01), Trunc(y01), l, b),
                              Vertex(Trunc(x10), Trunc(y10), r, t),
                              Vertex(Trunc(x11), Trunc(y11), r, b));
    }
  KeepEntriesInside(map);
  return map;
}

WarpMap LoadWarpMap(const char* file, int32_t w, int32_t h, bool mirror, int32_t xWarps,
                    int32_t yWarps, int32_t smoothing, BandPool* bands) {
  WarpGrid grid;
  // An unreadable file gives an empty map, which MakeWarpMap replaces with the identity; a
  // readable file without cells gives the identity directly.
  if (!ReadWarpFile(grid, file)) return WarpMap{};
  if (grid.HasCells()) {
    if (mirror) MirrorWarpGrid(grid);
    // A 1 x 1 repeat sums to 2 and is skipped. Smoothing comes after repeating, so it also works
    // on the seams between the copies.
    if (xWarps + yWarps > 2) RepeatWarpGrid(grid, xWarps, yWarps);
    for (int32_t pass = 1; pass < smoothing; ++pass) SmoothWarpGrid(grid);
  }
  return BuildWarpMap(grid, w, h, bands);
}

void ExpandMoveMap(WarpMap& map, int32_t xExpand, int32_t yExpand, int32_t xMove, int32_t yMove) {
  if (map.Empty() || (xExpand == 0 && yExpand == 0 && xMove == 0 && yMove == 0)) return;
  const int64_t w = map.width, h = map.height;
  // Sources are read from a copy, because entries overwritten earlier in the loop would otherwise
  // be zoomed a second time.
  const WarpMap copy = map;
  for (int64_t y = 0; y < h; ++y) {
    // With h = 100, yExpand = 10 and yMove = 0, row 0 reads row 10, row 50 reads row 50 and row 99
    // reads row 89. The 64-bit types keep the product from overflowing.
    const int64_t sy = (y * (h - 2 * yExpand)) / h + yExpand - yMove;
    if (sy < 0 || sy >= h) continue;
    for (int64_t x = 0; x < w; ++x) {
      const int64_t sx = (x * (w - 2 * xExpand)) / w + xExpand - xMove;
      if (sx >= 0 && sx < w) map.entries[y * w + x] = copy.entries[sy * w + sx];
    }
  }
}

void DiffuseMap(ModuleHost host, WarpMap& map, int32_t radius) {
  if (map.Empty() || radius <= 0) return;
  // For radius 2, d is 6 and half is 3, so a non-negative draw gives an offset from -3 to 2.
  const int32_t d = 2 * radius + 2, half = radius + 1;
  const int32_t w = map.width, h = map.height;
  Random& random = host.random();
  for (int32_t i = 0; i + 1 < w; ++i)
    for (int32_t j = 0; j + 1 < h; ++j) {
      int32_t tx = i + random.Next() % d - half;
      int32_t ty = j + random.Next() % d - half;
      tx = std::clamp(tx, 0, w - 1);
      ty = std::clamp(ty, 0, h - 1);
      // Swapping only reorders the entries, so they all stay valid indices. One entry can be
      // swapped several times and so end up further away than a single step.
      std::swap(map.At(tx, ty), map.At(i, j));
    }
}

WarpMap MakeWarpMap(ModuleHost host, const char* warpPath, const WarpMapSettings& s, int32_t w,
                    int32_t h, bool mirror) {
  WarpMap map;
  char choice[kPathSize] = "";
  if (warpPath && warpPath[0] && host.PickFile(warpPath, choice, 1) && IsRegularFile(choice))
    map = LoadWarpMap(choice, w, h, mirror, s.xWarps, s.yWarps, s.smoothing, &host.bands());
  // For a width or height below 1 the map is still empty here, and the two steps below return at
  // once.
  if (map.Empty()) map = IdentityMap(w, h, &host.bands());
  ExpandMoveMap(map, s.xExpand, s.yExpand, s.xMove, s.yMove);
  DiffuseMap(host, map, s.diffuse);
  return map;
}

WarpMap MakeWarpMap(ModuleRecord* record, const WarpMapSettings& settings, int32_t w, int32_t h,
                    bool mirror) {
  return MakeWarpMap(ModuleHost(record), record->warpPath, settings, w, h, mirror);
}

}  // namespace velmo
