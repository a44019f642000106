// Plane composition and single-plane presentation. Every pixel of every frame passes here;
// the results equal the per-channel definitions with the t2 / t3 tables.
#include "engine/compose.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/compose_paths.h"
#include "engine/engine.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "platform/cpu_features.h"

namespace velmo {
namespace {

constexpr int kSlotAlphaPlane = 11;

constexpr ComposeTables MakeTables() {
  ComposeTables t{};
  for (int v = 0; v < 512; ++v) t.t2[v] = static_cast<uint8_t>(v >> 1);
  for (int v = 0; v < 768; ++v) t.t3[v] = static_cast<uint8_t>(v / 3);
  return t;
}
constexpr ComposeTables kTables = MakeTables();

int32_t AlphaPlaneOf(const ModuleRecord* record) {
  if (record == nullptr || !record->controls.used[kSlotAlphaPlane]) return 0;
  return record->controls.value[kSlotAlphaPlane];
}

// Every pixel of a frame costs one or two table loads: before the first row the palettes are
// combined into pair tables indexed by (first index << 8 | second index), 256 x 256 so that
// any byte value is safe (indices 236..255 are black).
//   two planes: 32-bit result pixels of the pair;
//   three planes, average: channel sums as 10-bit lanes of a 32-bit word (blue in bits 0..9,
//   green 10..19, red 20..29): sum(A, B) + C never carries between lanes (<= 765), and
//   x / 3 = (x * 21846) >> 16 exactly for x <= 765;
//   three planes, mask: A * B + C * (255 - B) as 16-bit lanes of a 64-bit word (blue in
//   lane 0, green 1, red 2, lane 3 zero) from tables (A, B) and (B, C), then >> 8 (<= 65025).
constexpr size_t kPairs = 256 * 256;

uint32_t Spread10(uint32_t pixel) {
  return (pixel & 0xFFu) | ((pixel >> 8) & 0xFFu) << 10 | ((pixel >> 16) & 0xFFu) << 20;
}

uint64_t Spread(uint32_t pixel) {
  return uint64_t{pixel & 0xFFu} | uint64_t{(pixel >> 8) & 0xFFu} << 16 |
         uint64_t{(pixel >> 16) & 0xFFu} << 32;
}

uint32_t Combine2(ComposeMode mode, uint32_t a, uint32_t b) {
  if (mode != ComposeMode::kMultiply)  // floor((a + b) / 2) per byte, i.e. t2[a + b]
    return ((a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu)) | 0xFF000000u;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu)) >> 8) << shift;
  return out;
}

// Lane-wise product of two spread words (each lane product <= 65025).
uint64_t LaneProduct(uint64_t x, uint64_t y) {
  uint64_t out = 0;
  for (int shift = 0; shift < 48; shift += 16)
    out |= (((x >> shift) & 0xFFFFu) * ((y >> shift) & 0xFFFFu)) << shift;
  return out;
}

void BuildPairTable2(ComposeMode mode, const uint32_t a[256], const uint32_t b[256],
                     uint32_t* pairs) {
  for (int i = 0; i < 256; ++i) {
    uint32_t* row = pairs + (i << 8);
    int j = 0;
#if defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i x = _mm_set1_epi32(static_cast<int32_t>(a[i]));
    if (mode != ComposeMode::kMultiply) {
      const __m128i low7 = _mm_set1_epi8(0x7F);
      for (; j < 256; j += 4) {
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
        __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(x, y), 1), low7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j),
                         _mm_or_si128(_mm_add_epi8(_mm_and_si128(x, y), half), opaque));
      }
    } else {
      const __m128i xLo = _mm_unpacklo_epi8(x, zero), xHi = _mm_unpackhi_epi8(x, zero);
      for (; j < 256; j += 4) {
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
        __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(xLo, _mm_unpacklo_epi8(y, zero)), 8);
        __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(xHi, _mm_unpackhi_epi8(y, zero)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
      }
    }
#endif
    for (; j < 256; ++j) row[j] = Combine2(mode, a[i], b[j]);
  }
}

// pairs[i << 8 | j] = op(x[i], y[j]) with op a lane sum or a lane product.
void BuildPairTable3(bool product, const uint64_t x[256], const uint64_t y[256], uint64_t* pairs) {
  for (int i = 0; i < 256; ++i) {
    uint64_t* row = pairs + (i << 8);
    int j = 0;
#if defined(__x86_64__)
    const __m128i xi = _mm_set1_epi64x(static_cast<int64_t>(x[i]));
    for (; j < 256; j += 2) {
      __m128i yj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j));
      __m128i v = product ? _mm_mullo_epi16(xi, yj) : _mm_add_epi16(xi, yj);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j), v);
    }
#endif
    for (; j < 256; ++j) row[j] = product ? LaneProduct(x[i], y[j]) : x[i] + y[j];
  }
}

// Pixels of two spread words of partial results.
#if defined(__x86_64__)
inline __m128i FinishLanes(__m128i lanes, bool average) {
  return average ? _mm_mulhi_epu16(lanes, _mm_set1_epi16(21846)) : _mm_srli_epi16(lanes, 8);
}
#endif

uint32_t FinishSum(uint32_t sum) {
  uint32_t out = 0xFF000000u;
  for (int k = 0; k < 3; ++k) out |= ((((sum >> (10 * k)) & 0x3FFu) * 21846u) >> 16) << (8 * k);
  return out;
}

#if defined(__x86_64__)
// Pixels of four 10-bit lane sums: each lane / 3 in the low half of its own 32-bit lane.
inline __m128i FinishSums(__m128i sums) {
  const __m128i lane = _mm_set1_epi32(0x3FF);
  const __m128i third = _mm_set1_epi32(21846);
  __m128i blue = _mm_mulhi_epu16(_mm_and_si128(sums, lane), third);
  __m128i green = _mm_mulhi_epu16(_mm_and_si128(_mm_srli_epi32(sums, 10), lane), third);
  __m128i red = _mm_mulhi_epu16(_mm_srli_epi32(sums, 20), third);
  __m128i pixels = _mm_or_si128(blue, _mm_slli_epi32(green, 8));
  pixels = _mm_or_si128(pixels, _mm_slli_epi32(red, 16));
  return _mm_or_si128(pixels, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}
#endif

uint32_t FinishPixel(uint64_t lanes, bool average) {
  uint32_t out = 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    uint32_t v = static_cast<uint32_t>((lanes >> (16 * k)) & 0xFFFFu);
    out |= (average ? (v * 21846u) >> 16 : v >> 8) << (8 * k);
  }
  return out;
}

struct PairTables {
  ComposeMode mode = ComposeMode::kAverage;
  int count = 0;
  std::unique_ptr<uint32_t[]> pairs2;
  // (A, B); with the mask followed in the same block by (B, C): the allocator keeps a freed
  // block of this size for the next frame, where two halves freed together go back to the
  // system and cost fresh page faults every frame.
  std::unique_ptr<uint64_t[]> first;
  uint64_t* second = nullptr;        // mask: (B, C)
  std::unique_ptr<uint32_t[]> sums;  // average: (A, B)
  uint32_t third[256];               // average: C
};

void BuildTables(PairTables& t, const PlanePalette* const palettes[]) {
  uint32_t colours[3][256];
  for (int i = 0; i < t.count; ++i) BuildPresentationLookup(*palettes[i], colours[i]);
  if (t.count == 2) {
    t.pairs2.reset(new uint32_t[kPairs]);
    BuildPairTable2(t.mode, colours[0], colours[1], t.pairs2.get());
    return;
  }
  if (t.mode != ComposeMode::kMask) {
    uint32_t spread10[3][256];
    for (int i = 0; i < 3; ++i)
      for (int v = 0; v < 256; ++v) spread10[i][v] = Spread10(colours[i][v]);
    t.sums.reset(new uint32_t[kPairs]);
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) t.sums[i << 8 | j] = spread10[0][i] + spread10[1][j];
    std::copy(spread10[2], spread10[2] + 256, t.third);
    return;
  }
  uint64_t spread[3][256];
  for (int i = 0; i < 3; ++i)
    for (int v = 0; v < 256; ++v) spread[i][v] = Spread(colours[i][v]);
  uint64_t inverse[256];  // 255 - B per lane
  for (int v = 0; v < 256; ++v) inverse[v] = Spread(~colours[1][v]);
  t.first.reset(new uint64_t[2 * kPairs]);
  t.second = t.first.get() + kPairs;
  BuildPairTable3(true, spread[0], spread[1], t.first.get());
  // second[b << 8 | c] = C * (255 - B)
  BuildPairTable3(true, inverse, spread[2], t.second);
}

// Per-row work buffers: pair indices (first << 8 | second) and three-plane lane sums.
struct RowBuffers {
  std::vector<uint16_t> firstPairs;
  std::vector<uint16_t> secondPairs;
  std::vector<uint64_t> lanes;
  std::vector<uint32_t> pixels;
  explicit RowBuffers(int32_t width)
      : firstPairs(static_cast<size_t>(width)),
        secondPairs(static_cast<size_t>(width)),
        lanes(static_cast<size_t>(width)),
        pixels(static_cast<size_t>(width)) {}
};

// pairs[x] = high[x] << 8 | low[x].
void PairIndices(const uint8_t* high, const uint8_t* low, int32_t width, uint16_t* pairs) {
  int32_t x = 0;
#if defined(__x86_64__)
  for (; x + 16 <= width; x += 16) {
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + x));
    __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + x), _mm_unpacklo_epi8(l, h));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + x + 8), _mm_unpackhi_epi8(l, h));
  }
#endif
  for (; x < width; ++x) pairs[x] = static_cast<uint16_t>(high[x] << 8 | low[x]);
}

// Writes width 32-bit pixels pixelAt(x) to a row. The output is written once and read
// once by the presentation, so whole 16-byte groups go out as streaming stores, which do not
// read the destination lines first (that read costs as much as the write). Callers end the
// image with StreamFence.
template <typename PixelAt>
void WriteRow(uint8_t* out, int32_t width, PixelAt pixelAt) {
  int32_t x = 0;
#if defined(__x86_64__)
  if ((reinterpret_cast<uintptr_t>(out) & 3) == 0) {
    for (; x < width && (reinterpret_cast<uintptr_t>(out + 4 * x) & 15) != 0; ++x) {
      uint32_t pixel = pixelAt(x);
      std::memcpy(out + 4 * x, &pixel, 4);
    }
    for (; x + 4 <= width; x += 4) {
      __m128i group =
          _mm_set_epi32(static_cast<int32_t>(pixelAt(x + 3)), static_cast<int32_t>(pixelAt(x + 2)),
                        static_cast<int32_t>(pixelAt(x + 1)), static_cast<int32_t>(pixelAt(x)));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * x), group);
    }
  }
#endif
  for (; x < width; ++x) {
    uint32_t pixel = pixelAt(x);
    std::memcpy(out + 4 * x, &pixel, 4);
  }
}

void StreamFence() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

// Pixels of the lane words of a row: streaming stores as in WriteRow into an output row, or
// plain stores into a row buffer that is read back at once.
template <bool kStream>
void FinishRow(const uint64_t* lanes, int32_t width, bool average, uint8_t* out) {
  int32_t x = 0;
#if defined(__x86_64__)
  if ((reinterpret_cast<uintptr_t>(out) & 3) == 0) {
    for (; x < width && (reinterpret_cast<uintptr_t>(out + 4 * x) & 15) != 0; ++x) {
      uint32_t pixel = FinishPixel(lanes[x], average);
      std::memcpy(out + 4 * x, &pixel, 4);
    }
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (; x + 4 <= width; x += 4) {
      __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + x));
      __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + x + 2));
      __m128i pixels = _mm_packus_epi16(FinishLanes(p01, average), FinishLanes(p23, average));
      pixels = _mm_or_si128(pixels, opaque);
      if constexpr (kStream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * x), pixels);
      else
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 4 * x), pixels);
    }
  }
#endif
  for (; x < width; ++x) {
    uint32_t pixel = FinishPixel(lanes[x], average);
    std::memcpy(out + 4 * x, &pixel, 4);
  }
}

// Four pixels as three words of 3-byte B, G, R pixels.
inline void PackFour(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t words[3]) {
  words[0] = (p0 & 0xFFFFFFu) | p1 << 24;
  words[1] = ((p1 >> 8) & 0xFFFFu) | p2 << 16;
  words[2] = ((p2 >> 16) & 0xFFu) | p3 << 8;
}

// Writes width pixels pixelAt(x) as 3-byte B, G, R pixels, from the first 16-byte aligned
// pixel on in groups of 16 pixels (48 bytes) with streaming stores as in WriteRow.
template <typename PixelAt>
void WriteRow24(uint8_t* out, int32_t width, PixelAt pixelAt) {
  int32_t x = 0;
#if defined(__x86_64__)
  for (; x < width && (reinterpret_cast<uintptr_t>(out + 3 * x) & 15) != 0; ++x) {
    uint32_t pixel = pixelAt(x);
    std::memcpy(out + 3 * x, &pixel, 3);
  }
  for (; x + 16 <= width; x += 16) {
    uint32_t w[12];
    for (int k = 0; k < 4; ++k)
      PackFour(pixelAt(x + 4 * k), pixelAt(x + 4 * k + 1), pixelAt(x + 4 * k + 2),
               pixelAt(x + 4 * k + 3), w + 3 * k);
    auto* dst = reinterpret_cast<__m128i*>(out + 3 * x);
    for (int k = 0; k < 3; ++k)
      _mm_stream_si128(
          dst + k,
          _mm_set_epi32(static_cast<int32_t>(w[4 * k + 3]), static_cast<int32_t>(w[4 * k + 2]),
                        static_cast<int32_t>(w[4 * k + 1]), static_cast<int32_t>(w[4 * k])));
  }
#endif
  for (; x + 4 <= width; x += 4) {
    uint32_t words[3];
    PackFour(pixelAt(x), pixelAt(x + 1), pixelAt(x + 2), pixelAt(x + 3), words);
    std::memcpy(out + 3 * x, words, 12);
  }
  for (; x < width; ++x) {
    uint32_t pixel = pixelAt(x);
    std::memcpy(out + 3 * x, &pixel, 3);
  }
}

// Pixels of a row of three-plane sums: streamed into a 32-bit output row, or finished in
// place and packed into a 24-bit one.
void FinishSumRow(uint32_t* sums, int32_t width, int32_t bitsPerPixel, uint8_t* out) {
  int32_t x = 0;
  if (bitsPerPixel == 32) {
#if defined(__x86_64__)
    if ((reinterpret_cast<uintptr_t>(out) & 3) == 0) {
      for (; x < width && (reinterpret_cast<uintptr_t>(out + 4 * x) & 15) != 0; ++x) {
        uint32_t pixel = FinishSum(sums[x]);
        std::memcpy(out + 4 * x, &pixel, 4);
      }
      for (; x + 4 <= width; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + x));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * x), FinishSums(v));
      }
    }
#endif
    for (; x < width; ++x) {
      uint32_t pixel = FinishSum(sums[x]);
      std::memcpy(out + 4 * x, &pixel, 4);
    }
    return;
  }
#if defined(__x86_64__)
  for (; x + 4 <= width; x += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x), FinishSums(v));
  }
#endif
  for (; x < width; ++x) sums[x] = FinishSum(sums[x]);
  WriteRow24(out, width, [&](int32_t x) { return sums[x]; });
}

// One output row of 32-bit pixels, or of 24-bit pixels (3-plane results then pass through
// the row buffer of pixels).
void ComposeRow(const PairTables& t, const uint8_t* const rows[3], int32_t width, RowBuffers& buf,
                int32_t bitsPerPixel, uint8_t* out) {
  const uint16_t* ab = buf.firstPairs.data();
  PairIndices(rows[0], rows[1], width, buf.firstPairs.data());
  if (t.count == 2) {
    const uint32_t* pairs = t.pairs2.get();
    auto pixelAt = [&](int32_t x) { return pairs[ab[x]]; };
    if (bitsPerPixel == 32)
      WriteRow(out, width, pixelAt);
    else
      WriteRow24(out, width, pixelAt);
    return;
  }
  if (t.mode != ComposeMode::kMask) {
    const uint32_t* pairSums = t.sums.get();
    const uint8_t* rc = rows[2];
    uint32_t* sums = buf.pixels.data();
    for (int32_t x = 0; x < width; ++x) sums[x] = pairSums[ab[x]] + t.third[rc[x]];
    FinishSumRow(sums, width, bitsPerPixel, out);
    return;
  }
  uint16_t* bc = buf.secondPairs.data();
  PairIndices(rows[1], rows[2], width, bc);
  const uint64_t* first = t.first.get();
  const uint64_t* second = t.second;
  uint64_t* lanes = buf.lanes.data();
  for (int32_t x = 0; x < width; ++x) lanes[x] = first[ab[x]] + second[bc[x]];
  if (bitsPerPixel == 32) {
    FinishRow<true>(lanes, width, false, out);
    return;
  }
  const uint32_t* pixels = buf.pixels.data();
  FinishRow<false>(lanes, width, false, reinterpret_cast<uint8_t*>(buf.pixels.data()));
  WriteRow24(out, width, [&](int32_t x) { return pixels[x]; });
}

// Output drawing row of plane memory row m: the first memory row is shown at the bottom.
uint8_t* OutputRowFor(const gfx::Surface& out, int32_t memoryRow) {
  return out.Row(out.height - 1 - memoryRow);
}

}  // namespace

bool ComposeCache::Holds(int kernels, ComposeMode m, int n, const PlanePalette* const given[]) {
  if (settled) return true;
  bool same = valid && path == kernels && mode == m && count == n;
  for (int i = 0; same && i < n; ++i) same = palettes[i] == *given[i];
  if (same) return true;
  valid = true;
  path = kernels;
  mode = m;
  count = n;
  for (int i = 0; i < n; ++i) palettes[i] = *given[i];
  tables.reset();
  return false;
}

const ComposeTables& AverageTables() {
  return kTables;
}

ComposeMode ChooseComposeMode(const Engine& ctx, int planeCount) {
  const ModuleRecord* first = ctx.lists.Head(ModuleType::Plane);
  if (planeCount == 2) return AlphaPlaneOf(first) ? ComposeMode::kMultiply : ComposeMode::kAverage;
  const ModuleRecord* second = first ? first->next.get() : nullptr;
  if (planeCount == 3) return AlphaPlaneOf(second) ? ComposeMode::kMask : ComposeMode::kAverage;
  return ComposeMode::kAverage;
}

bool ComposePathAvailable(ComposePath path) {
  if (path == ComposePath::kAvx2) return VELMO_HAVE_AVX2_PATHS && ProcessorHasAvx2();
  if (path == ComposePath::kAvx512) return VELMO_HAVE_AVX2_PATHS && ProcessorHasAvx512Vbmi();
  return true;
}

ComposePath BestComposePath() {
  if (CpuHasAvx512Vbmi()) return ComposePath::kAvx512;
  return CpuHasAvx2() ? ComposePath::kAvx2 : ComposePath::kPortable;
}

void ComposePlanesVia(ComposePath path, const gfx::Surface* const planes[],
                      const PlanePalette* const palettes[], int count, ComposeMode mode,
                      gfx::Surface& out, ComposeCache* cache) {
  if (count < 2 || count > 3 || out.Empty()) return;
  if (out.bitsPerPixel != 24 && out.bitsPerPixel != 32) return;
  if ((count == 2 && mode == ComposeMode::kMask) || (count == 3 && mode == ComposeMode::kMultiply))
    mode = ComposeMode::kAverage;
  int32_t width = out.width, height = out.height;
  for (int i = 0; i < count; ++i) {
    if (planes[i] == nullptr || planes[i]->Empty() || planes[i]->bitsPerPixel != 8) return;
    width = std::min(width, planes[i]->width);
    height = std::min(height, planes[i]->height);
  }
  if (path == ComposePath::kBest) path = BestComposePath();
  if (!ComposePathAvailable(path)) return;
  if (path == ComposePath::kAvx512) {
    ComposePlanesAvx512(planes, palettes, count, mode, width, height, out, cache);
    return;
  }
  if (path == ComposePath::kAvx2) {
    ComposePlanesAvx2(planes, palettes, count, mode, width, height, out, cache);
    return;
  }
  std::shared_ptr<void> made;
  const PairTables& tables =
      CachedTables<PairTables>(cache, static_cast<int>(ComposePath::kPortable), mode, count,
                               palettes, made, [&](PairTables& built) {
                                 built.mode = mode;
                                 built.count = count;
                                 BuildTables(built, palettes);
                               });
  RowBuffers buffers(width);
  for (int32_t m = 0; m < height; ++m) {
    const uint8_t* rows[3] = {};
    for (int i = 0; i < count; ++i)
      rows[i] = planes[i]->pixels + static_cast<ptrdiff_t>(m) * planes[i]->stride;
    ComposeRow(tables, rows, width, buffers, out.bitsPerPixel, OutputRowFor(out, m));
  }
  StreamFence();
}

void ComposePlanes(const gfx::Surface* const planes[], const PlanePalette* const palettes[],
                   int count, ComposeMode mode, gfx::Surface& out, ComposeCache* cache) {
  ComposePlanesVia(ComposePath::kBest, planes, palettes, count, mode, out, cache);
}

int ComposePlanes(const Engine& ctx, const gfx::Surface images[kPlaneCount], gfx::Surface& out) {
  const gfx::Surface* planes[kPlaneCount] = {};
  const PlanePalette* palettes[kPlaneCount] = {};
  int count = 0;
  for (int p = 0; p < kPlaneCount; ++p) {
    if (!ctx.planeInUse[p]) continue;
    planes[count] = &images[p];
    palettes[count] = &ctx.palette.planes[p].display;
    ++count;
  }
  if (count < 2) return 0;
  // The bands read the palettes from copies made here and the pair tables the first row
  // settles, so every band composes with the same tables.
  PlanePalette copies[kPlaneCount];
  const PlanePalette* stable[kPlaneCount] = {};
  int32_t height = out.height;
  for (int i = 0; i < count; ++i) {
    copies[i] = *palettes[i];
    stable[i] = &copies[i];
    height = std::min(height, planes[i]->height);
  }
  const ComposeMode mode = ChooseComposeMode(ctx, count);
  ComposeCache* cache = &ctx.output.composeCache;
  auto composeRows = [&](int32_t first, int32_t last) {
    gfx::Surface bandPlanes[kPlaneCount];
    const gfx::Surface* bandPointers[kPlaneCount] = {};
    for (int i = 0; i < count; ++i) {
      bandPlanes[i] = MemoryRows(*planes[i], first, last);
      bandPointers[i] = &bandPlanes[i];
    }
    // Memory row m is output drawing row out.height - 1 - m.
    gfx::Surface bandOut = DrawingRows(out, out.height - last, out.height - first);
    ComposePlanes(bandPointers, stable, count, mode, bandOut, cache);
  };
  bool whole = out.Empty() || height <= 1;
  for (int i = 0; i < count; ++i) whole = whole || planes[i]->Empty();
  if (whole) {  // nothing to split; the kernels clip or refuse as they do
    ComposePlanes(planes, stable, count, mode, out, cache);
    return count;
  }
  composeRows(0, 1);
  ctx.bands.Run(height - 1, [&](int32_t first, int32_t last) { composeRows(first + 1, last + 1); });
  return count;
}

bool PlaneRowComposer::Prepare(const Engine& ctx, const gfx::Surface images[kPlaneCount]) {
  if (cache_ != nullptr) cache_->settled = false;
  cache_ = nullptr;
  count_ = 0;
  width_ = height_ = 0;
  for (int p = 0; p < kPlaneCount; ++p) {
    if (!ctx.planeInUse[p]) continue;
    if (images[p].Empty() || images[p].bitsPerPixel != 8) return false;
    planes_[count_] = images[p];
    copies_[count_] = ctx.palette.planes[p].display;
    width_ = count_ == 0 ? images[p].width : std::min(width_, images[p].width);
    height_ = count_ == 0 ? images[p].height : std::min(height_, images[p].height);
    ++count_;
  }
  if (count_ < 2 || width_ <= 0 || height_ <= 0) return false;
  mode_ = ChooseComposeMode(ctx, count_);
  cache_ = &ctx.output.composeCache;
  // The first row settles the tables, so that rows composed at once only read them.
  thread_local std::vector<uint32_t> scratch;
  scratch.resize(static_cast<size_t>(width_));
  gfx::Surface row{reinterpret_cast<uint8_t*>(scratch.data()), width_, 1, 4 * width_, 32, true};
  Row(0, row);
  cache_->settled = true;
  return true;
}

PlaneRowComposer::~PlaneRowComposer() {
  if (cache_ != nullptr) cache_->settled = false;
}

void PlaneRowComposer::Row(int32_t m, gfx::Surface& row) const {
  gfx::Surface rows[kPlaneCount];
  const gfx::Surface* pointers[kPlaneCount] = {};
  const PlanePalette* palettes[kPlaneCount] = {};
  for (int i = 0; i < count_; ++i) {
    rows[i] = MemoryRows(planes_[i], m, m + 1);
    pointers[i] = &rows[i];
    palettes[i] = &copies_[i];
  }
  ComposePlanes(pointers, palettes, count_, mode_, row, cache_);
}

void PresentPlane(const gfx::Surface& plane, const uint32_t lookup[256], gfx::Surface& out) {
  if (plane.Empty() || out.Empty() || plane.bitsPerPixel != 8) return;
  if (out.bitsPerPixel != 24 && out.bitsPerPixel != 32) return;
  int32_t width = std::min(plane.width, out.width), height = std::min(plane.height, out.height);
  if (CpuHasAvx2() && PresentPlaneAvx2(plane, lookup, width, height, out)) return;
  for (int32_t m = 0; m < height; ++m) {
    const uint8_t* src = plane.pixels + static_cast<ptrdiff_t>(m) * plane.stride;
    uint8_t* dst = OutputRowFor(out, m);
    if (out.bitsPerPixel == 32)
      WriteRow(dst, width, [&](int32_t x) { return lookup[src[x]]; });
    else
      WriteRow24(dst, width, [&](int32_t x) { return lookup[src[x]]; });
  }
  StreamFence();
}

void PresentPlaneIndices(const gfx::Surface& plane, gfx::Surface& out) {
  if (plane.Empty() || out.Empty() || plane.bitsPerPixel != 8 || out.bitsPerPixel != 8) return;
  int32_t width = std::min(plane.width, out.width), height = std::min(plane.height, out.height);
  for (int32_t m = 0; m < height; ++m)
    std::memcpy(OutputRowFor(out, m), plane.pixels + static_cast<ptrdiff_t>(m) * plane.stride,
                static_cast<size_t>(width));
}

}  // namespace velmo
