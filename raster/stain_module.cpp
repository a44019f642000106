// The Stain module: two to five nodes wander over the plane on sine paths; every pixel takes the
// exclusive-or of its distances to the nodes (wrapping every 256 pixels) as its colour index, mod
// 236, blended into the plane through the alpha mask and replicated as tiles. The square roots
// are taken once per Initialize into a distance table; a Draw is table reads and exclusive-ors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/band_pool.h"
#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "platform/cpu_features.h"
#include "platform/numeric.h"
#include "platform/unfilled_vector.h"
#include "raster/alpha_blend.h"
#include "raster/image_files.h"
#include "raster/raster_helpers.h"
#include "raster/stain_module.h"

namespace velmo {
namespace {

constexpr int kSlotNodes = 1;
constexpr int kSlotXSpeed = 2;
constexpr int kSlotYSpeed = 3;
constexpr int kSlotXTiles = 27;
constexpr int kSlotYTiles = 28;
constexpr int kSlotTileType = 29;
constexpr int kSlotInvert = 43;
constexpr int kSlotXAlpha = 44;
constexpr int kSlotYAlpha = 45;
constexpr int kSlotAlphaType = 46;

// Distances trunc(sqrt(dx^2 + dy^2)) mod 256 for dy = 0 .. h and dx = -w .. w, row dy starting
// at dy * (2w + 1), dx at offset w + dx. Node positions reach w and h (a sine of exactly 1), so
// the table holds one row and column beyond the plane; storing both signs of dx lets a row of
// distances to a node be read forward from offset w - node x.
struct DistanceTable {
  int32_t width = 0, height = 0;    // the plane's size
  int32_t rowLength = 0;            // 2w + 1
  UnfilledVector<uint8_t> entries;  // (h + 1) rows, every entry written when made
};

struct StainState {
  uint32_t deadline = 0;
  int32_t nodes = 2;
  DistanceTable distanceTable;
  float phaseX = 0, phaseY = 0;
  float speedX = 0, speedY = 0;
  int32_t xTiles = 1, yTiles = 1, tileType = 0;
  int32_t xAlpha = 1, yAlpha = 1, alphaType = 0;
  int32_t nodeX[kStainMaxNodes] = {}, nodeY[kStainMaxNodes] = {};
  int32_t invert = 0;
  DibPtr mask;
  bool maskOpen = true;
  std::vector<uint8_t> row;  // one row of exclusive-ors
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

int32_t DefineControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kSlotNodes, 1, "Nodes", 2, 5, 2, 5, 2, kSourceSet, 10, 0},
      {kSlotXSpeed, 2, "X Speed", 1, 100, 1, 40, 30, kSourceRandom, 10, 1},
      {kSlotYSpeed, 3, "Y Speed", 1, 100, 1, 40, 30, kSourceRandom, 10, 1},
      DurationControl(8, 30),
      StrengthControl(9),
      XTilesControl(kSlotXTiles, 27, 1),
      YTilesControl(kSlotYTiles, 28, 1),
      TileTypeControl(kSlotTileType, 29),
      kDrawStartControl,
      kDrawStopControl,
      InvertControl(kSlotInvert),
      XAlphaControl(kSlotXAlpha),
      YAlphaControl(kSlotYAlpha),
      AlphaTypeControl(kSlotAlphaType),
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t Allocate(ModuleRecord* r) {
  MakeState<StainState>(r);
  return 0;
}

// Along a row the squared distance grows by 2 dx + 1 a step, so its integer square root is
// carried forward instead of taken anew (exact: the table's squares stay far below 2^52, where
// the square root of an integer truncates to the same value). Rows are made in bands.
DistanceTable MakeDistanceTable(int32_t w, int32_t h, BandPool& bands) {
  DistanceTable t;
  t.width = w;
  t.height = h;
  t.rowLength = 2 * w + 1;
  t.entries.resize(static_cast<size_t>(t.rowLength) * (h + 1));
  bands.Run(h + 1, [&t, w](int32_t first, int32_t last) {
    for (int32_t dy = first; dy < last; ++dy) {
      uint8_t* row = t.entries.data() + static_cast<size_t>(dy) * t.rowLength + w;
      int64_t square = int64_t{dy} * dy, root = dy;
      for (int32_t dx = 0; dx <= w; ++dx) {
        while ((root + 1) * (root + 1) <= square) ++root;
        const uint8_t v = static_cast<uint8_t>(root & 255);
        row[dx] = v;
        row[-dx] = v;
        square += 2 * int64_t{dx} + 1;
      }
    }
  });
  return t;
}

int32_t Initialize(ModuleRecord* r) {
  StainState* s = r->State<StainState>();
  if (!s) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  s->nodes = std::clamp(Value(r, kSlotNodes), 1, kStainMaxNodes);
  s->speedX = static_cast<float>(Value(r, kSlotXSpeed)) * 0.001f;
  s->speedY = static_cast<float>(Value(r, kSlotYSpeed)) * 0.001f;
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  s->xTiles = std::max(1, Value(r, kSlotXTiles));
  s->yTiles = std::max(1, Value(r, kSlotYTiles));
  s->tileType = Value(r, kSlotTileType);
  s->invert = Value(r, kSlotInvert);
  s->xAlpha = std::max(1, Value(r, kSlotXAlpha));
  s->yAlpha = std::max(1, Value(r, kSlotYAlpha));
  s->alphaType = Value(r, kSlotAlphaType);
  const gfx::Surface& plane = host.PlaneSurface(r->plane);
  s->mask = LoadAlphaMask(host, r->alphaPath, plane.width, plane.height, s->xAlpha, s->yAlpha,
                          s->alphaType);
  if (s->mask && s->invert == 1) InvertBitmap(*s->mask);
  s->maskOpen = !s->mask || MaskIsOpen(*s->mask);
  s->distanceTable = DistanceTable{};
  if (!plane.Empty()) s->distanceTable = MakeDistanceTable(plane.width, plane.height, host.bands());
  s->row.assign(static_cast<size_t>(std::max(plane.width, 0)), 0);
  s->phaseX = static_cast<float>(host.random().Next()) * (1.0f / 32767.0f) * -10000.0f;
  s->phaseY = static_cast<float>(host.random().Next()) * (1.0f / 32767.0f) * -10000.0f;
  return 0;
}

void ReadAnimatedControls(ModuleRecord* r, StainState& s) {
  const ModuleHost host(r);
  ControlTable& c = r->controls;
  // Unclamped: the source's value as it comes.
  if (host.ControlIsAnimated(c.source[kSlotXSpeed]))
    s.speedX = static_cast<float>(host.EvaluateSource(c.source[kSlotXSpeed], c.phase[kSlotXSpeed],
                                                      c.rate[kSlotXSpeed], c.lo[kSlotXSpeed],
                                                      c.hi[kSlotXSpeed]) *
                                  0.001);
  if (host.ControlIsAnimated(c.source[kSlotYSpeed]))
    s.speedY = static_cast<float>(host.EvaluateSource(c.source[kSlotYSpeed], c.phase[kSlotYSpeed],
                                                      c.rate[kSlotYSpeed], c.lo[kSlotYSpeed],
                                                      c.hi[kSlotYSpeed]) *
                                  0.001);
  if (host.ControlIsAnimated(c.source[kSlotXTiles])) {
    UpdateAnimatedSlot(r, kSlotXTiles);
    s.xTiles = std::max(1, Value(r, kSlotXTiles));
  }
  if (host.ControlIsAnimated(c.source[kSlotYTiles])) {
    UpdateAnimatedSlot(r, kSlotYTiles);
    s.yTiles = std::max(1, Value(r, kSlotYTiles));
  }
}

void PlaceNodes(StainState& s, int32_t w, int32_t h) {
  for (int32_t n = 0; n < s.nodes; ++n) {
    s.nodeX[n] = TruncToInt(std::sin(n * 13.0 + s.phaseX) * (w / 2) + w / 2);
    s.nodeY[n] = TruncToInt(std::sin(n * 15.0 + s.phaseY) * (h / 2) + h / 2);
  }
}

#if VELMO_HAVE_AVX2_PATHS
// The open-mask row 32 pixels at a time for N nodes (a fixed count keeps every row pointer in a
// register); returns how many pixels it did.
template <int32_t N>
VELMO_TARGET_AVX2 int32_t OpenStainRowAvx2(uint8_t* dst, const uint8_t* const* rows, int32_t n) {
  const uint8_t* d[N];
  for (int32_t k = 0; k < N; ++k) d[k] = rows[k];
  const __m256i wrap = _mm256_set1_epi8(static_cast<char>(236));
  const __m256i one = _mm256_set1_epi8(1);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d[0] + i));
    for (int32_t k = 1; k < N; ++k)
      x = _mm256_xor_si256(x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d[k] + i)));
    x = _mm256_min_epu8(x, _mm256_sub_epi8(x, wrap));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_subs_epu8(x, one));
  }
  return i;
}

int32_t OpenStainRowAvx2(uint8_t* dst, const uint8_t* const* d, int32_t nodes, int32_t n) {
  switch (nodes) {
    case 1:
      return OpenStainRowAvx2<1>(dst, d, n);
    case 2:
      return OpenStainRowAvx2<2>(dst, d, n);
    case 3:
      return OpenStainRowAvx2<3>(dst, d, n);
    case 4:
      return OpenStainRowAvx2<4>(dst, d, n);
    default:
      return OpenStainRowAvx2<5>(dst, d, n);
  }
}
#endif

// One row of n pixels from the nodes' rows of distances d[0 .. nodes - 1]: their exclusive-or,
// wrapped to the palette and blended through the alpha row a (nullptr: open). With an open mask
// (c * 255) >> 8 is c - 1 for c > 0, done in one pass 32 or 16 pixels at a time where the
// processor allows; the rest through the plain row operations.
void StainRow(uint8_t* dst, const uint8_t* const* d, int32_t nodes, const uint8_t* a, uint8_t* v,
              int32_t n) {
  int32_t i = 0;
#if VELMO_HAVE_AVX2_PATHS
  if (a == nullptr && CpuHasAvx2()) i = OpenStainRowAvx2(dst, d, nodes, n);
#endif
#if defined(__SSE2__)
  if (a == nullptr) {
    const __m128i wrap = _mm_set1_epi8(static_cast<char>(236));
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= n; i += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d[0] + i));
      for (int32_t k = 1; k < nodes; ++k)
        x = _mm_xor_si128(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d[k] + i)));
      x = _mm_min_epu8(x, _mm_sub_epi8(x, wrap));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_subs_epu8(x, one));
    }
  }
#endif
  if (i == n) return;
  std::memcpy(v, d[0] + i, static_cast<size_t>(n - i));
  for (int32_t k = 1; k < nodes; ++k) XorRow(v, d[k] + i, n - i);
  WrapIndexRow(v, n - i);
  BlendIndexRow(dst + i, v, a ? a + i : nullptr, n - i);
}

// Columns x0 .. x1 - 1 of rows 0 .. th - 1.
void PaintRegion(StainState& s, gfx::Surface& plane, int32_t x0, int32_t x1, int32_t th) {
  const DistanceTable& t = s.distanceTable;
  const int32_t n = x1 - x0;
  const uint8_t* d[kStainMaxNodes];
  for (int32_t y = 0; y < th; ++y) {
    for (int32_t k = 0; k < s.nodes; ++k) {
      const int32_t dy = std::abs(y - s.nodeY[k]);
      d[k] = t.entries.data() + static_cast<size_t>(dy) * t.rowLength + t.width - s.nodeX[k] + x0;
    }
    const uint8_t* alpha = s.maskOpen ? nullptr : s.mask->Row(y) + x0;
    StainRow(plane.Row(y) + x0, d, s.nodes, alpha, s.row.data(), n);
  }
}

bool Fits(const StainState& s, const gfx::Surface& plane) {
  return !plane.Empty() && plane.bitsPerPixel == 8 && s.distanceTable.width == plane.width &&
         s.distanceTable.height == plane.height &&
         static_cast<int32_t>(s.row.size()) == plane.width &&
         (!s.mask || (s.mask->width() == plane.width && s.mask->rows() == plane.height));
}

int32_t Draw(ModuleRecord* r) {
  if (!RecordInDrawWindow(r)) return kOutsideDrawWindow;
  StainState* s = r->State<StainState>();
  if (!s) return 0;
  const ModuleHost host(r);
  gfx::Surface& plane = host.PlaneSurface(r->plane);
  if (!Fits(*s, plane)) {
    // The plane changed size since the tables and the mask were made: make them again.
    Initialize(r);
    if (!Fits(*s, plane)) return 0;
  }
  ReadAnimatedControls(r, *s);
  const int32_t w = plane.width, h = plane.height;
  const int32_t tw = std::min(s->xTiles > 1 ? w / s->xTiles + 1 : w, w);
  const int32_t th = std::min(s->yTiles > 1 ? h / s->yTiles + 1 : h, h);
  s->phaseX += s->speedX;
  s->phaseY += s->speedY;
  PlaceNodes(*s, w, h);
  const bool secondColumn = s->tileType == 1 && s->xTiles != 1;
  const int32_t x0 = secondColumn ? tw : 0;
  const int32_t x1 = std::min(secondColumn ? 2 * tw : tw, w);
  if (x0 < x1) PaintRegion(*s, plane, x0, x1, th);
  if (s->xTiles + s->yTiles > 2) TileRaster(plane, s->xTiles, s->yTiles, tw, th, s->tileType);
  if (host.DeadlinePassed(s->deadline)) {
    s->distanceTable = DistanceTable{};
    s->mask.reset();
    Initialize(r);
  }
  return 0;
}

int32_t Free(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

bool ViewStain(const ModuleRecord* record, StainView* view) {
  const StainState* s = record->State<StainState>();
  if (!s || !view) return false;
  view->nodes = s->nodes;
  view->phaseX = s->phaseX;
  view->phaseY = s->phaseY;
  view->speedX = s->speedX;
  view->speedY = s->speedY;
  for (int32_t n = 0; n < kStainMaxNodes; ++n) {
    view->x[n] = s->nodeX[n];
    view->y[n] = s->nodeY[n];
  }
  return true;
}

VELMO_REGISTER_MODULE(Stain, ModuleOps{DefineControls, Draw, Allocate, Initialize, Free});

}  // namespace velmo
