// Geometry shared by the line-art modules: the tile arrangements, the integer rotation, the
// rotational copies spread over a sweep, and the tile grid that shrinks, places and mirrors
// every copy into its tile. Points are signed 32-bit surface pixels (x along a row, y down the
// rows); every division truncates toward zero.
#pragma once

#include <cstdint>
#include <span>

#include "engine/tile_rules.h"
#include "platform/gfx/geometry.h"

namespace velmo {

using Point = gfx::Point;

// Rotates p about the origin by `angle` radians: x' = trunc(s*y + c*x), y' = trunc(c*y - s*x).
// A positive angle turns the positive x axis toward negative y.
void RotatePoint(Point& p, float angle);
// centre + RotatePoint(p - centre, angle).
Point RotateAbout(Point p, Point centre, float angle);

// A percentage-like control in pixels: v * (surfaceStride / 3) / 100, integer divisions.
int32_t StrideScale(int32_t v, int32_t surfaceStride);

// Angle between neighbouring rotational copies: sweep/360 * 2pi / copies with the written
// single-precision constants, rounded to float.
float SymmetryStep(int32_t sweepDegrees, int32_t copies);
// Angle of copy k: k * step rounded to float.
float SymmetryAngle(int32_t k, float step);

// How a module mirrors the odd columns and rows of its grid.
enum class TileMirroring : uint8_t {
  kByTileType,  // as TileIsMirrored says for the tile type
  kAlways,      // odd columns and rows mirrored whatever the type
};

// What happens to the clip region around each tile copy.
enum class TileClipping : uint8_t {
  kNone,            // copies are not clipped
  kClipThenReset,   // clip to the tile, then ResetClip
  kClipThenRemove,  // clip to the tile, then remove the clip region altogether
};

struct TileGrid {
  int32_t columns = 1;  // nx, at least 1
  int32_t rows = 1;     // ny, at least 1
  int32_t tileType = 0;
  TileMirroring mirroring = TileMirroring::kByTileType;
  TileClipping clipping = TileClipping::kNone;
};

// One drawn tile of the grid: its rectangle in surface pixels (right and bottom exclusive)
// and whether points are mirrored in it.
struct TileCell {
  int32_t column = 0;
  int32_t row = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool mirrorX = false;
  bool mirrorY = false;
};

// Shrinks a whole-surface point into tile coordinates (x / nx, y / ny, toward zero).
inline Point ShrinkToTile(Point p, const TileGrid& grid) {
  return {p.x / grid.columns, p.y / grid.rows};
}
// Places a shrunk point into its tile, mirrored within the tile where the cell says so.
inline Point PlaceInTile(Point shrunk, const TileCell& cell) {
  return {cell.mirrorX ? cell.right - shrunk.x : cell.left + shrunk.x,
          cell.mirrorY ? cell.bottom - shrunk.y : cell.top + shrunk.y};
}

// Calls fn(const TileCell&) for every drawn tile of the grid over a width x height surface,
// column by column, row 0 first within a column. A grid without columns or rows has no tiles.
template <typename Fn>
void ForEachTile(const TileGrid& grid, int32_t width, int32_t height, Fn&& fn) {
  if (grid.columns < 1 || grid.rows < 1) return;  // clamped controls never give these
  const int32_t tw = width / grid.columns;
  const int32_t th = height / grid.rows;
  const bool byType = grid.mirroring == TileMirroring::kByTileType;
  const bool mirrorColumns = !byType || TileIsMirrored(1, grid.tileType);
  const bool mirrorRows = !byType || TileIsMirrored(0, grid.tileType);
  for (int32_t c = 0; c < grid.columns; ++c)
    for (int32_t r = 0; r < grid.rows; ++r) {
      if (!TileIsDrawn(c, r, grid.tileType)) continue;
      TileCell cell{c,
                    r,
                    c * tw,
                    r * th,
                    (c + 1) * tw,
                    r * th + th,
                    (c & 1) != 0 && mirrorColumns,
                    (r & 1) != 0 && mirrorRows};
      fn(cell);
    }
}

// The rotational copies of a point list about `centre`: fn(std::span<const Point>) once per
// copy k = 0..copies-1 at angle k * SymmetryStep. With one copy the points are passed as they
// are (no rotation at all). `scratch` must hold points.size() entries.
template <typename Fn>
void ForEachRotation(int32_t copies, int32_t sweepDegrees, Point centre,
                     std::span<const Point> points, std::span<Point> scratch, Fn&& fn) {
  if (copies <= 1) {
    fn(points);
    return;
  }
  const float step = SymmetryStep(sweepDegrees, copies);
  for (int32_t k = 0; k < copies; ++k) {
    const float angle = SymmetryAngle(k, step);
    for (size_t i = 0; i < points.size(); ++i) scratch[i] = RotateAbout(points[i], centre, angle);
    fn(std::span<const Point>(scratch.data(), points.size()));
  }
}

}  // namespace velmo
