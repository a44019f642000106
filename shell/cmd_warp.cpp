// velmo warp: `show FILE` prints a warp grid as the reader sees it (point counts, then one line
// per point, column by column: "I J X Y" with X and Y as fractions of the surface);
// `make KIND FILE` writes one of the project's own warp grids (swirl, zoom, ripple).
#include <cmath>
#include <cstdio>
#include <string>

#include "raster/warp_file.h"
#include "shell/commands.h"

namespace velmo {
namespace {

constexpr const char* kUsage =
    "usage: velmo warp show FILE | velmo warp make swirl|zoom|ripple FILE";

int ShowWarp(const std::string& path) {
  WarpGrid grid;
  std::string reason;
  if (!ReadWarpFile(grid, path.c_str(), &reason)) return Fail(1, reason);
  std::printf("columns %d\nrows %d\ncells %d x %d\n", grid.columns, grid.rows,
              grid.nx < 0 ? 0 : grid.nx, grid.ny < 0 ? 0 : grid.ny);
  for (int32_t i = 0; i < grid.columns; ++i)
    for (int32_t j = 0; j < grid.rows; ++j)
      std::printf("%d %d %.6f %.6f\n", i, j, grid.At(i, j).x, grid.At(i, j).y);
  return 0;
}

// Displacement of the regular point (x, y) for each kind, in fractions of the surface.
bool Displace(const std::string& kind, double x, double y, double* ox, double* oy) {
  const double dx = x - 0.5, dy = y - 0.5;
  const double r = std::sqrt(dx * dx + dy * dy);
  if (kind == "swirl") {
    const double turn = 0.06 * std::exp(-r * 3.0);
    *ox = 0.5 + dx * std::cos(turn) - dy * std::sin(turn);
    *oy = 0.5 + dx * std::sin(turn) + dy * std::cos(turn);
  } else if (kind == "zoom") {
    const double k = 1.05;
    *ox = 0.5 + dx * k;
    *oy = 0.5 + dy * k;
  } else if (kind == "ripple") {
    const double wave = 0.012 * std::sin(r * 40.0);
    *ox = r > 0 ? x + dx / r * wave : x;
    *oy = r > 0 ? y + dy / r * wave : y;
  } else {
    return false;
  }
  return true;
}

int MakeWarp(const std::string& kind, const std::string& path) {
  constexpr int32_t kCells = 16;
  WarpGrid grid = RegularWarpGrid(kCells, kCells);
  for (int32_t i = 1; i < kCells; ++i)  // border points stay on the edges
    for (int32_t j = 1; j < kCells; ++j) {
      double ox, oy;
      if (!Displace(kind, grid.At(i, j).x, grid.At(i, j).y, &ox, &oy))
        return Fail(2, "unknown warp kind \"" + kind + "\"\n" + kUsage);
      grid.At(i, j) = {static_cast<float>(ox), static_cast<float>(oy)};
    }
  if (!WriteWarpFile(grid, path.c_str())) return Fail(1, path + ": cannot be written");
  return 0;
}

}  // namespace

int RunWarpCommand(const Args& args) {
  if (args.size() == 2 && args[0] == "show") return ShowWarp(args[1]);
  if (args.size() == 3 && args[0] == "make") return MakeWarp(args[1], args[2]);
  return Fail(2, kUsage);
}

}  // namespace velmo
