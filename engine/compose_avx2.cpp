// The wide kernels of plane composition. Every pixel costs one or two table loads, from pair
// tables indexed by (first index << 8 | second index) and for the three-plane average a single
// table of the third plane, all made before the first row from copies of the palettes; the
// result leaves the table word through one BMI2 bit extraction:
//   two planes: the table holds the finished pixels, as in the portable path;
//   three planes, average: channel values times 341 in 18-bit lanes of a 64-bit word (blue
//   at bit 0, green 18, red 36); pair (A, B) plus single C, which carries the + 1, is
//   (s + 1) * 341 for the channel sum s, and floor(s / 3) = ((s + 1) * 341) >> 10 exactly
//   for s <= 765 (checked for every s in the tests), so bits 10..17 of each lane are the
//   channel; the pair table holds 0xFF at bits 54..61, the fourth byte of the extraction;
//   three planes, mask: A * B and C * (255 - B) in 16-bit lanes (blue at 0, green 16, red 32)
//   from pairs (A, B) and (B, C); their sum is at most 255 * 255, bits 8..15 of each lane.
// Table indices are paired 32 at a time with AVX2 into rows of 16-bit words; the average's
// single third-plane index is read straight from its row. Gathers are not used: on this processor
// family they run slower than the scalar loads they replace. The output is written with plain
// stores, which leave it in the cache for the presentation that reads it next.
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/compose_paths.h"
#include "platform/cpu_features.h"

namespace velmo {

#if VELMO_HAVE_AVX2_PATHS
namespace {

constexpr size_t kPairs = 256 * 256;
constexpr uint32_t kOpaque = 0xFF000000u;
// The bits of a three-plane sum that make the pixel: blue, green, red, then 0xFF.
constexpr uint64_t kAverageOpaque = 0xFFull << 54;
constexpr uint64_t kAverageBits = 0xFFull << 10 | 0xFFull << 28 | 0xFFull << 46 | kAverageOpaque;
// A mask sum carries 0xFF00 in its fourth lane, so its extraction is a finished pixel.
constexpr uint64_t kMaskBits = 0xFFull << 8 | 0xFFull << 24 | 0xFFull << 40 | 0xFFull << 56;

uint64_t Lanes(uint32_t pixel, int laneBits, uint32_t factor) {
  uint64_t out = 0;
  for (int k = 0; k < 3; ++k)
    out |= uint64_t{((pixel >> (8 * k)) & 0xFFu) * factor} << (laneBits * k);
  return out;
}

// pairs[i << 8 | j] = x[i] + y[j] (no lane carries by construction).
VELMO_TARGET_AVX2 void SumTable(const uint64_t x[256], const uint64_t y[256], uint64_t* pairs) {
  for (int i = 0; i < 256; ++i) {
    const __m256i xi = _mm256_set1_epi64x(static_cast<int64_t>(x[i]));
    for (int j = 0; j < 256; j += 4) {
      const __m256i yj = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + j));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + (i << 8) + j),
                          _mm256_add_epi64(xi, yj));
    }
  }
}

// pairs[i << 8 | j] = x[i] * y[j] per 16-bit lane.
VELMO_TARGET_AVX2 void ProductTable(const uint64_t x[256], const uint64_t y[256], uint64_t* pairs) {
  for (int i = 0; i < 256; ++i) {
    const __m256i xi = _mm256_set1_epi64x(static_cast<int64_t>(x[i]));
    for (int j = 0; j < 256; j += 4) {
      const __m256i yj = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + j));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + (i << 8) + j),
                          _mm256_mullo_epi16(xi, yj));
    }
  }
}

// Finished pixels of two planes: floor((A + B) / 2) or (A * B) >> 8 per channel.
VELMO_TARGET_AVX2 void PixelTable(bool multiply, const uint32_t a[256], const uint32_t b[256],
                                  uint32_t* pairs) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(kOpaque));
  const __m256i low7 = _mm256_set1_epi8(0x7F);
  for (int i = 0; i < 256; ++i) {
    const __m256i x = _mm256_set1_epi32(static_cast<int32_t>(a[i]));
    const __m256i xLo = _mm256_unpacklo_epi8(x, zero), xHi = _mm256_unpackhi_epi8(x, zero);
    for (int j = 0; j < 256; j += 8) {
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j));
      __m256i v;
      if (!multiply) {
        const __m256i half = _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(x, y), 1), low7);
        v = _mm256_add_epi8(_mm256_and_si256(x, y), half);
      } else {
        const __m256i lo =
            _mm256_srli_epi16(_mm256_mullo_epi16(xLo, _mm256_unpacklo_epi8(y, zero)), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_mullo_epi16(xHi, _mm256_unpackhi_epi8(y, zero)), 8);
        v = _mm256_packus_epi16(lo, hi);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + (i << 8) + j),
                          _mm256_or_si256(v, opaque));
    }
  }
}

// The tables live in one block: the allocator keeps a block of this size for reuse once
// freed, where two half-size blocks freed together are handed back to the system and every
// frame would pay fresh page faults for them.
struct Tables {
  std::unique_ptr<uint64_t[]> block;
  const uint32_t* pixels = nullptr;  // two planes
  const uint64_t* first = nullptr;   // average: (A, B) sums; mask: (A, B) products
  const uint64_t* second = nullptr;  // mask: (B, C) products C * (255 - B)
  uint64_t third[256];               // average: C
};

void BuildTables(Tables& t, const PlanePalette* const palettes[], int count, ComposeMode mode) {
  uint32_t colours[3][256];
  for (int i = 0; i < count; ++i) BuildPresentationLookup(*palettes[i], colours[i]);
  if (count == 2) {
    t.block.reset(new uint64_t[kPairs / 2]);
    auto* pixels = reinterpret_cast<uint32_t*>(t.block.get());
    PixelTable(mode == ComposeMode::kMultiply, colours[0], colours[1], pixels);
    t.pixels = pixels;
    return;
  }
  uint64_t lanes[3][256];
  if (mode == ComposeMode::kAverage) {
    t.block.reset(new uint64_t[kPairs]);
    for (int i = 0; i < 3; ++i)
      for (int v = 0; v < 256; ++v) lanes[i][v] = Lanes(colours[i][v], 18, 341);
    const uint64_t one = Lanes(0x010101u, 18, 341);  // the + 1 of (s + 1) * 341
    for (int v = 0; v < 256; ++v) {
      lanes[0][v] |= kAverageOpaque;
      lanes[2][v] += one;
    }
    SumTable(lanes[0], lanes[1], t.block.get());
    std::copy(lanes[2], lanes[2] + 256, t.third);
    t.first = t.block.get();
    return;
  }
  uint64_t inverse[256];  // 255 - B per lane
  for (int i = 0; i < 3; ++i)
    for (int v = 0; v < 256; ++v) lanes[i][v] = Lanes(colours[i][v], 16, 1);
  for (int v = 0; v < 256; ++v) inverse[v] = Lanes(~colours[1][v], 16, 1);
  for (int v = 0; v < 256; ++v) {  // fourth lanes: A * B gets 0xFF00 * 1, C * (255 - B) 0 * 0
    lanes[0][v] |= uint64_t{0xFF00} << 48;
    lanes[1][v] |= uint64_t{1} << 48;
  }
  t.block.reset(new uint64_t[2 * kPairs]);
  ProductTable(lanes[0], lanes[1], t.block.get());
  ProductTable(inverse, lanes[2], t.block.get() + kPairs);
  t.first = t.block.get();
  t.second = t.block.get() + kPairs;
}

// pairs[x] = high[x] << 8 | low[x].
VELMO_TARGET_AVX2 void PairIndices(const uint8_t* high, const uint8_t* low, int32_t width,
                                   uint16_t* pairs) {
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    // Quadword order 0, 2, 1, 3 so that the in-lane unpacks come out in pixel order.
    const __m256i h = _mm256_permute4x64_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high + x)), 0xD8);
    const __m256i l = _mm256_permute4x64_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low + x)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + x), _mm256_unpacklo_epi8(l, h));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + x + 16), _mm256_unpackhi_epi8(l, h));
  }
  for (; x < width; ++x) pairs[x] = static_cast<uint16_t>(high[x] << 8 | low[x]);
}

// The row loops: per pixel one or two table loads, an extraction, and a plain store (4 bytes,
// or 3 bytes B, G, R, where every pixel but the last is stored as 4 bytes whose fourth is
// overwritten by the next pixel). They are long on purpose: unrolled by 8 so the loop's own
// counting is a small part of the work, and kept free of vector code, since an automatic
// vectoriser would turn the table loads into gathers.
template <int kBytes, typename PixelAt>
VELMO_TARGET_AVX2 inline void WriteRow(int32_t width, uint8_t* out, const PixelAt& pixelAt) {
  int32_t x = 0;
  if (PixelAt::kGroups) {
    // Pixels collected into a vector by scalar loads (no gathers): one store per 4 or 8.
    if (kBytes == 4) {
      for (; x + 8 <= width; x += 8) {
        const __m256i v = _mm256_setr_epi32(
            static_cast<int32_t>(pixelAt(x)), static_cast<int32_t>(pixelAt(x + 1)),
            static_cast<int32_t>(pixelAt(x + 2)), static_cast<int32_t>(pixelAt(x + 3)),
            static_cast<int32_t>(pixelAt(x + 4)), static_cast<int32_t>(pixelAt(x + 5)),
            static_cast<int32_t>(pixelAt(x + 6)), static_cast<int32_t>(pixelAt(x + 7)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), v);
      }
    } else {
      // 12 bytes of four pixels in a 16-byte store; the 4 bytes beyond belong to the next
      // pixels of the row and are written again after.
      const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
      for (; x + 6 <= width; x += 4) {
        const __m128i v = _mm_setr_epi32(
            static_cast<int32_t>(pixelAt(x)), static_cast<int32_t>(pixelAt(x + 1)),
            static_cast<int32_t>(pixelAt(x + 2)), static_cast<int32_t>(pixelAt(x + 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, pack));
      }
    }
  }
  for (; x + 9 <= width; x += 8) {
#pragma GCC unroll 8
    for (int32_t k = 0; k < 8; ++k) {
      uint32_t pixel = pixelAt(x + k);
      __asm__("" : "+r"(pixel));  // keeps the loop scalar
      std::memcpy(out + kBytes * (x + k), &pixel, 4);
    }
  }
  for (; x + 1 < width; ++x) {
    uint32_t pixel = pixelAt(x);
    __asm__("" : "+r"(pixel));
    std::memcpy(out + kBytes * x, &pixel, 4);
  }
  const uint32_t last = pixelAt(width - 1);
  std::memcpy(out + kBytes * (width - 1), &last, kBytes);
}

// The pixels of a row, by kind (functors rather than lambdas, so that they carry the
// instruction set attribute with every compiler). kGroups: whether WriteRow collects them
// into vectors, which pays for plain table loads (the vector inserts read them straight from
// memory) but not for computed pixels (measured slower: each costs a register move more).
struct TwoPlanePixel {
  static constexpr bool kGroups = true;
  const uint32_t* pixels;
  const uint16_t* ab;
  VELMO_TARGET_AVX2 uint32_t operator()(int32_t x) const { return pixels[ab[x]]; }
};

struct AveragePixel {
  static constexpr bool kGroups = false;
  const uint64_t* first;
  const uint64_t* third;
  const uint16_t* ab;
  const uint8_t* c;
  VELMO_TARGET_AVX2 uint32_t operator()(int32_t x) const {
    return static_cast<uint32_t>(_pext_u64(first[ab[x]] + third[c[x]], kAverageBits));
  }
};

struct MaskPixel {
  static constexpr bool kGroups = false;
  const uint64_t* first;
  const uint64_t* second;
  const uint16_t* ab;
  const uint16_t* bc;
  VELMO_TARGET_AVX2 uint32_t operator()(int32_t x) const {
    return static_cast<uint32_t>(_pext_u64(first[ab[x]] + second[bc[x]], kMaskBits));
  }
};

// Index buffers of one row.
struct RowIndices {
  std::vector<uint16_t> pairs;        // (A, B)
  std::vector<uint16_t> secondPairs;  // three planes, mask: (B, C)
};

template <int kBytes>
VELMO_TARGET_AVX2 void ComposeRow(const Tables& t, int count, ComposeMode mode,
                                  const uint8_t* const rows[3], int32_t width, RowIndices& buf,
                                  uint8_t* out) {
  if (count == 2) {
    PairIndices(rows[0], rows[1], width, buf.pairs.data());
    WriteRow<kBytes>(width, out, TwoPlanePixel{t.pixels, buf.pairs.data()});
    return;
  }
  PairIndices(rows[0], rows[1], width, buf.pairs.data());
  if (mode != ComposeMode::kMask) {
    WriteRow<kBytes>(width, out, AveragePixel{t.first, t.third, buf.pairs.data(), rows[2]});
    return;
  }
  PairIndices(rows[1], rows[2], width, buf.secondPairs.data());
  WriteRow<kBytes>(width, out,
                   MaskPixel{t.first, t.second, buf.pairs.data(), buf.secondPairs.data()});
}

}  // namespace

bool ComposePlanesAvx2(const gfx::Surface* const planes[], const PlanePalette* const palettes[],
                       int count, ComposeMode mode, int32_t width, int32_t height,
                       gfx::Surface& out, ComposeCache* cache) {
  if (width <= 0 || height <= 0) return true;
  std::shared_ptr<void> made;
  const Tables& tables =
      CachedTables<Tables>(cache, static_cast<int>(ComposePath::kAvx2), mode, count, palettes, made,
                           [&](Tables& built) { BuildTables(built, palettes, count, mode); });
  RowIndices indices;
  indices.pairs.resize(static_cast<size_t>(width));
  if (mode == ComposeMode::kMask) indices.secondPairs.resize(static_cast<size_t>(width));
  for (int32_t m = 0; m < height; ++m) {
    const uint8_t* rows[3] = {};
    for (int i = 0; i < count; ++i)
      rows[i] = planes[i]->pixels + static_cast<ptrdiff_t>(m) * planes[i]->stride;
    uint8_t* dst = out.Row(out.height - 1 - m);  // first memory row at the bottom
    if (out.bitsPerPixel == 32)
      ComposeRow<4>(tables, count, mode, rows, width, indices, dst);
    else
      ComposeRow<3>(tables, count, mode, rows, width, indices, dst);
  }
  return true;
}

namespace {

// One plane row through the lookup into 32-bit pixels: eight looked-up pixels per 32-byte store,
// streamed from the first 32-byte aligned pixel on (the frame is written once and read once
// by the output, so its lines need not be read first).
VELMO_TARGET_AVX2 void PresentRowAvx2(const uint8_t* src, const uint32_t* lookup, int32_t width,
                                      uint8_t* out) {
  int32_t x = 0;
  if ((reinterpret_cast<uintptr_t>(out) & 3) == 0) {
    for (; x < width && (reinterpret_cast<uintptr_t>(out + 4 * x) & 31) != 0; ++x)
      std::memcpy(out + 4 * x, &lookup[src[x]], 4);
    for (; x + 8 <= width; x += 8) {
      const __m256i v = _mm256_setr_epi32(
          static_cast<int32_t>(lookup[src[x]]), static_cast<int32_t>(lookup[src[x + 1]]),
          static_cast<int32_t>(lookup[src[x + 2]]), static_cast<int32_t>(lookup[src[x + 3]]),
          static_cast<int32_t>(lookup[src[x + 4]]), static_cast<int32_t>(lookup[src[x + 5]]),
          static_cast<int32_t>(lookup[src[x + 6]]), static_cast<int32_t>(lookup[src[x + 7]]));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 4 * x), v);
    }
  }
  for (; x < width; ++x) std::memcpy(out + 4 * x, &lookup[src[x]], 4);
}

// The nearest stretch of one row: the sources of eight output pixels, when they lie within
// eight neighbours, are one load and one permute; other groups (strong shrinking, the row's
// end) are read one by one.
VELMO_TARGET_AVX2 void StretchRowWide(const uint32_t* src, int32_t srcWidth, const int32_t* columns,
                                      int32_t count, uint32_t* dst) {
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const int32_t base = columns[x];
    if (columns[x + 7] - base < 8 && base + 8 <= srcWidth) {
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x));
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + base));
      const __m256i picked =
          _mm256_permutevar8x32_epi32(pixels, _mm256_sub_epi32(at, _mm256_set1_epi32(base)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), picked);
      continue;
    }
    for (int32_t k = 0; k < 8; ++k) dst[x + k] = src[columns[x + k]];
  }
  for (; x < count; ++x) dst[x] = src[columns[x]];
}

}  // namespace

bool PresentPlaneAvx2(const gfx::Surface& plane, const uint32_t lookup[256], int32_t width,
                      int32_t height, gfx::Surface& out) {
  if (out.bitsPerPixel != 32) return false;
  for (int32_t m = 0; m < height; ++m)
    PresentRowAvx2(plane.pixels + static_cast<ptrdiff_t>(m) * plane.stride, lookup, width,
                   out.Row(out.height - 1 - m));  // first memory row at the bottom
  _mm_sfence();
  return true;
}

bool StretchRowAvx2(const uint32_t* src, int32_t srcWidth, const int32_t* columns, int32_t count,
                    uint32_t* dst) {
  StretchRowWide(src, srcWidth, columns, count, dst);
  return true;
}

#else

bool StretchRowAvx2(const uint32_t*, int32_t, const int32_t*, int32_t, uint32_t*) {
  return false;
}

bool ComposePlanesAvx2(const gfx::Surface* const[], const PlanePalette* const[], int, ComposeMode,
                       int32_t, int32_t, gfx::Surface&, ComposeCache*) {
  return false;
}

bool PresentPlaneAvx2(const gfx::Surface&, const uint32_t[256], int32_t, int32_t, gfx::Surface&) {
  return false;
}

#endif

}  // namespace velmo
