// The Warp module: a feedback effect that redraws its plane, every frame, through a warp map,
// optionally averaging each warped pixel with five neighbours, so that whatever was drawn flows,
// swirls, zooms and smears. Two maps are kept, the second built mirrored; "Switch" above
// "Threshold" flips between them every frame.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/band_pool.h"
#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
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

// Division by D = 2^sharpness + 5 as a 16-bit multiply-high and shift, q = ((k * m) >> 16) >> p,
// usable only when checked equal to k / D for every index of the blur table.
struct BlurDivider {
  uint16_t multiplier = 0;
  int32_t shift = 0;
  bool exact = false;
};

struct WarpState {
  uint32_t deadline = 0;
  WarpMap map1;                    // built unmirrored
  std::vector<uint8_t> work;       // w * h copy of the plane, row length w
  WarpMap map2;                    // built mirrored
  std::vector<uint8_t> blurTable;  // (2^sharpness + 5) * 256 entries; empty at sharpness 7
  BlurDivider divider;             // the table as arithmetic, for 16 pixels at a time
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
  static constexpr ControlSpec kControls[] = {
      {kSlotSharpness, -1, "Sharpness", 0, 7, 0, 7, 0, kSourceSet, 10, 0},
      {kSlotDiffuse, -1, "Diffuse", 0, 100, 0, 100, 0, kSourceSet, 10, 0},
      {kSlotXExpand, -1, "X Expand", -20, 20, -20, 20, 0, kSourceSet, 10, 0},
      {kSlotYExpand, -1, "Y Expand", -20, 20, -20, 20, 0, kSourceSet, 10, 0},
      {kSlotXMove, -1, "X Move", -20, 20, -20, 20, 0, kSourceSet, 10, 0},
      {kSlotYMove, -1, "Y Move", -20, 20, -20, 20, 0, kSourceSet, 10, 0},
      DurationControl(-1, 30),
      StrengthControl(-1),
      {kSlotXWarps, -1, "X Warps", 1, 6, 1, 6, 1, kSourceSet, 10, 1},
      {kSlotYWarps, -1, "Y Warps", 1, 6, 1, 6, 1, kSourceSet, 10, 1},
      {kSlotSmoothing, -1, "Smoothing", 0, 20, 0, 20, 0, kSourceSet, 10, 1},
      {kSlotSwitch, -1, "Switch", 0, 50, 0, 49, 40, kSourceVolume, 10, 1},
      {kSlotThreshold, -1, "Threshold", 0, 50, 0, 50, 50, kSourceSet, 10, 0},
      XTilesControl(kSlotXTiles, -1, 1),
      YTilesControl(kSlotYTiles, -1, 1),
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t Allocate(ModuleRecord* r) {
  MakeState<WarpState>(r);
  return 0;
}

void ReleaseBuffers(WarpState& s) {
  s.map1 = WarpMap{};
  s.map2 = WarpMap{};
  s.work = std::vector<uint8_t>{};
  s.blurTable = std::vector<uint8_t>{};
}

// Entry k = (k / D) mod 236 with D = 2^sharpness + 5: the weighted average of the warped pixel
// (weight 2^sharpness) and five neighbours (weight 1 each), as a colour index.
std::vector<uint8_t> MakeBlurTable(int32_t sharpness) {
  const int32_t d = (1 << sharpness) + 5;
  std::vector<uint8_t> table(static_cast<size_t>(d) * 256);
  for (size_t k = 0; k < table.size(); ++k) table[k] = static_cast<uint8_t>((k / d) % 236);
  return table;
}

BlurDivider MakeBlurDivider(int32_t sharpness) {
  const uint32_t d = (1u << sharpness) + 5;
  BlurDivider divider;
  for (int32_t p = 0; (1u << p) <= d; ++p) {
    const uint32_t m = ((1u << (16 + p)) + d - 1) / d;
    if (m > 0xffff) break;
    bool exact = true;
    for (uint32_t k = 0; k < d * 256 && exact; ++k) exact = ((k * m) >> (16 + p)) == k / d;
    if (exact) return BlurDivider{static_cast<uint16_t>(m), p, true};
  }
  return divider;
}

int32_t Initialize(ModuleRecord* r) {
  WarpState* s = r->State<WarpState>();
  if (!s) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  const gfx::Surface& plane = host.PlaneSurface(r->plane);
  const int32_t stride = plane.stride;
  s->sharpness = std::clamp(Value(r, kSlotSharpness), 0, kNoAveraging);
  s->diffuse = ScaleByStride(Value(r, kSlotDiffuse), stride);
  s->xExpand = ScaleByStride(Value(r, kSlotXExpand), stride);
  s->yExpand = ScaleByStride(Value(r, kSlotYExpand), stride);
  s->xMove = ScaleByStride(Value(r, kSlotXMove), stride);
  s->yMove = ScaleByStride(Value(r, kSlotYMove), stride);
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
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
  if (s->sharpness < kNoAveraging) {
    s->blurTable = MakeBlurTable(s->sharpness);
    s->divider = MakeBlurDivider(s->sharpness);
  }
  return 0;
}

// In bands: on the main thread alone the copy was a fifth of a 4K frame's serial time.
void CopyPlaneToWork(const gfx::Surface& plane, uint8_t* work, BandPool& bands) {
  const int32_t w = plane.width;
  bands.Run(plane.height, [&](int32_t first, int32_t last) {
    if (plane.topDown && plane.stride == w) {
      std::memcpy(work + static_cast<size_t>(first) * w, plane.Row(first),
                  static_cast<size_t>(w) * (last - first));
      return;
    }
    for (int32_t y = first; y < last; ++y)
      std::memcpy(work + static_cast<size_t>(y) * w, plane.Row(y), static_cast<size_t>(w));
  });
}

// One row of the gather. A function of its own, with every pointer and the count in its
// parameters: inside the band lambda, the byte stores could alias the captured `work` and
// `tw`, which were then read again for every pixel.
void GatherRow(const uint8_t* __restrict work, const uint32_t* __restrict m,
               uint8_t* __restrict dst, int32_t tw) {
  for (int32_t x = 0; x < tw; ++x) dst[x] = work[m[x]];
}

// Sharpness 7: every pixel of the painted region takes its warped source as it is, from the work
// copy made first. Rows are independent (the work copy is only read), so they run in bands.
void GatherRegion(const gfx::Surface& plane, uint8_t* work, const uint32_t* map, int32_t w,
                  int32_t tw, int32_t th, BandPool& bands) {
  CopyPlaneToWork(plane, work, bands);
  bands.Run(th, [&](int32_t first, int32_t last) {
    for (int32_t y = first; y < last; ++y)
      GatherRow(work, map + static_cast<size_t>(y) * w, plane.Row(y), tw);
  });
}

// The five neighbours of the middle rows, S(x, y) + S(x - 1, y) + S(x + 2, y) + S(x, y + k) + S(x,
// y - 1), for a whole row at once, 16 pixels per step where SSE2 is there (the compiler does not
// vectorise this at -O2). row[-1] and row[tw + 1] are the neighbouring bytes of the previous and
// next rows, so the unaligned loads stay inside S.
void NeighbourSums(const uint8_t* __restrict row, const uint8_t* __restrict above,
                   const uint8_t* __restrict below, uint16_t* __restrict near, int32_t tw) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; x + 16 <= tw; x += 16) {
    const __m128i a = load(row + x), b = load(row + x - 1), c = load(row + x + 2);
    const __m128i d = load(below + x), e = load(above + x);
    __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
    hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
    lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(e, zero));
    hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(e, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(near + x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(near + x + 8), hi);
  }
#endif
  for (; x < tw; ++x)
    near[x] = static_cast<uint16_t>(row[x] + row[x - 1] + row[x + 2] + below[x] + above[x]);
}

// Hot loop of the averaging, in two passes over one row: the gather g[x] = S[map[x]] (one map read
// and one byte read per pixel, as the bare gather), then T[(g << s) + near] done as (q = k / D, q
// mod 236) on 16 pixels at a time when the divider is exact, else through the table. gathered holds
// tw bytes.
void BlendWarped(const uint8_t* __restrict S, const uint32_t* __restrict map,
                 const uint16_t* __restrict near, const uint8_t* __restrict T, int32_t s,
                 const BlurDivider& divider, uint8_t* __restrict gathered, uint8_t* __restrict dst,
                 int32_t tw) {
  int32_t x = 0;
#if defined(__SSE2__)
  if (divider.exact) {
    for (int32_t i = 0; i < tw; ++i) gathered[i] = S[map[i]];
    const __m128i zero = _mm_setzero_si128();
    const __m128i multiplier = _mm_set1_epi16(static_cast<int16_t>(divider.multiplier));
    const __m128i sharp = _mm_cvtsi32_si128(s);
    const __m128i down = _mm_cvtsi32_si128(divider.shift);
    const __m128i top = _mm_set1_epi16(235);
    const __m128i wrap = _mm_set1_epi16(236);
    auto blend = [&](__m128i warped, const uint16_t* n) {
      __m128i k = _mm_add_epi16(_mm_sll_epi16(warped, sharp),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(n)));
      __m128i q = _mm_srl_epi16(_mm_mulhi_epu16(k, multiplier), down);
      return _mm_sub_epi16(q, _mm_and_si128(_mm_cmpgt_epi16(q, top), wrap));
    };
    for (; x + 16 <= tw; x += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gathered + x));
      __m128i lo = blend(_mm_unpacklo_epi8(bytes, zero), near + x);
      __m128i hi = blend(_mm_unpackhi_epi8(bytes, zero), near + x + 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; x < tw; ++x) dst[x] = T[(static_cast<uint32_t>(S[map[x]]) << s) + near[x]];
}

// Averaging with the blur table T: each pixel is T[(S[M] << s) + five neighbours of S]. S is the
// work copy, made first, addressed linearly (row length w), so a neighbour past a row end is the
// first byte of the next row. The neighbour set differs in the first, middle and last rows; the
// corners of the first and last rows are written 0. Indices stay inside S because th <= h, tw <= w
// and the middle rows never reach the last row of S.
void AverageRegion(const gfx::Surface& plane, uint8_t* S, const uint32_t* map, const uint8_t* T,
                   int32_t s, const BlurDivider& divider, int32_t w, int32_t tw, int32_t th,
                   BandPool& bands) {
  CopyPlaneToWork(plane, S, bands);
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
    // The middle rows read only S, so they run in bands, each thread with its own row buffers.
    bands.Run(th - 2, [&](int32_t first, int32_t last) {
      thread_local std::vector<uint16_t> near;
      thread_local std::vector<uint8_t> gathered;
      if (near.size() < static_cast<size_t>(tw)) near.resize(static_cast<size_t>(tw));
      if (gathered.size() < static_cast<size_t>(tw)) gathered.resize(static_cast<size_t>(tw));
      for (int32_t y = first + 1; y < last + 1; ++y) {
        const int32_t k = y < th - 4 ? 2 : 1;
        const uint8_t* row = S + static_cast<size_t>(y) * w;
        NeighbourSums(row, row - w, row + static_cast<size_t>(k) * w, near.data(), tw);
        BlendWarped(S, map + static_cast<size_t>(y) * w, near.data(), T, s, divider,
                    gathered.data(), plane.Row(y), tw);
      }
    });
  }
  if (th >= 2 && tw - 1 > 1) {
    // The last row mixes in three pixels of the top row and two of the row above it, read from the
    // mirrored column.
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

bool MapsFit(const WarpState& s, const gfx::Surface& plane) {
  return !plane.Empty() && plane.bitsPerPixel == 8 && s.map1.width == plane.width &&
         s.map1.height == plane.height && s.map2.width == plane.width &&
         s.map2.height == plane.height && !s.work.empty();
}

void ReadAnimatedControls(ModuleRecord* r, WarpState& s) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  if (host.ControlIsAnimated(c.source[kSlotSwitch])) {
    UpdateAnimatedSlot(r, kSlotSwitch);
    s.switchValue = Value(r, kSlotSwitch);
  }
  // Checked every frame, so a fixed Switch above Threshold alternates the maps too.
  if (s.switchValue > s.threshold) s.useMap2 = !s.useMap2;
  if (host.ControlIsAnimated(c.source[kSlotXTiles]) ||
      host.ControlIsAnimated(c.source[kSlotYTiles])) {
    UpdateAnimatedSlot(r, kSlotXTiles);
    UpdateAnimatedSlot(r, kSlotYTiles);
    s.xTiles = std::max(1, Value(r, kSlotXTiles));
    s.yTiles = std::max(1, Value(r, kSlotYTiles));
  }
}

int32_t Draw(ModuleRecord* r) {
  WarpState* s = r->State<WarpState>();
  if (!s) return 0;
  const ModuleHost host(r);
  gfx::Surface& plane = host.PlaneSurface(r->plane);
  // A plane that changed size since the maps were made gets new maps before it is warped.
  if (!MapsFit(*s, plane)) {
    Initialize(r);
    if (!MapsFit(*s, plane)) return 0;
  }
  const int32_t w = plane.width, h = plane.height;
  ReadAnimatedControls(r, *s);

  const int32_t tw = std::min(s->xTiles > 1 ? w / s->xTiles + 1 : w, w);
  const int32_t th = std::min(s->yTiles > 1 ? h / s->yTiles + 1 : h, h);
  const uint32_t* map = (s->useMap2 ? s->map2 : s->map1).entries.data();
  if (s->blurTable.empty())
    GatherRegion(plane, s->work.data(), map, w, tw, th, host.bands());
  else
    AverageRegion(plane, s->work.data(), map, s->blurTable.data(), s->sharpness, s->divider, w, tw,
                  th, host.bands());

  if (s->xTiles + s->yTiles > 2) TileRaster(plane, s->xTiles, s->yTiles, tw - 1, th - 1, 0);
  if (host.DeadlinePassed(s->deadline)) {
    ReleaseBuffers(*s);
    Initialize(r);
  }
  return 0;
}

int32_t Free(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

int32_t WarpUsesMap2(const ModuleRecord* record) {
  const WarpState* s = record->State<WarpState>();
  return s ? s->useMap2 : 0;
}

VELMO_REGISTER_MODULE(Warp, ModuleOps{DefineControls, Draw, Allocate, Initialize, Free});

}  // namespace velmo
