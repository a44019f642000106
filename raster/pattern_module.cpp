// The Pattern module: interference patterns from up to six waves, each with a brightness profile
// along x and one along y (sines or random walks with finer layers of roughness). Every frame the
// profiles slide by their speeds; a pixel's colour index is the sum (or exclusive-or) of the x
// profiles at its column and the y profiles at its row plus a growing colour offset, mod 236,
// blended into the plane through the alpha mask and replicated as tiles.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "platform/cpu_features.h"
#include "platform/numeric.h"
#include "raster/alpha_blend.h"
#include "raster/image_files.h"
#include "raster/pattern_module.h"
#include "raster/raster_helpers.h"

namespace velmo {
namespace {

constexpr int kSlotWaves = 1;
constexpr int kSlotXSpeed = 2;
constexpr int kSlotYSpeed = 3;
constexpr int kSlotSize = 4;
constexpr int kSlotType = 5;
constexpr int kSlotShift = 6;
constexpr int kSlotAngular = 15;
constexpr int kSlotRoughness = 16;
constexpr int kSlotXTiles = 27;
constexpr int kSlotYTiles = 28;
constexpr int kSlotTileType = 29;
constexpr int kSlotInvert = 43;
constexpr int kSlotXAlpha = 44;
constexpr int kSlotYAlpha = 45;
constexpr int kSlotAlphaType = 46;

constexpr int32_t kPalette = 236;
constexpr int32_t kMinProfileLength = 1024;

using WaveProfile = std::vector<uint8_t>;

struct PatternState {
  uint32_t deadline = 0;
  int32_t waves = 1;
  int32_t shift = 0;
  int32_t patternCounter = 0;  // kept mod 236: only its remainder shows, and it never overflows
  int32_t xTiles = 1, yTiles = 1, tileType = 0;
  int32_t xAlpha = 1, yAlpha = 1, alphaType = 0;
  WaveProfile xProfiles[kPatternMaxWaves];
  WaveProfile yProfiles[kPatternMaxWaves];
  int32_t L = 0;
  int32_t xSpeeds[kPatternMaxWaves] = {};
  int32_t ySpeeds[kPatternMaxWaves] = {};
  int32_t invert = 0;
  uint8_t type = 1;
  DibPtr mask;
  bool maskOpen = true;
  int32_t planeWidth = 0, planeHeight = 0;  // the plane the profiles and mask were made for
  std::vector<uint16_t> columnSums;         // per Draw: sum of the x profiles at each column
  std::vector<uint8_t> reducedSums;         // add: the same mod 236; exclusive-or: mod 256
  std::vector<uint8_t> highSums;            // exclusive-or: the sums >> 8
  std::vector<uint8_t> row;                 // one row of colour indices
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

int32_t DefineControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kSlotWaves, 1, "Waves", 1, 6, 1, 6, 2, kSourceSet, 10, 1},
      {kSlotXSpeed, 2, "X Speed", -4, 4, -1, 1, 1, kSourceRandom, 10, 1},
      {kSlotYSpeed, 3, "Y Speed", -4, 4, -1, 1, 1, kSourceRandom, 10, 1},
      {kSlotSize, 4, "Size", 1, 100, 1, 100, 50, kSourceRandom, 10, 1},
      {kSlotType, 5, "Type", 0, 1, 0, 1, 1, kSourceSet, 10, 1},
      {kSlotShift, 6, "Shift", 0, 32, 0, 32, 1, kSourceSet, 10, 1},
      DurationControl(8, 30),
      StrengthControl(9),
      {kSlotAngular, 15, "Angular", 0, 1, 0, 1, 0, kSourceRandom, 10, 1},
      {kSlotRoughness, 16, "Roughness", 0, 5, 0, 5, 1, kSourceSet, 10, 1},
      XTilesControl(kSlotXTiles, 27, 2),
      YTilesControl(kSlotYTiles, 28, 2),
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
  MakeState<PatternState>(r);
  return 0;
}

// Base layer and `Roughness` finer layers, each weaker and shorter than the one before.
void BuildProfile(ModuleRecord* r, WaveProfile& P) {
  const ModuleHost host(r);
  const int32_t L = static_cast<int32_t>(P.size());
  RandomizeControls(r);
  const int32_t angular = Value(r, kSlotAngular);
  const int32_t roughness = std::clamp(Value(r, kSlotRoughness), 0, 5);
  if (angular)
    AddWalkProfile(host, P.data(), L, 100, 101 - Value(r, kSlotSize));
  else
    AddSineProfile(host, P.data(), L, 100, static_cast<float>(Value(r, kSlotSize)) + 5.0f);
  for (int32_t j = 1; j <= roughness; ++j) {
    RandomizeControls(r);
    const int32_t spread = 8 / j;
    if (Value(r, kSlotAngular))
      AddWalkProfile(host, P.data(), L, 10 / j, 101 + 26 / j - host.random().Next() % spread);
    else
      AddSineProfile(host, P.data(), L, 10 / j,
                     static_cast<float>(host.random().Next() % spread + 26 / j));
  }
}

void ReleaseBuffers(PatternState& s) {
  for (int32_t k = 0; k < kPatternMaxWaves; ++k) {
    s.xProfiles[k] = WaveProfile{};
    s.yProfiles[k] = WaveProfile{};
  }
  s.mask.reset();
}

int32_t Initialize(ModuleRecord* r) {
  PatternState* s = r->State<PatternState>();
  if (!s) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  s->waves = std::clamp(Value(r, kSlotWaves), 1, kPatternMaxWaves);
  for (int32_t k = 0; k < s->waves; ++k) {
    RandomizeControls(r);
    s->xSpeeds[k] = Value(r, kSlotXSpeed);
    s->ySpeeds[k] = Value(r, kSlotYSpeed);
  }
  s->type = static_cast<uint8_t>(Value(r, kSlotType) & 0xFF);
  s->shift = Value(r, kSlotShift);
  s->patternCounter = 0;
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  s->xTiles = std::max(1, Value(r, kSlotXTiles));
  s->yTiles = std::max(1, Value(r, kSlotYTiles));
  s->tileType = Value(r, kSlotTileType);
  const gfx::Surface& plane = host.PlaneSurface(r->plane);
  s->planeWidth = plane.width;
  s->planeHeight = plane.height;
  s->L = std::max(2 * plane.width, kMinProfileLength);
  s->invert = Value(r, kSlotInvert);
  s->xAlpha = std::max(1, Value(r, kSlotXAlpha));
  s->yAlpha = std::max(1, Value(r, kSlotYAlpha));
  s->alphaType = Value(r, kSlotAlphaType);
  s->mask = LoadAlphaMask(host, r->alphaPath, plane.width, plane.height, s->xAlpha, s->yAlpha,
                          s->alphaType);
  if (s->mask && s->invert) InvertBitmap(*s->mask);
  s->maskOpen = !s->mask || MaskIsOpen(*s->mask);
  for (int32_t k = 0; k < s->waves; ++k) {
    s->xProfiles[k].assign(static_cast<size_t>(s->L), 0);
    s->yProfiles[k].assign(static_cast<size_t>(s->L), 0);
    BuildProfile(r, s->xProfiles[k]);
    BuildProfile(r, s->yProfiles[k]);
    CloseProfileLoop(s->xProfiles[k].data(), s->L);
    CloseProfileLoop(s->yProfiles[k].data(), s->L);
  }
  s->columnSums.assign(static_cast<size_t>(std::max(plane.width, 0)), 0);
  s->reducedSums.assign(static_cast<size_t>(std::max(plane.width, 0)), 0);
  s->highSums.assign(static_cast<size_t>(std::max(plane.width, 0)), 0);
  s->row.assign(static_cast<size_t>(std::max(plane.width, 0)), 0);
  return 0;
}

void ReadAnimatedControls(ModuleRecord* r, PatternState& s) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  if (host.ControlIsAnimated(c.source[kSlotXSpeed])) {
    UpdateAnimatedSlot(r, kSlotXSpeed);
    std::fill(s.xSpeeds, s.xSpeeds + kPatternMaxWaves, Value(r, kSlotXSpeed));
  }
  if (host.ControlIsAnimated(c.source[kSlotYSpeed])) {
    UpdateAnimatedSlot(r, kSlotYSpeed);
    std::fill(s.ySpeeds, s.ySpeeds + kPatternMaxWaves, Value(r, kSlotYSpeed));
  }
  if (host.ControlIsAnimated(c.source[kSlotXTiles])) {
    UpdateAnimatedSlot(r, kSlotXTiles);
    s.xTiles = std::max(1, Value(r, kSlotXTiles));
  }
  if (host.ControlIsAnimated(c.source[kSlotYTiles])) {
    UpdateAnimatedSlot(r, kSlotYTiles);
    s.yTiles = std::max(1, Value(r, kSlotYTiles));
  }
}

// P[i] := old P[(i + n) mod L]: a positive n moves the first n entries to the end.
void SlideProfile(WaveProfile& P, int32_t n) {
  const int32_t L = static_cast<int32_t>(P.size());
  if (L == 0) return;
  const int32_t by = ((n % L) + L) % L;
  if (by != 0) std::rotate(P.begin(), P.begin() + by, P.end());
}

// The exclusive-or path in bytes. A column sum X (below 2048) splits as X = 256 h + l, and so does
// the row sum Y = 256 hY + lY; then X xor Y = 256 (h xor hY) + (l xor lY), and as 256 = 20
// (mod 236):  ((X xor Y) + k) mod 236 = ((l xor lY) mod 236 + a(h)) mod 236 with
// a(h) = (20 (h xor hY) + k) mod 236. Per column the row keeps the bytes l and h; per row the
// 8 values of a(h) (h < 8) are a table, looked up 32 at a time with a byte shuffle where the
// processor has one, and computed with shifts on the portable path.
struct XorColumns {
  const uint8_t* low;   // X mod 256
  const uint8_t* high;  // X >> 8, below 8
};

// a(h) and 236 - a(h) for every row high part hY (below 8) and column high part h (below 16;
// only h < 8 occurs), made once per frame for its counter k.
struct XorTables {
  uint8_t term[8][16];  // a(h) = (20 (h xor hY) + k) mod 236
  uint8_t room[8][16];  // 236 - a(h): a remainder u and a(h) wrap past 236 exactly if u >= room
};

XorTables MakeXorTables(int32_t counter) {
  XorTables t{};
  for (int32_t hY = 0; hY < 8; ++hY)
    for (int32_t h = 0; h < 16; ++h) {
      t.term[hY][h] = static_cast<uint8_t>((20 * (h ^ hY) + counter) % kPalette);
      t.room[hY][h] = static_cast<uint8_t>(kPalette - t.term[hY][h]);
    }
  return t;
}

struct XorRowTerms {
  uint8_t low, high;    // the same parts of the row sum Y
  uint8_t counter;      // k, 0 .. 235
  const uint8_t* term;  // the row's 16 entries of XorTables
  const uint8_t* room;
};

XorRowTerms TermsOfRow(const XorTables& t, int32_t Y, int32_t counter) {
  const int32_t high = (Y >> 8) & 7;
  return {static_cast<uint8_t>(Y & 255), static_cast<uint8_t>(high), static_cast<uint8_t>(counter),
          t.term[high], t.room[high]};
}

// (u + a) mod 236 for remainders u, a (0 .. 235) in byte lanes, with room = 236 - a (1 .. 236):
// without a wrap (u < room) u + a is exact and u - room, taken mod 256, is u + a + 20; with one,
// u - room is the remainder (below 235) and the saturated sum at least 236. The smaller of the
// saturated sum and u - room is the remainder either way.
#if defined(__SSE2__)
inline __m128i AddRemainders(__m128i u, __m128i a, __m128i room) {
  return _mm_min_epu8(_mm_adds_epu8(u, a), _mm_sub_epi8(u, room));
}
#endif

#if VELMO_HAVE_AVX2_PATHS
VELMO_TARGET_AVX2 inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VELMO_TARGET_AVX2 inline __m256i AddRemainders(__m256i u, __m256i a, __m256i room) {
  return _mm256_min_epu8(_mm256_adds_epu8(u, a), _mm256_sub_epi8(u, room));
}

// Colour indices 32 at a time (minus one when `open`); returns how many pixels it did.
VELMO_TARGET_AVX2 int32_t ExclusiveOrRowAvx2(uint8_t* out, const XorColumns& X,
                                             const XorRowTerms& r, bool open, int32_t n) {
  const __m256i lY = _mm256_set1_epi8(static_cast<char>(r.low));
  const __m256i wrap = _mm256_set1_epi8(static_cast<char>(kPalette));
  const __m256i one = _mm256_set1_epi8(open ? 1 : 0);
  const __m256i term = _mm256_broadcastsi128_si256(_mm_loadu_si128(
      reinterpret_cast<const __m128i*>(r.term)));  // the shuffle looks up within 16-byte lanes
  const __m256i room =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.room)));
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i u = _mm256_xor_si256(Load32(X.low + i), lY);
    u = _mm256_min_epu8(u, _mm256_sub_epi8(u, wrap));  // (l xor lY) mod 236
    const __m256i h = Load32(X.high + i);
    const __m256i a = _mm256_shuffle_epi8(term, h);
    const __m256i c = AddRemainders(u, a, _mm256_shuffle_epi8(room, h));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_subs_epu8(c, one));
  }
  return i;
}
#endif

// Colour indices of one row, ((X xor Y) + counter) mod 236 from the column parts and the row's
// terms; with `open` the blend with mask value 255 is done on the way ((c * 255) >> 8 = c - 1
// for c > 0) and `out` is the plane row itself.
void ExclusiveOrIndexRow(uint8_t* out, const XorColumns& X, const XorRowTerms& r, bool open,
                         int32_t n) {
  int32_t i = 0;
#if VELMO_HAVE_AVX2_PATHS
  if (CpuHasAvx2()) i = ExclusiveOrRowAvx2(out, X, r, open, n);
#endif
#if defined(__SSE2__)
  const __m128i lY = _mm_set1_epi8(static_cast<char>(r.low));
  const __m128i hY = _mm_set1_epi8(static_cast<char>(r.high));
  const __m128i k = _mm_set1_epi8(static_cast<char>(r.counter));
  const __m128i wrap = _mm_set1_epi8(static_cast<char>(kPalette));
  const __m128i kRoom = _mm_sub_epi8(wrap, k);
  const __m128i one = _mm_set1_epi8(open ? 1 : 0);
  for (; i + 16 <= n; i += 16) {
    __m128i u = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(X.low + i)), lY);
    u = _mm_min_epu8(u, _mm_sub_epi8(u, wrap));
    // 20 (h xor hY) as (h xor hY) << 4 plus << 2: below 256, so 16-bit shifts keep every byte.
    const __m128i h =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(X.high + i)), hY);
    const __m128i t = _mm_add_epi8(_mm_slli_epi16(h, 4), _mm_slli_epi16(h, 2));
    const __m128i a = AddRemainders(t, k, kRoom);
    const __m128i c = AddRemainders(u, a, _mm_sub_epi8(wrap, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_subs_epu8(c, one));
  }
#endif
  for (; i < n; ++i) {
    const int32_t v = (X.high[i] ^ r.high) << 8 | (X.low[i] ^ r.low);
    const int32_t c = (v + r.counter) % kPalette;
    out[i] = static_cast<uint8_t>(open ? (c * 255) >> 8 : c);
  }
}

// The same for the sum (X + Y + counter) mod 236 = (Xm + t) mod 236, from the column sums
// already reduced, Xm[x] = X[x] mod 236, and t = (Y + counter) mod 236: one sum of remainders
// as above per pixel, the open blend on the way.
#if VELMO_HAVE_AVX2_PATHS
VELMO_TARGET_AVX2 int32_t AddedRowAvx2(uint8_t* out, const uint8_t* Xm, int32_t t, bool open,
                                       int32_t n) {
  const __m256i tv = _mm256_set1_epi8(static_cast<char>(t));
  const __m256i room = _mm256_set1_epi8(static_cast<char>(kPalette - t));
  const __m256i one = _mm256_set1_epi8(open ? 1 : 0);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = Load32(Xm + i);
    const __m256i c = AddRemainders(x, tv, room);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_subs_epu8(c, one));
  }
  return i;
}
#endif

void AddedIndexRow(uint8_t* out, const uint8_t* Xm, int32_t t, bool open, int32_t n) {
  int32_t i = 0;
#if VELMO_HAVE_AVX2_PATHS
  if (CpuHasAvx2()) i = AddedRowAvx2(out, Xm, t, open, n);
#endif
#if defined(__SSE2__)
  const __m128i tv = _mm_set1_epi8(static_cast<char>(t));
  const __m128i room = _mm_set1_epi8(static_cast<char>(kPalette - t));
  const __m128i one = _mm_set1_epi8(open ? 1 : 0);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Xm + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_subs_epu8(AddRemainders(x, tv, room), one));
  }
#endif
  for (; i < n; ++i) {
    const int32_t c = (Xm[i] + t) % kPalette;
    out[i] = static_cast<uint8_t>(open ? (c * 255) >> 8 : c);
  }
}

void PaintRegion(PatternState& s, gfx::Surface& plane, int32_t x0, int32_t x1, int32_t th) {
  const int32_t n = x1 - x0;
  uint16_t* X = s.columnSums.data() + x0;
  std::fill(X, X + n, uint16_t{0});
  for (int32_t k = 0; k < s.waves; ++k) {
    const uint8_t* p = s.xProfiles[k].data() + x0;
    for (int32_t i = 0; i < n; ++i) X[i] = static_cast<uint16_t>(X[i] + p[i]);
  }
  const bool xorMode = s.type == 0;
  uint8_t* Xm = s.reducedSums.data() + x0;
  const XorColumns parts{Xm, s.highSums.data() + x0};
  const XorTables tables = xorMode ? MakeXorTables(s.patternCounter) : XorTables{};
  for (int32_t i = 0; i < n; ++i) {
    if (!xorMode) {
      Xm[i] = static_cast<uint8_t>(X[i] % kPalette);
      continue;
    }
    Xm[i] = static_cast<uint8_t>(X[i] & 255);
    s.highSums[x0 + i] = static_cast<uint8_t>(X[i] >> 8);
  }
  for (int32_t y = 0; y < th; ++y) {
    // Rows beyond the profile length (planes more than twice as tall as wide) wrap round.
    const int32_t py = y % s.L;
    int32_t Y = 0;
    for (int32_t k = 0; k < s.waves; ++k) Y += s.yProfiles[k][py];
    const uint8_t* alpha = s.maskOpen ? nullptr : s.mask->Row(y) + x0;
    uint8_t* dst = plane.Row(y) + x0;
    // With an open mask the indices are blended on the way straight into the plane.
    uint8_t* out = alpha ? s.row.data() : dst;
    if (xorMode)
      ExclusiveOrIndexRow(out, parts, TermsOfRow(tables, Y, s.patternCounter), alpha == nullptr, n);
    else
      AddedIndexRow(out, Xm, (Y + s.patternCounter) % kPalette, alpha == nullptr, n);
    if (alpha) BlendIndexRow(dst, out, alpha, n);
  }
}

bool Fits(const PatternState& s, const gfx::Surface& plane) {
  return !plane.Empty() && plane.bitsPerPixel == 8 && s.planeWidth == plane.width &&
         s.planeHeight == plane.height && static_cast<int32_t>(s.row.size()) == plane.width &&
         !s.xProfiles[0].empty() &&
         (!s.mask || (s.mask->width() == plane.width && s.mask->rows() == plane.height));
}

int32_t Draw(ModuleRecord* r) {
  if (!RecordInDrawWindow(r)) return kOutsideDrawWindow;
  PatternState* s = r->State<PatternState>();
  if (!s) return 0;
  const ModuleHost host(r);
  gfx::Surface& plane = host.PlaneSurface(r->plane);
  if (!Fits(*s, plane)) {
    // The plane changed size since the profiles and the mask were made: make them again.
    ReleaseBuffers(*s);
    Initialize(r);
    if (!Fits(*s, plane)) return 0;
  }
  ReadAnimatedControls(r, *s);
  const int32_t w = plane.width, h = plane.height;
  const int32_t tw = std::min(s->xTiles > 1 ? w / s->xTiles + 1 : w, w);
  const int32_t th = std::min(s->yTiles > 1 ? h / s->yTiles + 1 : h, h);
  s->patternCounter = ((s->patternCounter + s->shift) % kPalette + kPalette) % kPalette;
  for (int32_t k = 0; k < s->waves; ++k) {
    SlideProfile(s->xProfiles[k], s->xSpeeds[k]);
    SlideProfile(s->yProfiles[k], s->ySpeeds[k]);
  }
  const bool secondColumn = s->tileType == 1 && s->xTiles != 1;
  const int32_t x0 = secondColumn ? tw : 0;
  const int32_t x1 = std::min(secondColumn ? 2 * tw : tw, w);
  if (x0 < x1) PaintRegion(*s, plane, x0, x1, th);
  if (s->xTiles + s->yTiles > 2) TileRaster(plane, s->xTiles, s->yTiles, tw, th, s->tileType);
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

void AddWalkProfile(ModuleHost host, uint8_t* P, int32_t L, int32_t s, int32_t k) {
  float v = static_cast<float>(host.random().Next() % 250);
  float d = static_cast<float>(k) * 0.1f;
  const uint32_t keep = static_cast<uint32_t>(100 - s), take = static_cast<uint32_t>(s);
  for (int32_t i = 0; i < L; ++i) {
    P[i] = static_cast<uint8_t>((P[i] * keep + static_cast<uint32_t>(TruncToInt(v)) * take) / 100);
    v += d;
    if (v > 255.0f) {
      v = 255.0f;
      d = -d;
    } else if (v < 0.0f) {
      v = 0.0f;
      d = -d;
    }
  }
}

void AddSineProfile(ModuleHost host, uint8_t* P, int32_t L, int32_t s, float T) {
  const int32_t o = host.random().Next() % 100;
  for (int32_t i = 0; i < L; ++i) {
    const int32_t w = TruncToInt(std::sin(static_cast<float>(i + o) / T) * 127.0 + 128.0) & 255;
    P[i] = static_cast<uint8_t>((w * s + P[i] * (100 - s)) / 100);
  }
}

void CloseProfileLoop(uint8_t* P, int32_t L) {
  if (L < 40) return;
  const int32_t start = P[L - 40], end = P[0];
  for (int32_t k = 0; k < 40; ++k)
    P[L - 40 + k] = static_cast<uint8_t>(((40 - k) * start + k * end) / 40);
}

bool ViewPattern(const ModuleRecord* record, PatternView* view) {
  const PatternState* s = record->State<PatternState>();
  if (!s || !view) return false;
  view->waves = s->waves;
  view->patternCounter = s->patternCounter;
  view->length = s->L;
  view->type = s->type;
  for (int32_t k = 0; k < kPatternMaxWaves; ++k) {
    view->xSpeeds[k] = s->xSpeeds[k];
    view->ySpeeds[k] = s->ySpeeds[k];
    view->xProfiles[k] = s->xProfiles[k].empty() ? nullptr : s->xProfiles[k].data();
    view->yProfiles[k] = s->yProfiles[k].empty() ? nullptr : s->yProfiles[k].data();
  }
  return true;
}

VELMO_REGISTER_MODULE(Pattern, ModuleOps{DefineControls, Draw, Allocate, Initialize, Free});

}  // namespace velmo
