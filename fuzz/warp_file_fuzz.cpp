// Fuzz target of the warp file reader: any bytes either read as a grid within the capacity or are
// refused; a grid that reads also goes through the grid steps and a small map build.
#include <cstddef>
#include <cstdint>

#include "raster/warp_file.h"
#include "raster/warp_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmo::WarpGrid grid;
  if (!velmo::ParseWarpBytes(grid, data, size)) return 0;
  if (grid.nx > velmo::kWarpGridCapacity - 1 || grid.ny > velmo::kWarpGridCapacity - 1)
    __builtin_trap();
  if (!grid.HasCells()) return 0;
  const uint8_t flags = size > 4 ? data[4] : 0;
  if (flags & 1) velmo::MirrorWarpGrid(grid);
  velmo::RepeatWarpGrid(grid, 1 + (flags >> 1) % 6, 1 + (flags >> 4) % 6);
  velmo::SmoothWarpGrid(grid);
  velmo::WarpMap map = velmo::BuildWarpMap(grid, 64, 48);
  for (uint32_t entry : map.entries)
    if (entry >= 64u * 48u) __builtin_trap();
  return 0;
}
