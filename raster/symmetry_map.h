// Symmetry maps: warp maps (entry (x, y) = linear index of the pixel taken) that send one region
// of a w x h plane - a wedge or a triangle - to many places, rotated or mirrored. Each is built by
// texture-mapping triangles from an identity map, so a source coordinate (u, v) delivers the
// index trunc(v) * w + trunc(u). All coordinates are in storage order (row 0 = first row).
#pragma once

#include <cstdint>

#include "raster/warp_map.h"

namespace velmo {

// The map of a mode: 0 RadialMap(symmetry), 1 TriangleStripMap(xSize, ySize), 2
// EdgeFanMap(xSize, ySize); another mode, or a builder that yields nothing, gives IdentityMap.
// `bands`, when given, writes the maps' first entries in bands (IdentityMap).
WarpMap MakeSymmetryMap(int32_t mode, int32_t symmetry, int32_t xSize, int32_t ySize, int32_t w,
                        int32_t h, BandPool* bands = nullptr);

// n wedges of 6.283 / n radians around the centre (w / 2, h / 2), on the ellipse touching the
// middles of the four edges; wedge 0 (from angle 0, the middle of the last row) maps onto itself,
// odd wedges show it mirrored, even wedges rotated. Pixels outside the wedges keep their
// identity entries. Empty when n < 1 or the plane is empty.
WarpMap RadialMap(int32_t n, int32_t w, int32_t h, BandPool* bands = nullptr);
// xs + 1 pairs of triangles across a band of h / ys + 1 rows, alternately pointing down and up,
// each showing the first one turned; the band repeated ys times down the plane, every other band
// upside down. Pixels no triangle covers take entry 0. Empty when xs or ys < 1.
WarpMap TriangleStripMap(int32_t xs, int32_t ys, int32_t w, int32_t h);
// Wedges from the centre to xs segments of the top and bottom edges and ys segments of the left
// and right edges, each showing the top-left wedge, alternately mirrored. Empty when xs or ys < 1.
WarpMap EdgeFanMap(int32_t xs, int32_t ys, int32_t w, int32_t h, BandPool* bands = nullptr);

}  // namespace velmo
