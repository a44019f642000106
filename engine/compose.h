// Plane composition and presentation: two or three 8-bit planes combined through their
// display palettes into one true-colour image, and one 8-bit plane shown through a 256-entry
// pixel lookup. Both work at the surface size; stretching to the output is the caller's.
//
// Orientation: a plane's first memory row is shown at the bottom of the output, on every
// path. These functions therefore map plane memory row m to output drawing row H - 1 - m
// (drawing rows count from the top, gfx::Surface::Row). With a bottom-up output
// (topDown = false) that is memory row m, a straight row-for-row copy; with a top-down
// output the rows are flipped. The planes' own topDown flags are not consulted: only their
// memory order counts.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/palette.h"
#include "platform/gfx/surface.h"

namespace velmo {

struct Engine;

enum class ComposeMode {
  kAverage,   // per channel: two planes (A + B) >> 1, three planes (A + B + C) / 3
  kMultiply,  // two planes: (A * B) >> 8
  kMask,      // three planes: (C * (255 - B) + A * B) >> 8
};

// The averaging tables: t2[v] = v >> 1 (v 0..511), t3[v] = v / 3 (v 0..767).
struct ComposeTables {
  uint8_t t2[512];
  uint8_t t3[768];
};
const ComposeTables& AverageTables();

// The pair tables of the last composition, kept from frame to frame: they are rebuilt only
// when the palettes, the mode, the number of planes or the kernels change. One per engine.
struct ComposeCache {
  bool valid = false;
  int path = 0;
  ComposeMode mode = ComposeMode::kAverage;
  int count = 0;
  PlanePalette palettes[kPlaneCount];
  std::shared_ptr<void> tables;  // the kernels' own table set
  // Set while a PlaneRowComposer composes rows with tables it has settled: Holds then answers
  // true without comparing the palettes again for every row.
  bool settled = false;

  // True when the tables were made for these inputs; otherwise forgets them and takes the
  // inputs as the new key (the caller then builds and stores the tables).
  bool Holds(int path, ComposeMode mode, int count, const PlanePalette* const palettes[]);
};

// A kernel's table set for these inputs: the cache's when it holds them, else one made by
// build(Tables&), kept in the cache when there is one and alive in `made` meanwhile. The
// cache's tables are read through its own pointer: copying it would count references, one
// atomic change per call on a line every band shares.
template <typename Tables, typename Build>
const Tables& CachedTables(ComposeCache* cache, int path, ComposeMode mode, int count,
                           const PlanePalette* const palettes[], std::shared_ptr<void>& made,
                           Build&& build) {
  if (cache != nullptr && cache->Holds(path, mode, count, palettes))
    return *static_cast<const Tables*>(cache->tables.get());
  auto built = std::make_shared<Tables>();
  build(*built);
  made = built;
  if (cache != nullptr) cache->tables = made;
  return *built;
}

// The mode the display asks for: with two planes the "Alpha Plane" of the first record of
// the Plane list, with three that of the second (by list position, not by plane).
ComposeMode ChooseComposeMode(const Engine& ctx, int planeCount);

// Composes `count` (2 or 3) plane images, each shown with its palette, into `out` (24- or
// 32-bit; 32-bit pixels get 0xFF in their fourth byte). Sizes are clipped to the smallest
// of all surfaces. A three-plane mode with two planes (or the reverse) falls back to
// kAverage. Palettes are copied before the first pixel, so a palette changing meanwhile
// never tears a frame.
void ComposePlanes(const gfx::Surface* const planes[], const PlanePalette* const palettes[],
                   int count, ComposeMode mode, gfx::Surface& out, ComposeCache* cache = nullptr);

// The frame loop's entry: composes the planes in use (plane order) from `images` (each
// plane's drawing image, or its cross-faded image during a fade) with their display
// palettes and the display's mode. Returns the number of planes composed; 0 (out untouched)
// when fewer than two are in use.
int ComposePlanes(const Engine& ctx, const gfx::Surface images[kPlaneCount], gfx::Surface& out);

// The planes in use composed one memory row at a time, for a caller that shows each row as soon
// as it is made (the stretch to the output), the same bytes as ComposePlanes(ctx, ...) gives the
// row. Prepare copies the palettes and settles the tables as that does; Row may then run on any
// number of threads at once.
class PlaneRowComposer {
 public:
  PlaneRowComposer() = default;
  PlaneRowComposer(const PlaneRowComposer&) = delete;
  PlaneRowComposer& operator=(const PlaneRowComposer&) = delete;
  ~PlaneRowComposer();
  // False (nothing to compose) when fewer than two planes are in use.
  bool Prepare(const Engine& ctx, const gfx::Surface images[kPlaneCount]);
  int32_t width() const { return width_; }    // pixels every plane has in a row
  int32_t height() const { return height_; }  // memory rows every plane has
  // Plane memory row m (< height()) into `row`, a 24- or 32-bit surface of one row.
  void Row(int32_t m, gfx::Surface& row) const;

 private:
  gfx::Surface planes_[kPlaneCount];
  PlanePalette copies_[kPlaneCount];
  int count_ = 0;
  ComposeMode mode_ = ComposeMode::kAverage;
  ComposeCache* cache_ = nullptr;
  int32_t width_ = 0, height_ = 0;
};

// Shows one 8-bit plane through a 256-entry lookup of 32-bit pixels (BuildPresentationLookup,
// PaletteState::screenLookup) into a 32-bit `out`, or with a 24-bit `out` its low three
// bytes. Clipped to the smaller size.
void PresentPlane(const gfx::Surface& plane, const uint32_t lookup[256], gfx::Surface& out);

// Shows one 8-bit plane as 8-bit indices (a 256-colour output): memory rows as above.
void PresentPlaneIndices(const gfx::Surface& plane, gfx::Surface& out);

}  // namespace velmo
