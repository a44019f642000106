// The Warp module: a feedback effect that redraws its plane, every frame,
// through a warp map, optionally averaging each warped pixel with five
// neighbours, so that whatever was drawn flows, swirls, zooms and smears. Two
// maps are kept, the second built mirrored; "Switch" above "Threshold" flips
// between them every frame.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/context.h"
#include "engine/controls.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "raster/raster_helpers.h"
#include "raster/warp_map.h"
#include "raster/warp_module.h"

namespace velmo {
namespace {

constexpr int kSlotSharpness = 2;
constexpr int kSlotDiffuse = 3;
constexpr int kSlotXExpand = 4;
constexpr int kSlotYExpand = 5;
constexpr int kSlotXMove = 6;
constexpr int kSlotYMove = 7;
constexpr int kSlotXWarps = 10;
constexpr int kSlotYWarps = 11;
constexpr int kSlotSmoothing = 13;
constexpr int kSlotSwitch = 15;
constexpr int kSlotThreshold = 16;
constexpr int kSlotXTiles = 27;
constexpr int kSlotYTiles = 28;

constexpr int32_t kNoAveraging = 7;  // "Sharpness" at which the warped pixel is copied as is

struct WarpState {
  uint32_t deadline = 0;
  WarpMap map1;                    // built unmirrored
  std::vector<uint8_t> work;       // w * h copy of the plane, row length w
  WarpMap map2;                    // built mirrored
  std::vector<uint8_t> blurTable;  // (2^sharpness + 5) * 256 entries; empty at sharpness 7
  int32_t useMap2 = 0;
  int32_t xTiles = 1, yTiles = 1;
  int32_t xWarps = 1, yWarps = 1;
  int32_t smoothing = 0;
  int32_t diffuse = 0;  // pixels
  int32_t sharpness = 0;
  int32_t xExpand = 0, yExpand = 0;  // pixels
  int32_t switchValue = 0;
  int32_t threshold = 0;
  int32_t xMove = 0, yMove = 0;  // pixels
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

// Percent-like control to pixels: v * (stride / 3) / 100, truncating.
int32_t ScaleByStride(int32_t v, int32_t stride) {
  return static_cast<int32_t>(static_cast<int64_t>(v) * (stride / 3) / 100);
}

int32_t DefineControls(ModuleRecord* r) {
  DefineControl(r, kSlotSharpness, -1, "Sharpness", 0, 7, 0, 7, 0, kSourceSet, 10, 0);
  DefineControl(r, kSlotDiffuse, -1, "Diffuse", 0, 100, 0, 100, 0, kSourceSet, 10, 0);
  DefineControl(r, kSlotXExpand, -1, "X Expand", -20, 20, -20, 20, 0, kSourceSet, 10, 0);
  DefineControl(r, kSlotYExpand, -1, "Y Expand", -20, 20, -20, 20, 0, kSourceSet, 10, 0);
  DefineControl(r, kSlotXMove, -1, "X Move", -20, 20, -20, 20, 0, kSourceSet, 10, 0);
  DefineControl(r, kSlotYMove, -1, "Y Move", -20, 20, -20, 20, 0, kSourceSet, 10, 0);
  DefineControl(r, kSlotDuration, -1, "Duration", 1, 1000, 1, 1000, 30, kSourceSet, 10, 0);
  DefineControl(r, kSlotStrength, -1, "Strength", -10, 10, -10, 10, 1, kSourceSet, 10, 0);
  DefineControl(r, kSlotXWarps, -1, "X Warps", 1, 6, 1, 6, 1, kSourceSet, 10, 1);
  DefineControl(r, kSlotYWarps, -1, "Y Warps", 1, 6, 1, 6, 1, kSourceSet, 10, 1);
  DefineControl(r, kSlotSmoothing, -1, "Smoothing", 0, 20, 0, 20, 0, kSourceSet, 10, 1);
  DefineControl(r, kSlotSwitch, -1, "Switch", 0, 50, 0, 49, 40, kSourceVolume, 10, 1);
  DefineControl(r, kSlotThreshold, -1, "Threshold", 0, 50, 0, 50, 50, kSourceSet, 10, 0);
  DefineControl(r, kSlotXTiles, -1, "X Tiles", 1, 12, 1, 12, 1, kSourceSet, 10, 1);
  DefineControl(r, kSlotYTiles, -1, "Y Tiles", 1, 12, 1, 12, 1, kSourceSet, 10, 1);
  return 0;
}

int32_t Allocate(ModuleRecord* r) {
  r->state = new (std::nothrow) WarpState{};
  return 0;
}

void ReleaseBuffers(WarpState& s) {
  s.map1 = WarpMap{};
  s.map2 = WarpMap{};
  s.work = std::vector<uint8_t>{};
  s.blurTable = std::vector<uint8_t>{};
}

// Entry k = (k / D) mod 236 with D = 2^sharpness + 5: the weighted average of
// the warped pixel (weight 2^sharpness) and five neighbours (weight 1 each), as
// a colour index.
std::vector<uint8_t> MakeBlurTable(int32_t sharpness) {
  const int32_t d = (1 << sharpness) + 5;
  std::vector<uint8_t> table(static_cast<size_t>(d) * 256);
  for (size_t k = 0; k < table.size(); ++k) table[k] = static_cast<uint8_t>((k / d) % 236);
  return table;
}

int32_t Initialize(ModuleRecord* r) {
  WarpState* s = r->State<WarpState>();
  if (!s) return 0;
  Context& ctx = *r->context;
  RandomizeControls(ctx, r);
  AnimateControls(ctx, r);
  const gfx::Surface& plane = PlaneSurface(ctx, r->plane);
  const int32_t stride = plane.stride;
  s->sharpness = std::clamp(Value(r, kSlotSharpness), 0, kNoAveraging);
  s->diffuse = ScaleByStride(Value(r, kSlotDiffuse), stride);
  s->xExpand = ScaleByStride(Value(r, kSlotXExpand), stride);
  s->yExpand = ScaleByStride(Value(r, kSlotYExpand), stride);
  s->xMove = ScaleByStride(Value(r, kSlotXMove), stride);
  s->yMove = ScaleByStride(Value(r, kSlotYMove), stride);
  s->deadline = DeadlineAfter(ctx, Value(r, kSlotDuration));
  s->xWarps = Value(r, kSlotXWarps);
  s->yWarps = Value(r, kSlotYWarps);
  s->smoothing = Value(r, kSlotSmoothing);
  s->switchValue = Value(r, kSlotSwitch);
  s->threshold = Value(r, kSlotThreshold);
  s->xTiles = std::max(1, Value(r, kSlotXTiles));
  s->yTiles = std::max(1, Value(r, kSlotYTiles));

  ReleaseBuffers(*s);
  const int32_t w = plane.width, h = plane.height;
  if (plane.Empty() || plane.bitsPerPixel != 8) return 0;
  WarpMapSettings settings{s->xWarps,  s->yWarps,  s->smoothing, s->diffuse,
                           s->xExpand, s->yExpand, s->xMove,     s->yMove};
  s->map1 = MakeWarpMap(r, settings, w, h, false);
  s->map2 = MakeWarpMap(r, settings, w, h, true);
  s->work.assign(static_cast<size_t>(w) * h, 0);
  if (s->sharpness < kNoAveraging) s->blurTable = MakeBlurTable(s->sharpness);
  return 0;
}

// Sharpness 7: every pixel of the painted region takes its warped source as it
// is.
void GatherRegion(const gfx::Surface& plane, const uint8_t* work, const uint32_t* map, int32_t w,
                  int32_t tw, int32_t th) {
  for (int32_t y = 0; y < th; ++y) {
    uint8_t* __restrict dst = plane.Row(y);
    const uint32_t* __restrict m = map + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < tw; ++x) dst[x] = work[m[x]];
  }
}

// Averaging with the blur table T: each pixel is T[(S[M] << s) + five
// neighbours of S]. S is the work copy addressed linearly (row length w), so a
// neighbour past a row end is the first byte of the next row. The neighbour set
// differs in the first, middle and last rows; the corners of the first and last
// rows are written 0. Indices stay inside S because th <= h, tw <= w and the
// middle rows never reach the last row of S.
void AverageRegion(const gfx::Surface& plane, const uint8_t* S, const uint32_t* map,
                   const uint8_t* T, int32_t s, int32_t w, int32_t tw, int32_t th) {
  auto warped = [&](int32_t x, int32_t y) {
    return static_cast<uint32_t>(S[map[static_cast<size_t>(y) * w + x]]) << s;
  };
  if (tw - 1 > 1) {
    uint8_t* dst = plane.Row(0);
    dst[0] = 0;
    for (int32_t x = 1; x <= tw - 2; ++x)
      dst[x] = T[warped(x, 0) + S[x + 1] + S[x] + S[x - 1] + S[w + x - 1] + S[w + x + 1]];
    dst[tw - 1] = 0;
  }
  if (th - 1 > 1) {
    for (int32_t y = 1; y <= th - 2; ++y) {
      // Hot loop: one map read, one gather, five reads along three rows, one
      // table read.
      const int32_t k = y < th - 4 ? 2 : 1;
      const uint8_t* __restrict row = S + static_cast<size_t>(y) * w;
      const uint8_t* __restrict below = row + static_cast<size_t>(k) * w;
      const uint8_t* __restrict above = row - w;
      const uint32_t* __restrict m = map + static_cast<size_t>(y) * w;
      uint8_t* __restrict dst = plane.Row(y);
      for (int32_t x = 0; x < tw; ++x) {
        uint32_t near =
            static_cast<uint32_t>(row[x]) + row[x - 1] + row[x + 2] + below[x] + above[x];
        dst[x] = T[(static_cast<uint32_t>(S[m[x]]) << s) + near];
      }
    }
  }
  if (th >= 2 && tw - 1 > 1) {
    // The last row mixes in three pixels of the top row and two of the row
    // above it, read from the mirrored column.
    const int32_t y = th - 1;
    const size_t mirrorBase = static_cast<size_t>(y) * w;
    uint8_t* dst = plane.Row(y);
    dst[0] = 0;
    for (int32_t x = 1; x <= tw - 2; ++x)
      dst[x] = T[warped(x, y) + S[x - 1] + S[x] + S[x + 1] + S[mirrorBase - x - 1] +
                 S[mirrorBase - x + 1]];
    dst[tw - 1] = 0;
  }
}

void CopyPlaneToWork(const gfx::Surface& plane, uint8_t* work) {
  const int32_t w = plane.width;
  if (plane.topDown && plane.stride == w) {
    std::memcpy(work, plane.pixels, static_cast<size_t>(w) * plane.height);
    return;
  }
  for (int32_t y = 0; y < plane.height; ++y)
    std::memcpy(work + static_cast<size_t>(y) * w, plane.Row(y), static_cast<size_t>(w));
}

bool MapsFit(const WarpState& s, const gfx::Surface& plane) {
  return !plane.Empty() && plane.bitsPerPixel == 8 && s.map1.width == plane.width &&
         s.map1.height == plane.height && s.map2.width == plane.width &&
         s.map2.height == plane.height && !s.work.empty();
}

void ReadAnimatedControls(ModuleRecord* r, WarpState& s) {
  Context& ctx = *r->context;
  const ControlTable& c = r->controls;
  if (ControlIsAnimated(ctx, c.source[kSlotSwitch])) {
    UpdateAnimatedSlot(ctx, r, kSlotSwitch);
    s.switchValue = Value(r, kSlotSwitch);
    if (s.switchValue > s.threshold) s.useMap2 = !s.useMap2;
  }
  if (ControlIsAnimated(ctx, c.source[kSlotXTiles]) ||
      ControlIsAnimated(ctx, c.source[kSlotYTiles])) {
    UpdateAnimatedSlot(ctx, r, kSlotXTiles);
    UpdateAnimatedSlot(ctx, r, kSlotYTiles);
    s.xTiles = std::max(1, Value(r, kSlotXTiles));
    s.yTiles = std::max(1, Value(r, kSlotYTiles));
  }
}

int32_t Draw(ModuleRecord* r) {
  WarpState* s = r->State<WarpState>();
  if (!s) return 0;
  Context& ctx = *r->context;
  gfx::Surface& plane = PlaneSurface(ctx, r->plane);
  // A plane that changed size since the maps were made gets new maps before it
  // is warped.
  if (!MapsFit(*s, plane)) {
    Initialize(r);
    if (!MapsFit(*s, plane)) return 0;
  }
  const int32_t w = plane.width, h = plane.height;
  CopyPlaneToWork(plane, s->work.data());
  ReadAnimatedControls(r, *s);

  const int32_t tw = std::min(s->xTiles > 1 ? w / s->xTiles + 1 : w, w);
  const int32_t th = std::min(s->yTiles > 1 ? h / s->yTiles + 1 : h, h);
  const uint32_t* map = (s->useMap2 ? s->map2 : s->map1).entries.data();
  if (s->blurTable.empty())
    GatherRegion(plane, s->work.data(), map, w, tw, th);
  else
    AverageRegion(plane, s->work.data(), map, s->blurTable.data(), s->sharpness, w, tw, th);

  if (s->xTiles + s->yTiles > 2) TileRaster(plane, s->xTiles, s->yTiles, tw - 1, th - 1, 0);
  if (DeadlinePassed(ctx, s->deadline)) {
    ReleaseBuffers(*s);
    Initialize(r);
  }
  return 0;
}

int32_t Free(ModuleRecord* r) {
  delete r->State<WarpState>();
  r->state = nullptr;
  return 0;
}

}  // namespace

int32_t WarpUsesMap2(const ModuleRecord* record) {
  const WarpState* s = record->State<WarpState>();
  return s ? s->useMap2 : 0;
}

VELMO_REGISTER_MODULE(Warp, ModuleOps{DefineControls, Draw, Allocate, Initialize, Free});

}  // namespace velmo
