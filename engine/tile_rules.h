// The tile arrangements ("Tile Type" 0..5) that line-art and raster modules share: which
// tiles of a grid are drawn and which are mirrored.
#pragma once

#include <cstdint>

namespace velmo {

// 1 when tile (column, row) is drawn in arrangement `tileType` (0..5; other values draw all).
inline int32_t TileIsDrawn(int32_t column, int32_t row, int32_t tileType) {
  const bool odd = ((column + row) & 1) != 0;
  if (tileType == 1) return odd ? 1 : 0;
  if (tileType == 2) return odd ? 0 : 1;
  return 1;
}

// 1 when odd columns (isColumn 1) or odd rows (isColumn 0) are mirrored in `tileType`.
inline int32_t TileIsMirrored(int32_t isColumn, int32_t tileType) {
  switch (tileType) {
    case 3:
      return 0;
    case 4:
      return isColumn ? 0 : 1;
    case 5:
      return isColumn ? 1 : 0;
    default:
      return 1;
  }
}

}  // namespace velmo
