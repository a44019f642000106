// The Symmetry module: a kaleidoscope of its plane. Every frame it copies the plane and redraws it
// through a symmetry map made once per Initialize (radial wedges, mirrored triangle strips or a fan
// of wedges to the edges), so whatever the other modules draw into the mapped region repeats over
// the plane. The drawn region is replicated as tiles.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "raster/raster_helpers.h"
#include "raster/symmetry_map.h"
#include "raster/warp_map.h"

namespace velmo {
namespace {

constexpr int kSlotMode = 1;
constexpr int kSlotSymmetry = 2;
constexpr int kSlotXSize = 4;
constexpr int kSlotYSize = 5;
constexpr int kSlotXTiles = 27;
constexpr int kSlotYTiles = 28;

struct SymmetryState {
  uint32_t deadline = 0;
  WarpMap map;                // plane width x height entries, row length the width
  std::vector<uint8_t> work;  // copy of the plane, row length the width
  int32_t xTiles = 1, yTiles = 1;
  int32_t symmetry = 8;
  int32_t mode = 0;
  int32_t xSize = 5, ySize = 5;
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

int32_t DefineControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kSlotMode, 1, "Mode", 0, 2, 0, 2, 0, kSourceSet, 10, 0},
      {kSlotSymmetry, 2, "Symmetry", 3, 64, 3, 64, 8, kSourceSet, 10, 0},
      {kSlotXSize, 4, "X Size", 1, 12, 1, 12, 5, kSourceSet, 10, 1},
      {kSlotYSize, 5, "Y Size", 1, 12, 1, 12, 5, kSourceSet, 10, 1},
      DurationControl(8, 30),
      StrengthControl(9),
      XTilesControl(kSlotXTiles, 27, 1),
      YTilesControl(kSlotYTiles, 28, 1),
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t Allocate(ModuleRecord* r) {
  MakeState<SymmetryState>(r);
  return 0;
}

int32_t Initialize(ModuleRecord* r) {
  SymmetryState* s = r->State<SymmetryState>();
  if (!s) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  s->mode = Value(r, kSlotMode);
  s->symmetry = Value(r, kSlotSymmetry);
  s->xSize = Value(r, kSlotXSize);
  s->ySize = Value(r, kSlotYSize);
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  s->xTiles = std::max(1, Value(r, kSlotXTiles));
  s->yTiles = std::max(1, Value(r, kSlotYTiles));
  const gfx::Surface& plane = host.PlaneSurface(r->plane);
  s->map = MakeSymmetryMap(s->mode, s->symmetry, s->xSize, s->ySize, plane.width, plane.height,
                           &host.bands());
  s->work.assign(s->map.entries.size(), 0);
  return 0;
}

void ReadAnimatedControls(ModuleRecord* r, SymmetryState& s) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  if (host.ControlIsAnimated(c.source[kSlotXTiles])) {
    UpdateAnimatedSlot(r, kSlotXTiles);
    s.xTiles = std::max(1, Value(r, kSlotXTiles));
  }
  if (host.ControlIsAnimated(c.source[kSlotYTiles])) {
    UpdateAnimatedSlot(r, kSlotYTiles);
    s.yTiles = std::max(1, Value(r, kSlotYTiles));
  }
}

bool MapFits(const SymmetryState& s, const gfx::Surface& plane) {
  return !plane.Empty() && plane.bitsPerPixel == 8 && s.map.width == plane.width &&
         s.map.height == plane.height && s.work.size() == s.map.entries.size();
}

void CopyPlaneToWork(const gfx::Surface& plane, uint8_t* work) {
  const size_t w = static_cast<size_t>(plane.width);
  for (int32_t y = 0; y < plane.height; ++y) std::memcpy(work + y * w, plane.Row(y), w);
}

// plane(x, y) := work[map(x, y)] for the tw x th region; every entry is below w * h.
void GatherRegion(gfx::Surface& plane, const uint8_t* __restrict work,
                  const uint32_t* __restrict map, int32_t w, int32_t tw, int32_t th) {
  for (int32_t y = 0; y < th; ++y) {
    const uint32_t* m = map + static_cast<size_t>(y) * w;
    uint8_t* __restrict dst = plane.Row(y);
    for (int32_t x = 0; x < tw; ++x) dst[x] = work[m[x]];
  }
}

int32_t Draw(ModuleRecord* r) {
  SymmetryState* s = r->State<SymmetryState>();
  if (!s) return 0;
  const ModuleHost host(r);
  gfx::Surface& plane = host.PlaneSurface(r->plane);
  if (!MapFits(*s, plane)) {
    // The plane changed size since the map was made: make it again.
    Initialize(r);
    if (!MapFits(*s, plane)) return 0;
  }
  const int32_t w = plane.width, h = plane.height;
  CopyPlaneToWork(plane, s->work.data());
  ReadAnimatedControls(r, *s);
  const int32_t tw = std::min(s->xTiles > 1 ? w / s->xTiles + 1 : w, w);
  const int32_t th = std::min(s->yTiles > 1 ? h / s->yTiles + 1 : h, h);
  GatherRegion(plane, s->work.data(), s->map.entries.data(), w, tw, th);
  if (s->xTiles + s->yTiles > 2) TileRaster(plane, s->xTiles, s->yTiles, tw, th, 0);
  if (host.DeadlinePassed(s->deadline)) {
    s->map = WarpMap{};
    s->work.clear();
    Initialize(r);
  }
  return 0;
}

int32_t Free(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Symmetry, ModuleOps{DefineControls, Draw, Allocate, Initialize, Free});

}  // namespace velmo
