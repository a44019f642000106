// Warp grids and warp files (".WRP"). A grid is nx x ny cells of (nx + 1) x (ny + 1) control
// points, each a position in fractions of the surface width and height (0.0 = left or top edge,
// 1.0 = right or bottom edge). A warp file holds the point counts and the points:
//   u16 C (point columns), u16 R (point rows), then C x R points column by column (column 0
//   first), within a column row by row: u16 x, u16 y in units of 1/65000. All little-endian.
// Grids hold at most 360 x 360 points; files beyond that are refused (see ReadWarpFile).
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

constexpr int32_t kWarpGridCapacity = 360;  // point columns, and points per column
// One file unit as a fraction: c / 65000 as the float the format is read with.
constexpr float kWarpUnit = 0.000015384616f;
constexpr int32_t kWarpUnitsPerSurface = 65000;

struct WarpPoint {
  float x = 0.0f;  // fraction of the surface width
  float y = 0.0f;  // fraction of the surface height
};

// Points are stored column by column with a fixed column length of kWarpGridCapacity, so that
// repeating the grid in place never moves a point that is still to be read.
struct WarpGrid {
  int32_t columns = 0;            // point columns as read (C)
  int32_t rows = 0;               // point rows as read (R)
  int32_t nx = -1;                // cells across: point columns - 1
  int32_t ny = -1;                // cells down: point rows - 1
  std::vector<WarpPoint> points;  // kWarpGridCapacity^2 entries once made

  WarpGrid() : points(static_cast<size_t>(kWarpGridCapacity) * kWarpGridCapacity) {}
  WarpPoint& At(int32_t i, int32_t j) {
    return points[static_cast<size_t>(i) * kWarpGridCapacity + j];
  }
  const WarpPoint& At(int32_t i, int32_t j) const {
    return points[static_cast<size_t>(i) * kWarpGridCapacity + j];
  }
  // True when the grid has at least one cell across and down.
  bool HasCells() const { return nx >= 1 && ny >= 1; }
};

// Reads a warp file into grid. 1 when the file was read; 0 and a reason naming the file when it
// cannot be opened, is shorter than its counts say, or has more than kWarpGridCapacity point
// columns or rows (such grids do not fit and are refused, never cut). A file with C < 1 reads
// as a grid without points (nx = C - 1, ny = R - 1). Bytes after the points are ignored.
VELMO_EXPORT int32_t ReadWarpFile(WarpGrid& grid, const char* path, std::string* reason = nullptr);
// The same over bytes in memory (what the file reader and the fuzz target use).
int32_t ParseWarpBytes(WarpGrid& grid, const uint8_t* data, size_t size,
                       std::string* reason = nullptr);

// Writes grid (its first nx + 1 columns of ny + 1 points) as a warp file; coordinates are
// rounded to the nearest unit and held to 0..65535. 1 when written, else 0.
VELMO_EXPORT int32_t WriteWarpFile(const WarpGrid& grid, const char* path);
// The file bytes WriteWarpFile writes.
std::vector<uint8_t> WarpFileBytes(const WarpGrid& grid);

// A regular grid of nx x ny cells (point (i, j) at (i / nx, j / ny)); nx, ny 1..359.
VELMO_EXPORT WarpGrid RegularWarpGrid(int32_t nx, int32_t ny);

// Left-right mirror of the warp: displacements of mirror columns exchanged, horizontal ones
// negated. Needs nx >= 1 and ny >= 1 (a grid without cells is left alone).
void MirrorWarpGrid(WarpGrid& grid);
// Repeats the pattern xWarps times across and yWarps times down and squeezes it back into the
// unit square; nx, ny grow accordingly. Repeats that would not fit the capacity are reduced to
// the largest count that fits. A grid without cells is left alone.
void RepeatWarpGrid(WarpGrid& grid, int32_t xWarps, int32_t yWarps);
// One in-place pass of 5-point averaging over the interior points; border points never move.
void SmoothWarpGrid(WarpGrid& grid);

}  // namespace velmo
