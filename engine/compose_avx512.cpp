// The AVX-512 kernels of plane composition. Each plane's palette is split into three channel
// tables of 256 bytes (blue, green, red), four registers each, and 64 indices are looked up at
// once by two two-register byte permutes (indices 0..127 and 128..255) and a blend on the
// index's top bit. The channel arithmetic runs on the even and the odd bytes of each 16-bit
// lane separately, so no byte leaves its place until the pixels are put together:
//   floor((A + B) / 2)         (A & B) + ((A ^ B) >> 1), bytewise;
//   (A * B) >> 8               even bytes: low product >> 8; odd bytes: high product of the
//                              bytes in place (a * 256 * b * 256 >> 16 = a * b), top byte kept;
//   floor((A + B + C) / 3)     (s * 21846) >> 16 of the 16-bit sum, exact for s <= 765;
//   (A * B + C * (255 - B)) >> 8   as the product above, the sum at most 255 * 255.
// 32-bit pixels are woven from the channels by in-lane unpacks; the indices are put in the
// order that makes those unpacks come out in pixel order. 24-bit pixels are picked from the
// channels by byte permutes. Row ends are read and written with byte masks, so no byte beyond
// the row is touched.
#include <immintrin.h>

#include <cstring>
#include <memory>

#include "engine/compose_paths.h"
#include "platform/cpu_features.h"

namespace velmo {

#if VELMO_HAVE_AVX2_PATHS
namespace {

// The steps of a row are put together into one loop body, tables and picks held in registers.
#define VELMO_ALWAYS_INLINE inline __attribute__((always_inline))

// One channel of one palette: entry i at byte i.
struct ChannelTable {
  __m512i part[4];
};

struct PlaneTables {
  ChannelTable channel[3];  // blue, green, red
};

struct AllPlaneTables {
  PlaneTables plane[3];
};

void BuildPlaneTables(const PlanePalette& palette, PlaneTables& t) {
  uint32_t colours[256];
  BuildPresentationLookup(palette, colours);
  alignas(64) uint8_t bytes[3][256];
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) bytes[k][i] = static_cast<uint8_t>(colours[i] >> (8 * k));
  for (int k = 0; k < 3; ++k) std::memcpy(t.channel[k].part, bytes[k], 256);
}

// Indices of one plane for 64 pixels, with the mask of those at 128 and above.
struct Indices {
  __m512i at;
  __mmask64 high;
};

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i Look(const ChannelTable& t, const Indices& i) {
  const __m512i low = _mm512_permutex2var_epi8(t.part[0], i.at, t.part[1]);
  const __m512i high = _mm512_permutex2var_epi8(t.part[2], i.at, t.part[3]);
  return _mm512_mask_blend_epi8(i.high, low, high);
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i EvenBytes(__m512i v) {
  return _mm512_and_si512(v, _mm512_set1_epi16(0x00FF));
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i OddBytes(__m512i v) {
  return _mm512_and_si512(v, _mm512_set1_epi16(static_cast<int16_t>(0xFF00)));
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i Half(__m512i a, __m512i b) {
  const __m512i half =
      _mm512_and_si512(_mm512_srli_epi16(_mm512_xor_si512(a, b), 1), _mm512_set1_epi8(0x7F));
  return _mm512_add_epi8(_mm512_and_si512(a, b), half);
}

// Per byte a * b + c * d for products and sums up to 255 * 255, as 16-bit lanes: even bytes'
// sums in `even`, odd bytes' in `odd`.
struct ProductSums {
  __m512i even, odd;
};

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE ProductSums Products(__m512i a, __m512i b) {
  return {_mm512_mullo_epi16(EvenBytes(a), EvenBytes(b)),
          _mm512_mulhi_epu16(OddBytes(a), OddBytes(b))};
}

// The high byte of each even and odd 16-bit sum, back in its byte.
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i HighBytes(const ProductSums& s) {
  return _mm512_or_si512(_mm512_srli_epi16(s.even, 8), OddBytes(s.odd));
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i Multiply(__m512i a, __m512i b) {
  const ProductSums p = Products(a, b);
  return HighBytes(p);
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i Mask(__m512i a, __m512i b, __m512i c) {
  const ProductSums ab = Products(a, b);
  const ProductSums cb = Products(c, _mm512_xor_si512(b, _mm512_set1_epi8(-1)));
  return HighBytes({_mm512_add_epi16(ab.even, cb.even), _mm512_add_epi16(ab.odd, cb.odd)});
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i Third(__m512i a, __m512i b, __m512i c) {
  const __m512i third = _mm512_set1_epi16(21846);
  const __m512i even = _mm512_add_epi16(_mm512_add_epi16(EvenBytes(a), EvenBytes(b)), EvenBytes(c));
  const __m512i odd = _mm512_add_epi16(
      _mm512_add_epi16(_mm512_srli_epi16(a, 8), _mm512_srli_epi16(b, 8)), _mm512_srli_epi16(c, 8));
  return _mm512_or_si512(_mm512_mulhi_epu16(even, third),
                         _mm512_slli_epi16(_mm512_mulhi_epu16(odd, third), 8));
}

// A channel of three planes as 16-bit lanes, each holding the value of the even or the odd
// byte's pixel: the 32-bit weave takes these without putting them back into bytes.
struct Words {
  __m512i even, odd;
};

// floor((A + B + C) / 3): the odd sums from the high bytes, the even ones as the whole lane
// sums less those (exact modulo 2^16, as each even sum is below it).
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE Words ThirdWords(__m512i a, __m512i b, __m512i c) {
  const __m512i third = _mm512_set1_epi16(21846);
  const __m512i whole = _mm512_add_epi16(_mm512_add_epi16(a, b), c);
  const __m512i odd = _mm512_add_epi16(
      _mm512_add_epi16(_mm512_srli_epi16(a, 8), _mm512_srli_epi16(b, 8)), _mm512_srli_epi16(c, 8));
  const __m512i even = _mm512_sub_epi16(whole, _mm512_slli_epi16(odd, 8));
  return {_mm512_mulhi_epu16(even, third), _mm512_mulhi_epu16(odd, third)};
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE Words MaskWords(__m512i a, __m512i b, __m512i c) {
  const ProductSums ab = Products(a, b);
  const ProductSums cb = Products(c, _mm512_xor_si512(b, _mm512_set1_epi8(-1)));
  return {_mm512_srli_epi16(_mm512_add_epi16(ab.even, cb.even), 8),
          _mm512_srli_epi16(_mm512_add_epi16(ab.odd, cb.odd), 8)};
}

template <ComposeMode kMode>
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE Words ChannelWords(const PlaneTables* const tables[3],
                                                           const Indices idx[3], int k) {
  const __m512i a = Look(tables[0]->channel[k], idx[0]);
  const __m512i b = Look(tables[1]->channel[k], idx[1]);
  const __m512i c = Look(tables[2]->channel[k], idx[2]);
  return kMode == ComposeMode::kMask ? MaskWords(a, b, c) : ThirdWords(a, b, c);
}

// One channel of 64 pixels from the indices of each plane.
template <int kCount, ComposeMode kMode>
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i Channel(const PlaneTables* const tables[3],
                                                        const Indices idx[3], int k) {
  const __m512i a = Look(tables[0]->channel[k], idx[0]);
  const __m512i b = Look(tables[1]->channel[k], idx[1]);
  if (kCount == 2) return kMode == ComposeMode::kMultiply ? Multiply(a, b) : Half(a, b);
  const __m512i c = Look(tables[2]->channel[k], idx[2]);
  return kMode == ComposeMode::kMask ? Mask(a, b, c) : Third(a, b, c);
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __mmask64 FirstBytes(int32_t n) {
  return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// Byte p = 16 * lane + m of a 32-bit group holds pixel 16 * (m / 4) + 4 * lane + m % 4: the
// order in which two rounds of in-lane unpacks give pixels 0..63.
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i WovenOrder() {
  alignas(64) uint8_t order[64];
  for (int p = 0; p < 64; ++p)
    order[p] = static_cast<uint8_t>(16 * (p % 16 / 4) + 4 * (p / 16) + p % 4);
  return _mm512_load_si512(order);
}

// For the weave from Words: byte p is in 16-bit lane w = p / 2 (lane w % 8 of 128-bit lane
// L = w / 8) as its even (p % 2 = 0) or odd byte; one round of in-lane word unpacks of the even
// lanes gives pixels 0..31, of the odd lanes 32..63.
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE __m512i WordWovenOrder() {
  alignas(64) uint8_t order[64];
  for (int p = 0; p < 64; ++p) {
    const int w = p / 2, lane = w / 8, j = w % 8;
    order[p] = static_cast<uint8_t>(16 * (2 * (p % 2) + j / 4) + 4 * lane + j % 4);
  }
  return _mm512_load_si512(order);
}

// Picks for the 24-bit output: byte j of output register r is channel (64 r + j) % 3 of pixel
// (64 r + j) / 3; blue and green from a two-register permute, red blended in from a permute
// of its own.
struct Picks24 {
  __m512i blueGreen[3];
  __m512i red[3];
  __mmask64 isRed[3];
};

VELMO_TARGET_AVX512 Picks24 MakePicks24() {
  Picks24 p;
  for (int r = 0; r < 3; ++r) {
    alignas(64) uint8_t bg[64], red[64];
    __mmask64 isRed = 0;
    for (int j = 0; j < 64; ++j) {
      const int at = 64 * r + j, pixel = at / 3, k = at % 3;
      bg[j] = static_cast<uint8_t>(k == 1 ? 64 + pixel : pixel);
      red[j] = static_cast<uint8_t>(pixel);
      if (k == 2) isRed |= __mmask64{1} << j;
    }
    p.blueGreen[r] = _mm512_load_si512(bg);
    p.red[r] = _mm512_load_si512(red);
    p.isRed[r] = isRed;
  }
  return p;
}

VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE Indices IndicesOf(__m512i at) {
  return {at, _mm512_movepi8_mask(at)};
}

// Four registers of 16 pixels of 32 bits each to dst, n pixels of them kept (1..64).
template <bool kWhole>
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE void StoreMasked32(__m512i p0, __m512i p1, __m512i p2,
                                                           __m512i p3, uint8_t* dst, int32_t n) {
  if (kWhole) {
    _mm512_storeu_si512(dst, p0);
    _mm512_storeu_si512(dst + 64, p1);
    _mm512_storeu_si512(dst + 128, p2);
    _mm512_storeu_si512(dst + 192, p3);
    return;
  }
  _mm512_mask_storeu_epi8(dst, FirstBytes(4 * n), p0);
  if (n > 16) _mm512_mask_storeu_epi8(dst + 64, FirstBytes(4 * (n - 16)), p1);
  if (n > 32) _mm512_mask_storeu_epi8(dst + 128, FirstBytes(4 * (n - 32)), p2);
  if (n > 48) _mm512_mask_storeu_epi8(dst + 192, FirstBytes(4 * (n - 48)), p3);
}

// 64 pixels (n of them kept, 1..64) of 32 bits from the channels of woven indices.
template <bool kWhole>
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE void Store32(__m512i blue, __m512i green, __m512i red,
                                                     uint8_t* dst, int32_t n) {
  const __m512i opaque = _mm512_set1_epi8(-1);
  const __m512i bgLow = _mm512_unpacklo_epi8(blue, green);
  const __m512i bgHigh = _mm512_unpackhi_epi8(blue, green);
  const __m512i raLow = _mm512_unpacklo_epi8(red, opaque);
  const __m512i raHigh = _mm512_unpackhi_epi8(red, opaque);
  const __m512i p0 = _mm512_unpacklo_epi16(bgLow, raLow);
  const __m512i p1 = _mm512_unpackhi_epi16(bgLow, raLow);
  const __m512i p2 = _mm512_unpacklo_epi16(bgHigh, raHigh);
  const __m512i p3 = _mm512_unpackhi_epi16(bgHigh, raHigh);
  StoreMasked32<kWhole>(p0, p1, p2, p3, dst, n);
}

// 64 pixels (n kept) of 32 bits from the channels as Words of word-woven indices.
template <bool kWhole>
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE void StoreWords32(const Words& blue, const Words& green,
                                                          const Words& red, uint8_t* dst,
                                                          int32_t n) {
  const __m512i opaque = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m512i bgEven = _mm512_or_si512(blue.even, _mm512_slli_epi16(green.even, 8));
  const __m512i bgOdd = _mm512_or_si512(blue.odd, _mm512_slli_epi16(green.odd, 8));
  const __m512i raEven = _mm512_or_si512(red.even, opaque);
  const __m512i raOdd = _mm512_or_si512(red.odd, opaque);
  StoreMasked32<kWhole>(_mm512_unpacklo_epi16(bgEven, raEven),
                        _mm512_unpackhi_epi16(bgEven, raEven), _mm512_unpacklo_epi16(bgOdd, raOdd),
                        _mm512_unpackhi_epi16(bgOdd, raOdd), dst, n);
}

// 64 pixels (n kept) of 24 bits from the channels of indices in pixel order.
template <bool kWhole>
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE void Store24(__m512i blue, __m512i green, __m512i red,
                                                     uint8_t* dst, int32_t n,
                                                     const Picks24& picks) {
  __m512i v[3];
  for (int r = 0; r < 3; ++r)
    v[r] = _mm512_mask_blend_epi8(picks.isRed[r],
                                  _mm512_permutex2var_epi8(blue, picks.blueGreen[r], green),
                                  _mm512_permutexvar_epi8(picks.red[r], red));
  if (kWhole) {
    _mm512_storeu_si512(dst, v[0]);
    _mm512_storeu_si512(dst + 64, v[1]);
    _mm512_storeu_si512(dst + 128, v[2]);
    return;
  }
  _mm512_mask_storeu_epi8(dst, FirstBytes(3 * n), v[0]);
  if (3 * n > 64) _mm512_mask_storeu_epi8(dst + 64, FirstBytes(3 * n - 64), v[1]);
  if (3 * n > 128) _mm512_mask_storeu_epi8(dst + 128, FirstBytes(3 * n - 128), v[2]);
}

// 64 pixels from x on (the row's last n when not kWhole).
template <int kBytes, int kCount, ComposeMode kMode, bool kWhole>
VELMO_TARGET_AVX512 VELMO_ALWAYS_INLINE void ComposeBlock(const PlaneTables* const tables[3],
                                                          const uint8_t* const rows[3], int32_t x,
                                                          int32_t n, uint8_t* out,
                                                          const Picks24& picks, __m512i woven) {
  const __mmask64 inRow = kWhole ? ~__mmask64{0} : FirstBytes(n);
  auto load = [&](int i) VELMO_TARGET_AVX512 {
    __m512i at =
        kWhole ? _mm512_loadu_si512(rows[i] + x) : _mm512_maskz_loadu_epi8(inRow, rows[i] + x);
    if (kBytes == 4) at = _mm512_permutexvar_epi8(woven, at);
    return IndicesOf(at);
  };
  const Indices idx[3] = {load(0), load(1), kCount == 3 ? load(2) : Indices{}};
  if (kBytes == 4 && kCount == 3) {
    StoreWords32<kWhole>(ChannelWords<kMode>(tables, idx, 0), ChannelWords<kMode>(tables, idx, 1),
                         ChannelWords<kMode>(tables, idx, 2), out + 4 * x, n);
    return;
  }
  const __m512i blue = Channel<kCount, kMode>(tables, idx, 0);
  const __m512i green = Channel<kCount, kMode>(tables, idx, 1);
  const __m512i red = Channel<kCount, kMode>(tables, idx, 2);
  if (kBytes == 4)
    Store32<kWhole>(blue, green, red, out + 4 * x, n);
  else
    Store24<kWhole>(blue, green, red, out + 3 * x, n, picks);
}

template <int kBytes, int kCount, ComposeMode kMode>
VELMO_TARGET_AVX512 void ComposeRow(const PlaneTables* const tables[3],
                                    const uint8_t* const rows[3], int32_t width, uint8_t* out,
                                    const Picks24& picks) {
  const __m512i woven = kCount == 3 ? WordWovenOrder() : WovenOrder();
  // Local copies: the output's byte stores could alias the callers' arrays, whose pointers
  // were then read again for every block.
  const PlaneTables* const tablesHere[3] = {tables[0], tables[1], tables[2]};
  const uint8_t* const rowsHere[3] = {rows[0], rows[1], rows[2]};
  tables = tablesHere;
  rows = rowsHere;
  int32_t x = 0;
  for (; x + 64 <= width; x += 64)
    ComposeBlock<kBytes, kCount, kMode, true>(tables, rows, x, 64, out, picks, woven);
  if (x < width)
    ComposeBlock<kBytes, kCount, kMode, false>(tables, rows, x, width - x, out, picks, woven);
}

using RowKernel = void (*)(const PlaneTables* const[3], const uint8_t* const[3], int32_t, uint8_t*,
                           const Picks24&);

template <int kBytes>
RowKernel RowKernelFor(int count, ComposeMode mode) {
  if (count == 2)
    return mode == ComposeMode::kMultiply ? ComposeRow<kBytes, 2, ComposeMode::kMultiply>
                                          : ComposeRow<kBytes, 2, ComposeMode::kAverage>;
  return mode == ComposeMode::kMask ? ComposeRow<kBytes, 3, ComposeMode::kMask>
                                    : ComposeRow<kBytes, 3, ComposeMode::kAverage>;
}

}  // namespace

bool ComposePlanesAvx512(const gfx::Surface* const planes[], const PlanePalette* const palettes[],
                         int count, ComposeMode mode, int32_t width, int32_t height,
                         gfx::Surface& out, ComposeCache* cache) {
  if (width <= 0 || height <= 0) return true;
  std::shared_ptr<void> made;
  const AllPlaneTables& tables =
      CachedTables<AllPlaneTables>(cache, static_cast<int>(ComposePath::kAvx512), mode, count,
                                   palettes, made, [&](AllPlaneTables& built) {
                                     for (int i = 0; i < count; ++i)
                                       BuildPlaneTables(*palettes[i], built.plane[i]);
                                   });
  const PlaneTables* used[3] = {&tables.plane[0], &tables.plane[1], &tables.plane[2]};
  const Picks24 picks = out.bitsPerPixel == 24 ? MakePicks24() : Picks24{};
  const RowKernel row =
      out.bitsPerPixel == 32 ? RowKernelFor<4>(count, mode) : RowKernelFor<3>(count, mode);
  for (int32_t m = 0; m < height; ++m) {
    const uint8_t* rows[3] = {};
    for (int i = 0; i < count; ++i)
      rows[i] = planes[i]->pixels + static_cast<ptrdiff_t>(m) * planes[i]->stride;
    uint8_t* dst = out.Row(out.height - 1 - m);  // first memory row at the bottom
    row(used, rows, width, dst, picks);
  }
  return true;
}

#else

bool ComposePlanesAvx512(const gfx::Surface* const[], const PlanePalette* const[], int, ComposeMode,
                         int32_t, int32_t, gfx::Surface&) {
  return false;
}

#endif

}  // namespace velmo
