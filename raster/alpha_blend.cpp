// The blend and wrap rows, 16 pixels at a time with SSE2 where the machine has it. The blend
// stays in 16 bits: c * a + p * (255 - a) is at most 255 * 255.
#include "raster/alpha_blend.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cpu_features.h"

namespace velmo {

// A whole row is folded with AND, eight bytes a step, before it is looked at.
bool MaskIsOpen(const Dib& mask) {
  const int32_t w = mask.width();
  for (int32_t y = 0; y < mask.rows(); ++y) {
    const uint8_t* row = mask.Row(y);
    uint64_t all = ~uint64_t{0};
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
      uint64_t eight;
      std::memcpy(&eight, row + x, 8);
      all &= eight;
    }
    for (; x < w; ++x) all &= 0xFFFFFFFFFFFFFF00u | row[x];
    if (all != ~uint64_t{0}) return false;
  }
  return true;
}

namespace {

#if VELMO_HAVE_AVX2_PATHS
// The masked blend 32 pixels at a time; returns how many it did.
VELMO_TARGET_AVX2 int32_t BlendMaskedAvx2(uint8_t* dst, const uint8_t* c, const uint8_t* a,
                                          int32_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(255);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
    const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    // Unpacking within 16-byte lanes and packing back the same way keeps the byte order.
    const __m256i aLo = _mm256_unpacklo_epi8(av, zero), aHi = _mm256_unpackhi_epi8(av, zero);
    // Sums reach 65025, above the signed 16-bit range, so the shift must be the logical one; an
    // arithmetic shift would treat large sums as negative. Results are at most 254, so the pack
    // never saturates.
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(cv, zero), aLo),
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(pv, zero), _mm256_sub_epi16(full, aLo))),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(cv, zero), aHi),
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(pv, zero), _mm256_sub_epi16(full, aHi))),
        8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
  }
  // The count is a multiple of 32, and the caller carries on from there.
  return i;
}
#endif

}  // namespace

void BlendIndexRow(uint8_t* dst, const uint8_t* c, const uint8_t* a, int32_t n) {
  int32_t i = 0;
#if VELMO_HAVE_AVX2_PATHS
  // A null mask must not get here, because the AVX2 loop loads from it. With a mask and n = 50,
  // this does 32 pixels, the SSE2 loop 16 and the scalar loop 2.
  if (a != nullptr && CpuHasAvx2()) i = BlendMaskedAvx2(dst, c, a, n);
#endif
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1);
  if (a == nullptr) {
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      // The saturating subtraction equals (c * 255) >> 8 without multiplying: 200 gives 199, and 0
      // stays 0.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_subs_epu8(v, one));
    }
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    auto mix = [&](__m128i cw, __m128i aw, __m128i pw) {
      const __m128i sum =
          _mm_add_epi16(_mm_mullo_epi16(cw, aw), _mm_mullo_epi16(pw, _mm_sub_epi16(full, aw)));
      return _mm_srli_epi16(sum, 8);
    };
    for (; i + 16 <= n; i += 16) {
      const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      const __m128i lo = mix(_mm_unpacklo_epi8(cv, zero), _mm_unpacklo_epi8(av, zero),
                             _mm_unpacklo_epi8(pv, zero));
      const __m128i hi = mix(_mm_unpackhi_epi8(cv, zero), _mm_unpackhi_epi8(av, zero),
                             _mm_unpackhi_epi8(pv, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; i < n; ++i) {
    const uint32_t alpha = a ? a[i] : 255u;
    // For c = 200, a = 128, p = 100: (25600 + 12700) >> 8 = 149. A mask value of 0 still lowers a
    // nonzero pixel by one: 100 * 255 >> 8 = 99.
    dst[i] = static_cast<uint8_t>((c[i] * alpha + dst[i] * (255u - alpha)) >> 8);
  }
}

// Applying the same d a second time restores v.
void XorRow(uint8_t* v, const uint8_t* d, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), _mm_xor_si128(a, b));
  }
#endif
  for (; i < n; ++i) v[i] ^= d[i];
}

void WrapIndexRow(uint8_t* v, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  // v - 236 wraps to v + 20 for v < 236, which is larger than v; for v >= 236 it is smaller.
  const __m128i wrap = _mm_set1_epi8(static_cast<char>(236));
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    // The unsigned minimum picks the wrapped value: 240 gives min(240, 4) = 4, and 100 gives
    // min(100, 120) = 100. One subtraction is enough because 255 is below 2 * 236.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), _mm_min_epu8(x, _mm_sub_epi8(x, wrap)));
  }
#endif
  for (; i < n; ++i) v[i] = static_cast<uint8_t>(v[i] % 236);
}

}  // namespace velmo
