// Warp file reading and writing and the grid operations applied before a map is built.
// Warp files come from anywhere, so the reader checks the counts against the capacity and the
// byte count before it touches a point.
#include "raster/warp_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmo {
namespace {

// Assembling the value from single bytes gives the same result on hosts of either byte order and
// needs no alignment: 0x68, 0x01 reads as 360.
uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Keeps the low 16 bits of v, so callers bound the value first: counts by the capacity,
// coordinates through ToUnits.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xff));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

// 0.5 becomes 32500 and 1.0 becomes 65000, which leaves room up to about 1.008 before the cap at
// 65535. Both bounds are tested before the cast, because converting an out-of-range double to an
// integer is undefined.
uint32_t ToUnits(float fraction) {
  double units = std::nearbyint(static_cast<double>(fraction) * kWarpUnitsPerSurface);
  if (!(units >= 0.0)) return 0;  // also NaN
  return units > 65535.0 ? 65535u : static_cast<uint32_t>(units);
}

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

}  // namespace

// Each check returns before the first write to grid, so a refused input leaves the caller's grid
// as it was.
int32_t ParseWarpBytes(WarpGrid& grid, const uint8_t* data, size_t size, std::string* reason) {
  if (size < 4) {
    SetReason(reason, "too short for the point counts (" + std::to_string(size) + " bytes)");
    return 0;
  }
  int32_t columns = ReadU16(data);
  int32_t rows = ReadU16(data + 2);
  if (columns > kWarpGridCapacity || rows > kWarpGridCapacity) {
    SetReason(reason, std::to_string(columns) + " x " + std::to_string(rows) +
                          " points exceed the capacity of " + std::to_string(kWarpGridCapacity) +
                          " x " + std::to_string(kWarpGridCapacity));
    return 0;
  }
  size_t pointCount = columns < 1 ? 0 : static_cast<size_t>(columns) * rows;
  // With both counts at most 360 this stays at or below 518404, so the sum cannot overflow. A 3 x
  // 2 grid needs 4 + 6 * 4 = 28 bytes.
  size_t needed = 4 + pointCount * 4;
  if (size < needed) {
    SetReason(reason, "truncated: " + std::to_string(columns) + " x " + std::to_string(rows) +
                          " points need " + std::to_string(needed) + " bytes, the file has " +
                          std::to_string(size));
    return 0;
  }
  grid.columns = columns;
  grid.rows = rows;
  grid.nx = columns - 1;
  grid.ny = rows - 1;
  // p moves on by one point per inner step, so the loops must keep columns outside and rows inside
  // to match the file. Points past the counts keep their earlier values.
  const uint8_t* p = data + 4;
  for (int32_t i = 0; i < columns; ++i)
    for (int32_t j = 0; j < rows; ++j, p += 4) {
      grid.At(i, j).x = static_cast<float>(ReadU16(p)) * kWarpUnit;
      grid.At(i, j).y = static_cast<float>(ReadU16(p + 2)) * kWarpUnit;
    }
  return 1;
}

int32_t ReadWarpFile(WarpGrid& grid, const char* path, std::string* reason) {
  std::error_code ec;
  // Tested before opening, since on some platforms a folder opens as a stream and fails only when
  // read. A missing path gives false here and is reported by the open below.
  if (std::filesystem::is_directory(path, ec)) {
    SetReason(reason, std::string(path) + ": is a folder, not a warp file");
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetReason(reason, std::string(path) + ": cannot be opened" +
                          (std::filesystem::exists(path, ec) ? "" : " (no such file)"));
    return 0;
  }
  // The largest file that can be valid, plus one byte to notice nothing past it matters.
  constexpr size_t kMaxBytes = 4 + 4u * kWarpGridCapacity * kWarpGridCapacity;
  std::vector<uint8_t> bytes(kMaxBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the stream's fail state, which is normal here. The byte
  // count decides how much the parser sees, and the parser judges whether it is enough.
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::string why;
  if (!ParseWarpBytes(grid, bytes.data(), bytes.size(), &why)) {
    SetReason(reason, std::string(path) + ": " + why);
    return 0;
  }
  return 1;
}

std::vector<uint8_t> WarpFileBytes(const WarpGrid& grid) {
  // The size comes from nx and ny, not from the columns and rows fields. A grid with nx = ny = -1
  // gives just the four count bytes, all zero.
  int32_t columns = grid.nx + 1 < 0 ? 0 : grid.nx + 1;
  int32_t rows = grid.ny + 1 < 0 ? 0 : grid.ny + 1;
  if (columns > kWarpGridCapacity) columns = kWarpGridCapacity;
  if (rows > kWarpGridCapacity) rows = kWarpGridCapacity;
  std::vector<uint8_t> out;
  out.reserve(4 + static_cast<size_t>(columns) * rows * 4);
  PutU16(out, static_cast<uint32_t>(columns));
  PutU16(out, static_cast<uint32_t>(rows));
  for (int32_t i = 0; i < columns; ++i)
    for (int32_t j = 0; j < rows; ++j) {
      PutU16(out, ToUnits(grid.At(i, j).x));
      PutU16(out, ToUnits(grid.At(i, j).y));
    }
  return out;
}

int32_t WriteWarpFile(const WarpGrid& grid, const char* path) {
  // The bytes are complete before the open below empties an existing file.
  std::vector<uint8_t> bytes = WarpFileBytes(grid);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good() ? 1 : 0;
}

WarpGrid RegularWarpGrid(int32_t nx, int32_t ny) {
  WarpGrid grid;
  // The limit is one below the capacity because n cells need n + 1 points: 359 cells fill all 360.
  // Out-of-range counts return a grid for which HasCells is false.
  if (nx < 1 || ny < 1 || nx >= kWarpGridCapacity || ny >= kWarpGridCapacity) return grid;
  grid.nx = nx;
  grid.ny = ny;
  grid.columns = nx + 1;
  grid.rows = ny + 1;
  for (int32_t i = 0; i <= nx; ++i)
    for (int32_t j = 0; j <= ny; ++j)
      grid.At(i, j) = {static_cast<float>(i) / nx, static_cast<float>(j) / ny};
  return grid;
}

void MirrorWarpGrid(WarpGrid& grid) {
  if (!grid.HasCells()) return;
  const int32_t nx = grid.nx;
  for (int32_t j = 0; j <= grid.ny; ++j)
    for (int32_t i = 0; i <= nx / 2; ++i) {
      int32_t mirror = nx - i;
      float rx = static_cast<float>(i) / nx;
      float rxMirror = static_cast<float>(mirror) / nx;
      // Both points are copied before either is written, as each result needs the other's old
      // value. With nx = 4 and i = 1, a right point at x = 0.80 (0.05 past its rest position 0.75)
      // puts the left one at 0.25 - 0.05 = 0.20. For even nx the middle column pairs with itself
      // and gets the same value twice.
      WarpPoint left = grid.At(i, j);
      WarpPoint right = grid.At(mirror, j);
      grid.At(i, j) = {rx + (rxMirror - right.x), right.y};
      grid.At(mirror, j) = {rxMirror + (rx - left.x), left.y};
    }
}

void RepeatWarpGrid(WarpGrid& grid, int32_t xWarps, int32_t yWarps) {
  // Also keeps nx and ny from being zero in the divisions and remainders below.
  if (!grid.HasCells()) return;
  const int32_t nx = grid.nx, ny = grid.ny;
  // The repeated grid has nx * xWarps + 1 point columns: keep it within the capacity.
  if (xWarps < 1) xWarps = 1;
  if (yWarps < 1) yWarps = 1;
  while (xWarps > 1 && nx * xWarps + 1 > kWarpGridCapacity) --xWarps;
  while (yWarps > 1 && ny * yWarps + 1 > kWarpGridCapacity) --yWarps;
  // With nx = 100 and xWarps = 5, 501 columns do not fit, nor do 401, so three repeats remain and
  // lastColumn is 300.
  const int32_t lastColumn = nx * xWarps, lastRow = ny * yWarps;
  // Points with i < nx and j < ny are the pattern; they keep their values in this pass, so
  // reading them while writing the others in place is safe.
  for (int32_t j = 0; j <= lastRow; ++j)
    for (int32_t i = 0; i <= lastColumn; ++i) {
      // Column nx wraps to column 0 shifted by one, so the pattern's own closing column and row
      // are replaced and neighbouring repeats share their seam.
      const WarpPoint& source = grid.At(i % nx, j % ny);
      grid.At(i, j) = {static_cast<float>(i / nx) + source.x,
                       static_cast<float>(j / ny) + source.y};
    }
  // Squeezing waits until the copying is finished, because the pattern must stay unscaled while it
  // is read. With nx = 4 and xWarps = 2, point 5 takes point 1: x = 0.25 becomes 1.25, then 0.625.
  for (int32_t i = 0; i <= lastColumn; ++i)
    for (int32_t j = 0; j <= lastRow; ++j) {
      grid.At(i, j).x /= static_cast<float>(xWarps);
      grid.At(i, j).y /= static_cast<float>(yWarps);
    }
  grid.nx = lastColumn;
  grid.ny = lastRow;
  grid.columns = lastColumn + 1;
  grid.rows = lastRow + 1;
}

void SmoothWarpGrid(WarpGrid& grid) {
  for (int32_t j = 1; j < grid.ny; ++j)
    for (int32_t i = 1; i < grid.nx; ++i) {
      // The left and upper neighbours already hold this pass's results where they are interior
      // points, while the right and lower ones are still old, so changing the loop order changes
      // the output.
      const WarpPoint c = grid.At(i, j), l = grid.At(i - 1, j), r = grid.At(i + 1, j),
                      u = grid.At(i, j - 1), d = grid.At(i, j + 1);
      grid.At(i, j) = {0.2f * (c.x + l.x + r.x + u.x + d.x), 0.2f * (c.y + l.y + r.y + u.y + d.y)};
    }
}

}  // namespace velmo
