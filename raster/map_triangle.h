// Affine texture mapping of one triangle between rasters of 32-bit entries, used to build warp
// and symmetry maps.
#pragma once

#include <cstdint>

namespace velmo {

// A raster of 32-bit entries: row r, column c at entries[r * stride + c]; the stride is the
// width rounded up to a multiple of 4 entries (MapRasterStride).
struct MapRaster {
  uint32_t* entries = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // entries per row
};

constexpr int32_t MapRasterStride(int32_t width) {
  return (width + 3) & ~3;
}

// One vertex: destination position (x, y) and source coordinate (u, v), in pixels.
struct TriangleVertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
};

// Fills the destination pixels of the triangle with src(trunc(u), trunc(v)): rows from
// ceil(top y), columns from ceil(left x) up to but excluding ceil(right x); u and v step by
// their screen gradients in 32-bit floats. Destination pixels outside dst are not written;
// source coordinates outside src are clamped to its edge. Degenerate triangles, and vertices
// beyond +-16777216, draw nothing.
void MapTriangle(MapRaster& dst, const MapRaster& src, const TriangleVertex& a,
                 const TriangleVertex& b, const TriangleVertex& c);
// The same with src the identity raster of srcWidth x srcHeight entries (row length srcWidth,
// entry (u, v) = v * srcWidth + u), computed rather than read.
void MapTriangleFromIdentity(MapRaster& dst, int32_t srcWidth, int32_t srcHeight,
                             const TriangleVertex& a, const TriangleVertex& b,
                             const TriangleVertex& c);

// The span loop of both: keys[k] = trunc(v_k) * rowLength + trunc(u_k) for k < n, where u_0 = u
// and u_{k+1} = u_k + du in 32-bit floats (v likewise), with every u_k and v_k in [0, 2^31).
// Stretches where the sums stay in one binade are computed as u + k * D at once, exactly.
void SteppedKeys(float u, float v, float du, float dv, int32_t n, uint32_t rowLength,
                 uint32_t* keys);

}  // namespace velmo
