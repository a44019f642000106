// Warp maps: for every pixel (x, y) of a w x h plane, the linear index y' * w + x' of the pixel
// of the previous image it takes. Maps are built from warp grids (the regular grid stretched
// onto the warped one), then zoomed, shifted and randomly diffused by a Warp module's controls.
// Every map these operations return holds only entries below w * h, so a Draw may gather
// through it without checks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/module_host.h"
#include "platform/gfx/surface.h"
#include "platform/unfilled_vector.h"
#include "raster/warp_file.h"

namespace velmo {

class BandPool;
struct ModuleRecord;

struct WarpMap {
  int32_t width = 0;                 // pixels per row; the row length of entries
  int32_t height = 0;                // rows, top row first
  UnfilledVector<uint32_t> entries;  // width * height source indices

  bool Empty() const { return entries.empty(); }
  uint32_t& At(int32_t x, int32_t y) { return entries[static_cast<size_t>(y) * width + x]; }
  uint32_t At(int32_t x, int32_t y) const { return entries[static_cast<size_t>(y) * width + x]; }
  // The entries as a 32-bit surface view (row stride width * 4 bytes).
  gfx::Surface View();
};

// Entry i = i for all w * h positions (an empty map when w or h is below 1); the rows are
// written in bands on `bands` when given (a map's first writes are mostly page faults, which
// several threads take at once).
WarpMap IdentityMap(int32_t w, int32_t h, BandPool* bands = nullptr);
// The regular grid of w x h pixels stretched onto grid; cells whose corners lie on the regular
// grid keep identity entries. A grid without cells gives the identity map. `bands`, when
// given, writes the first identity entries in bands.
WarpMap BuildWarpMap(const WarpGrid& grid, int32_t w, int32_t h, BandPool* bands = nullptr);
// Reads file and builds its map: mirrored when mirror is set, repeated xWarps x yWarps times,
// smoothed smoothing - 1 times. An empty map when the file cannot be read.
WarpMap LoadWarpMap(const char* file, int32_t w, int32_t h, bool mirror, int32_t xWarps,
                    int32_t yWarps, int32_t smoothing, BandPool* bands = nullptr);
// Zoom (xExpand, yExpand pixels in from each edge) and drift (xMove, yMove pixels per frame):
// map(x, y) := old(sx, sy) with sx = x * (w - 2 xExpand) / w + xExpand - xMove, likewise sy;
// entries whose (sx, sy) lies outside keep their value.
void ExpandMoveMap(WarpMap& map, int32_t xExpand, int32_t yExpand, int32_t xMove, int32_t yMove);
// Swaps every entry but those of the last column and row with one at most radius + 1 pixels
// away, chosen with the host's generator (two draws per entry, column by column). Radius 0:
// nothing.
void DiffuseMap(ModuleHost host, WarpMap& map, int32_t radius);

// The zoom and scatter settings of a Warp module, in pixels (already stride-scaled).
struct WarpMapSettings {
  int32_t xWarps = 1, yWarps = 1;
  int32_t smoothing = 0;
  int32_t diffuse = 0;
  int32_t xExpand = 0, yExpand = 0;
  int32_t xMove = 0, yMove = 0;
};
// A map for a module: a random file matching warpPath (the identity map when none matches or it
// cannot be read), then ExpandMoveMap and DiffuseMap by the settings.
WarpMap MakeWarpMap(ModuleHost host, const char* warpPath, const WarpMapSettings& settings,
                    int32_t w, int32_t h, bool mirror);
// The same with the record's warpPath and its engine.
WarpMap MakeWarpMap(ModuleRecord* record, const WarpMapSettings& settings, int32_t w, int32_t h,
                    bool mirror);

}  // namespace velmo
