// Affine triangle mapping: the triangle is split at its middle vertex into an upper and a lower
// part, each walked row by row between the long edge (top to bottom) and the short edge of the
// part. u and v follow constant screen gradients, stepped in 32-bit floats as the warp and
// symmetry maps were always built, so that maps come out the same pixel for pixel.
#include "raster/map_triangle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/cpu_features.h"

namespace velmo {

namespace {

// Vertices farther out than this are refused, so that row and column numbers fit in 32 bits.
constexpr float kMaxCoordinate = 16777216.0f;

struct Gradients {
  float dudx, dudy, dvdx, dvdy;
};

// One edge walked from A (above) to B.
struct Edge {
  float x, xStep;  // x at the current row, change per row
  float u, uStep;  // u at the edge, change per row
  float v, vStep;
  int32_t y;     // current row
  int32_t rows;  // rows left
};

Edge MakeEdge(const TriangleVertex& a, const TriangleVertex& b, const Gradients& g) {
  Edge e{};
  e.y = static_cast<int32_t>(std::ceil(a.y));
  e.rows = static_cast<int32_t>(std::ceil(b.y)) - e.y;
  float dy = b.y - a.y;
  if (e.rows <= 0 || !(dy > 0)) {
    e.rows = 0;
    return e;
  }
  e.xStep = (b.x - a.x) / dy;
  float yPre = static_cast<float>(e.y) - a.y;
  e.x = a.x + yPre * e.xStep;
  float xPre = e.x - a.x;
  e.u = a.u + xPre * g.dudx + yPre * g.dudy;
  e.uStep = e.xStep * g.dudx + g.dudy;
  e.v = a.v + xPre * g.dvdx + yPre * g.dvdy;
  e.vStep = e.xStep * g.dvdx + g.dvdy;
  return e;
}

void Step(Edge& e) {
  e.x += e.xStep;
  e.u += e.uStep;
  e.v += e.vStep;
  ++e.y;
  --e.rows;
}

// Moves an edge n rows on at once (rows outside the destination are never walked one by one).
void SkipRows(Edge& e, int32_t n) {
  n = std::min(n, e.rows);
  if (n <= 0) return;
  float f = static_cast<float>(n);
  e.x += f * e.xStep;
  e.u += f * e.uStep;
  e.v += f * e.vStep;
  e.y += n;
  e.rows -= n;
}

int32_t ClampIndex(float f, int32_t limit) {
  if (!(f >= 0)) return 0;  // negative or NaN
  if (f >= static_cast<float>(limit)) return limit - 1;
  return static_cast<int32_t>(f);
}

// A run of sequential sums s, fl(s + d), fl(fl(s + d) + d), ... that equals s + k * D exactly:
// while every sum stays inside one binade [lo, hi] of s (by one ulp U at either end), each
// exact sum lies between multiples of U and rounds to the nearest, so the step is d rounded to
// a multiple of U, the same every time, unless d lies halfway between two (then the rounding
// depends on the sum's last bit). Returns the longest such run up to `limit` values, with D
// in *step; 0 when there is none (zero, tiny or non-finite s, or d halfway).
int32_t LinearRun(float s, float d, int32_t limit, float* step) {
  const float a = std::fabs(s);
  uint32_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int32_t biased = static_cast<int32_t>(bits >> 23);  // a in [2^(biased - 127), 2 * that)
  if (biased == 0 || biased == 255 || !std::isfinite(d)) return 0;
  auto power = [](int32_t e) {  // 2^e as a double, e within the double's normal range
    const uint64_t b = static_cast<uint64_t>(e + 1023) << 52;
    double p;
    std::memcpy(&p, &b, sizeof p);
    return p;
  };
  const double lo = power(biased - 127), hi = 2.0 * lo, ulp = power(biased - 150);
  const double q = static_cast<double>(d) * power(150 - biased);  // d / ulp, exact
  if (!(std::fabs(q) < 16777216.0)) return 0;  // a step of a whole binade or more
  const double whole = static_cast<double>(static_cast<int64_t>(q + (q >= 0 ? 0.5 : -0.5)));
  if (std::fabs(q - whole) == 0.5) return 0;
  if (a < lo + ulp) return 0;
  // +D grows |s| when D has the sign of s; the room is to the far end of the binade, less an ulp.
  const double grow = std::fabs(whole) * ulp;
  const double end = (s > 0) == (whole > 0) ? hi - ulp - a : a - lo - ulp;
  int64_t room = limit;
  if (grow > 0 && end < grow * static_cast<double>(limit)) {
    room = static_cast<int64_t>(end / grow);  // end >= 0: truncation is the floor
    while (room > 0 && static_cast<double>(room) * grow > end) --room;  // rounding of the division
  }
  *step = static_cast<float>(whole * ulp);
  return static_cast<int32_t>(room);
}

// keys[j] = trunc(v + j * dv) * rowLength + trunc(u + j * du) for j < n, where every j * du and
// u + j * du (v likewise) is exact: four per SSE2 step.
void LinearKeys(float u, float v, float du, float dv, int32_t n, uint32_t rowLength,
                uint32_t* keys) {
  int32_t j = 0;
#if defined(__SSE2__)
  const __m128 uStart = _mm_set1_ps(u), vStart = _mm_set1_ps(v);
  const __m128 uStep = _mm_set1_ps(du), vStep = _mm_set1_ps(dv);
  const __m128i length = _mm_set1_epi32(static_cast<int32_t>(rowLength));
  const __m128 four = _mm_set1_ps(4);
  // j, j + 1, j + 2, j + 3: whole numbers, kept exactly.
  __m128 f = _mm_setr_ps(0, 1, 2, 3);
  for (; j + 4 <= n; j += 4, f = _mm_add_ps(f, four)) {
    const __m128i iu = _mm_cvttps_epi32(_mm_add_ps(uStart, _mm_mul_ps(f, uStep)));
    const __m128i iv = _mm_cvttps_epi32(_mm_add_ps(vStart, _mm_mul_ps(f, vStep)));
    // iv * rowLength in 32-bit lanes: even and odd lanes through the 32 x 32 -> 64 multiply.
    const __m128i even = _mm_mul_epu32(iv, length);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(iv, 32), length);
    const __m128i rows =
        _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + j), _mm_add_epi32(rows, iu));
  }
#endif
  for (; j < n; ++j) {
    const float f = static_cast<float>(j);
    keys[j] = static_cast<uint32_t>(static_cast<int32_t>(v + f * dv)) * rowLength +
              static_cast<uint32_t>(static_cast<int32_t>(u + f * du));
  }
}

#if VELMO_HAVE_AVX2_PATHS
// The linear stretch (as in LinearRun) of a sum held in every lane, in registers: while the
// exact s_k + d lies in the binade [lo, hi) of s_k, the next sum is s_k + D. The float successor
// fl(s_k + d) shows whether it did: if it lies in [lo, hi), so did the exact sum, closely enough
// to round as inside, so no margin is needed. D is d rounded to a multiple of U by adding and
// taking away 1.5 * lo, whose ulp is U. Sums that cannot be stepped so (tiny, negative or not
// finite ones, halfway steps and steps of half the binade or more) get an empty binade: each of
// their steps leaves it.
struct WideStretch {
  __m512 lo, hi, step;
};

VELMO_TARGET_AVX512 inline WideStretch WideStretchOf(__m512 s, __m512 d) {
  const __m512 exponent =
      _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(s), _mm512_set1_epi32(0x7F800000)));
  const __m512 magic = _mm512_mul_ps(exponent, _mm512_set1_ps(1.5f));
  const __m512 step = _mm512_sub_ps(_mm512_add_ps(d, magic), magic);
  const __m512 halfUlp = _mm512_mul_ps(exponent, _mm512_set1_ps(0x1p-24f));
  const __m512 size = _mm512_abs_ps(d);
  const __mmask16 linear =
      _mm512_cmp_ps_mask(s, _mm512_set1_ps(0x1p-125f), _CMP_GE_OQ) &
      _mm512_cmp_ps_mask(size, _mm512_mul_ps(exponent, _mm512_set1_ps(0.5f)), _CMP_LT_OQ) &
      _mm512_cmp_ps_mask(_mm512_abs_ps(_mm512_sub_ps(d, step)), halfUlp, _CMP_NEQ_OQ);
  const __m512 never = _mm512_set1_ps(std::numeric_limits<float>::infinity());
  return {_mm512_mask_blend_ps(linear, never, exponent),
          _mm512_mask_blend_ps(linear, never, _mm512_add_ps(exponent, exponent)),
          _mm512_maskz_mov_ps(linear, step)};
}

// Writes the first `kept` lanes of `key` to out (or their entries, when kGather). Keys alone
// are stored whole while `left` allows: the lanes past the kept ones are written again next.
template <bool kGather>
VELMO_TARGET_AVX512 inline void WriteLanes(__m512i key, const uint32_t* entries, int32_t kept,
                                           int32_t left, uint32_t* out) {
  if constexpr (kGather) {
    alignas(64) uint32_t at[16];
    _mm512_store_si512(at, key);
    for (int32_t j = 0; j < kept; ++j) out[j] = entries[at[j]];
  } else if (left >= 16) {
    _mm512_storeu_si512(out, key);
  } else {
    _mm512_mask_storeu_epi32(out, static_cast<__mmask16>((1u << left) - 1), key);
  }
}

// SteppedKeys 16 keys per step: lane j of a step holds the sums s + (m + j) * D of the current
// stretches and their plain float successors; the keys up to the first lane whose successor
// leaves its binade are kept, and the stretches start again from that successor. With kGather
// it writes entries[key] instead of the keys (the keys never go to memory).
template <bool kGather>
VELMO_TARGET_AVX512 void SteppedAvx512(float u, float v, float du, float dv, int32_t n,
                                       uint32_t rowLength, const uint32_t* entries, uint32_t* out) {
  const __m512i length = _mm512_set1_epi32(static_cast<int32_t>(rowLength));
  const __m512 uAdd = _mm512_set1_ps(du), vAdd = _mm512_set1_ps(dv);
  const __m512 lanes = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512 sixteen = _mm512_set1_ps(16);
  if (n <= 0) return;
  __m512 uStart = _mm512_set1_ps(u), vStart = _mm512_set1_ps(v);
  int32_t k = 0;
  for (;;) {
    const WideStretch us = WideStretchOf(uStart, uAdd), vs = WideStretchOf(vStart, vAdd);
    __m512 m = lanes;
    for (;;) {
      const __m512 su = _mm512_fmadd_ps(m, us.step, uStart);
      const __m512 sv = _mm512_fmadd_ps(m, vs.step, vStart);
      const __m512 nu = _mm512_add_ps(su, uAdd), nv = _mm512_add_ps(sv, vAdd);
      // Four independent tests (not a chain of masked ones); a NaN leaves.
      const uint32_t leaves = static_cast<uint32_t>((_mm512_cmp_ps_mask(nu, us.hi, _CMP_NLT_UQ) |
                                                     _mm512_cmp_ps_mask(nu, us.lo, _CMP_NGE_UQ)) |
                                                    (_mm512_cmp_ps_mask(nv, vs.hi, _CMP_NLT_UQ) |
                                                     _mm512_cmp_ps_mask(nv, vs.lo, _CMP_NGE_UQ)));
      const __m512i key = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_cvttps_epi32(sv), length),
                                           _mm512_cvttps_epi32(su));
      // The lanes up to the first whose successor leaves are kept.
      const int32_t left = n - k;
      const int32_t kept = std::min(__builtin_ctz(leaves | 0x8000u) + 1, left);
      WriteLanes<kGather>(key, entries, kept, left, out + k);
      k += kept;
      if (k >= n) return;
      if (leaves == 0) {
        m = _mm512_add_ps(m, sixteen);
        continue;
      }
      const __m512i at = _mm512_set1_epi32(kept - 1);
      uStart = _mm512_permutexvar_ps(at, nu);
      vStart = _mm512_permutexvar_ps(at, nv);
      break;
    }
  }
}
#endif

}  // namespace

// keys[k] = trunc(v_k) * rowLength + trunc(u_k) for the sums u_k, v_k that stepping u by du and
// v by dv in 32-bit floats gives, k < n, every u_k and v_k in [0, 2^31). Runs where both sums are
// linear are computed as u + k * Du, exactly.
void SteppedKeys(float u, float v, float du, float dv, int32_t n, uint32_t rowLength,
                 uint32_t* keys) {
#if VELMO_HAVE_AVX2_PATHS
  if (CpuHasAvx512Vbmi()) {
    SteppedAvx512<false>(u, v, du, dv, n, rowLength, nullptr, keys);
    return;
  }
#endif
  constexpr int32_t kShortest = 8;  // shorter runs are stepped one by one
  // Each run is asked for only when the last one of its sum has ended: a run stays linear to its
  // end from any point within it.
  float uStep = 0, vStep = 0;
  int32_t uLeft = 0, vLeft = 0;
  int32_t k = 0;
  while (k < n) {
    if (uLeft < kShortest) uLeft = LinearRun(u, du, n - k, &uStep);
    if (vLeft < kShortest) vLeft = LinearRun(v, dv, n - k, &vStep);
    const int32_t run = std::min(uLeft, vLeft);
    if (run < kShortest) {
      keys[k++] = static_cast<uint32_t>(static_cast<int32_t>(v)) * rowLength +
                  static_cast<uint32_t>(static_cast<int32_t>(u));
      u += du;
      v += dv;
      uLeft = std::max(0, uLeft - 1);
      vLeft = std::max(0, vLeft - 1);
      continue;
    }
    LinearKeys(u, v, uStep, vStep, run, rowLength, keys + k);
    u += static_cast<float>(run) * uStep;
    v += static_cast<float>(run) * vStep;
    uLeft -= run;
    vLeft -= run;
    k += run;
  }
}

namespace {

// The entries of a source raster.
struct RasterSource {
  const MapRaster& raster;
  int32_t width() const { return raster.width; }
  int32_t height() const { return raster.height; }
  uint32_t operator()(int32_t u, int32_t v) const {
    return raster.entries[static_cast<size_t>(v) * raster.stride + u];
  }
  // out[k] = the entry at the k-th stepped (u, v), for a span that needs no clamping.
  void Stepped(float u, float v, float du, float dv, int32_t n, uint32_t* out) const {
    const uint32_t rowLength = static_cast<uint32_t>(raster.stride);
#if VELMO_HAVE_AVX2_PATHS
    if (CpuHasAvx512Vbmi()) {
      SteppedAvx512<true>(u, v, du, dv, n, rowLength, raster.entries, out);
      return;
    }
#endif
    // Keys in a row of their own: read back from the row being written, the loads waited on
    // the stores before them.
    thread_local std::vector<uint32_t> keys;
    if (keys.size() < static_cast<size_t>(n)) keys.resize(static_cast<size_t>(n));
    SteppedKeys(u, v, du, dv, n, rowLength, keys.data());
    const uint32_t* __restrict entries = raster.entries;
    const uint32_t* __restrict key = keys.data();
    for (int32_t x = 0; x < n; ++x) out[x] = entries[key[x]];
  }
};

// The identity raster of width x height entries, computed instead of read.
struct IdentitySource {
  int32_t w, h;
  int32_t width() const { return w; }
  int32_t height() const { return h; }
  uint32_t operator()(int32_t u, int32_t v) const {
    return static_cast<uint32_t>(v) * static_cast<uint32_t>(w) + static_cast<uint32_t>(u);
  }
  // The keys v * w + u are the entries themselves.
  void Stepped(float u, float v, float du, float dv, int32_t n, uint32_t* out) const {
    SteppedKeys(u, v, du, dv, n, static_cast<uint32_t>(w), out);
  }
};

// Fills one row between the left and right edges.
template <class Source>
void DrawSpan(MapRaster& dst, const Source& src, const Edge& left, const Edge& right,
              const Gradients& g) {
  int32_t y = left.y;
  if (y < 0 || y >= dst.height) return;
  float xsf = std::ceil(left.x);
  float xef = std::ceil(right.x);
  if (!(xsf < xef)) return;
  // Clip the span in float first so that huge coordinates never overflow an int.
  float lo = std::max(xsf, 0.0f);
  float hi = std::min(xef, static_cast<float>(dst.width));
  if (!(lo < hi)) return;
  int32_t xs = static_cast<int32_t>(lo);
  int32_t xe = static_cast<int32_t>(hi);
  float pre = static_cast<float>(xs) - left.x;
  float u = left.u + pre * g.dudx;
  float v = left.v + pre * g.dvdx;
  uint32_t* out = dst.entries + static_cast<size_t>(y) * dst.stride;
  // u and v move linearly along the span: when both ends lie inside the source by more than
  // the rounding the stepped sums can gather (each add errs by at most 2^-24 of the value), no
  // pixel needs clamping.
  float count = static_cast<float>(xe - xs - 1);
  float uEnd = u + count * g.dudx;
  float vEnd = v + count * g.dvdx;
  float largest = std::max(std::max(std::fabs(u), std::fabs(uEnd)),
                           std::max(std::max(std::fabs(v), std::fabs(vEnd)), 1.0f));
  float margin = 1.0f + count * largest * (1.0f / 8388608.0f);
  float uMax = static_cast<float>(src.width()) - margin;
  float vMax = static_cast<float>(src.height()) - margin;
  if (std::min(u, uEnd) >= margin && std::max(u, uEnd) < uMax && std::min(v, vEnd) >= margin &&
      std::max(v, vEnd) < vMax) {
    src.Stepped(u, v, g.dudx, g.dvdx, xe - xs, out + xs);
    return;
  }
  for (int32_t x = xs; x < xe; ++x) {
    out[x] = src(ClampIndex(u, src.width()), ClampIndex(v, src.height()));
    u += g.dudx;
    v += g.dvdx;
  }
}

// Walks the rows that both edges share, drawing between them, and steps both.
template <class Source>
void WalkPart(MapRaster& dst, const Source& src, Edge& left, Edge& right, int32_t rows,
              const Gradients& g) {
  int32_t skip = std::min(rows, std::max(0, -left.y));
  SkipRows(left, skip);
  SkipRows(right, skip);
  rows -= skip;
  for (int32_t i = 0; i < rows; ++i) {
    DrawSpan(dst, src, left, right, g);
    Step(left);
    Step(right);
  }
}

template <class Source>
void MapTriangleFrom(MapRaster& dst, const Source& src, const TriangleVertex& p0,
                     const TriangleVertex& p1, const TriangleVertex& p2) {
  if (dst.entries == nullptr) return;
  float d = (p1.x - p2.x) * (p0.y - p2.y) - (p0.x - p2.x) * (p1.y - p2.y);
  if (!(d != 0) || !std::isfinite(d)) return;
  for (const TriangleVertex* p : {&p0, &p1, &p2})
    if (!(std::fabs(p->x) <= kMaxCoordinate && std::fabs(p->y) <= kMaxCoordinate)) return;
  Gradients g;
  g.dudx = ((p1.u - p2.u) * (p0.y - p2.y) - (p0.u - p2.u) * (p1.y - p2.y)) / d;
  g.dudy = -((p1.u - p2.u) * (p0.x - p2.x) - (p0.u - p2.u) * (p1.x - p2.x)) / d;
  g.dvdx = ((p1.v - p2.v) * (p0.y - p2.y) - (p0.v - p2.v) * (p1.y - p2.y)) / d;
  g.dvdy = -((p1.v - p2.v) * (p0.x - p2.x) - (p0.v - p2.v) * (p1.x - p2.x)) / d;

  const TriangleVertex* top = &p0;
  const TriangleVertex* mid = &p1;
  const TriangleVertex* bot = &p2;
  if (mid->y < top->y) std::swap(top, mid);
  if (bot->y < mid->y) std::swap(mid, bot);
  if (mid->y < top->y) std::swap(top, mid);
  // Middle vertex left of the long edge: the long edge is on the right.
  float side = (bot->x - top->x) * (mid->y - top->y) - (mid->x - top->x) * (bot->y - top->y);
  bool midLeft = side > 0;

  Edge longEdge = MakeEdge(*top, *bot, g);
  Edge upper = MakeEdge(*top, *mid, g);
  Edge lower = MakeEdge(*mid, *bot, g);
  if (longEdge.rows <= 0) return;
  // Rows are bounded by the destination so that a far-away triangle costs nothing.
  auto limitRows = [&](Edge& e) {
    if (e.y >= dst.height) e.rows = 0;
    if (e.y + e.rows > dst.height) e.rows = std::max(0, dst.height - e.y);
  };
  limitRows(upper);
  limitRows(lower);
  if (midLeft) {
    WalkPart(dst, src, upper, longEdge, upper.rows, g);
    // The long edge continues where the upper part stopped; realign it with the lower edge's
    // first row (they agree unless rows were cut off below the destination).
    SkipRows(longEdge, lower.y - longEdge.y);
    WalkPart(dst, src, lower, longEdge, std::min(lower.rows, longEdge.rows), g);
  } else {
    WalkPart(dst, src, longEdge, upper, upper.rows, g);
    SkipRows(longEdge, lower.y - longEdge.y);
    WalkPart(dst, src, longEdge, lower, std::min(lower.rows, longEdge.rows), g);
  }
}

}  // namespace

void MapTriangle(MapRaster& dst, const MapRaster& src, const TriangleVertex& a,
                 const TriangleVertex& b, const TriangleVertex& c) {
  if (src.entries == nullptr || src.width <= 0 || src.height <= 0) return;
  MapTriangleFrom(dst, RasterSource{src}, a, b, c);
}

void MapTriangleFromIdentity(MapRaster& dst, int32_t srcWidth, int32_t srcHeight,
                             const TriangleVertex& a, const TriangleVertex& b,
                             const TriangleVertex& c) {
  if (srcWidth <= 0 || srcHeight <= 0) return;
  MapTriangleFrom(dst, IdentitySource{srcWidth, srcHeight}, a, b, c);
}

}  // namespace velmo
