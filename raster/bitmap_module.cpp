// The Bitmap module: paints a scrolling, wrapping copy of a grey-level picture into its plane, each
// grey level scaled and offset by a colour counter that grows every frame, so the picture's shapes
// stay while its colours run through the palette. "Trails" fades old pixels into new ones, an alpha
// mask limits where the picture shows, and the painted region is replicated as tiles. Every
// "Duration" seconds a new picture is loaded.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "platform/cpu_features.h"
#include "platform/numeric.h"
#include "raster/image_files.h"
#include "raster/raster_helpers.h"

namespace velmo {
namespace {

constexpr int kSlotTrails = 7;
constexpr int kSlotScale = 10;
constexpr int kSlotShift = 11;
constexpr int kSlotSmooth = 12;
constexpr int kSlotMirror = 13;
constexpr int kSlotSpeed = 14;
constexpr int kSlotXTiles = 27;
constexpr int kSlotYTiles = 28;
constexpr int kSlotTileType = 29;
constexpr int kSlotInvert = 43;
constexpr int kSlotXAlpha = 44;
constexpr int kSlotYAlpha = 45;
constexpr int kSlotAlphaType = 46;

struct BitmapState {
  DibPtr image;  // 8-bit grey levels, iw x ih
  int32_t trails = 0;
  int32_t trailsPlusOne = 1;
  int32_t rowBytes = 0;  // row length of the image in bytes
  int32_t scale = 100;
  int32_t smooth = 0;
  float speed = 0.0f;  // radians per frame along the path
  float shift = 0.0f;  // palette indices per frame of the colour offset
  float phase = 0.0f;  // position of the picture on its path
  int32_t xTiles = 1, yTiles = 1, tileType = 0;
  int32_t xAlpha = 1, yAlpha = 1, alphaType = 0;
  int32_t mirror = 0;
  std::vector<int32_t> columnTable;  // plane width + rowBytes entries, i mod iw
  int32_t invert = 0;
  DibPtr mask;           // 8-bit alpha mask of the plane's size
  bool maskOpen = true;  // every mask pixel is 255 (the picture shows everywhere)
  uint32_t deadline = 0;
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

int32_t DefineControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kSlotTrails, 7, "Trails", 0, 50, 0, 50, 0, kSourceSet, 10, 1},
      DurationControl(8, 30),
      StrengthControl(9),
      {kSlotScale, -1, "Scale", 1, 100, 1, 100, 100, kSourceSet, 10, 1},
      {kSlotShift, -1, "Shift", 1, 100, 3, 16, 5, kSourceRandom, 10, 1},
      {kSlotSmooth, -1, "Smooth", 0, 12, 0, 12, 1, kSourceSet, 10, 0},
      {kSlotMirror, -1, "Mirror", 0, 1, 0, 1, 1, kSourceSet, 10, 0},
      {kSlotSpeed, -1, "Speed", 0, 100, 3, 20, 1, kSourceRandom, 10, 1},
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
  MakeState<BitmapState>(r);
  return 0;
}

// One in-place pass of 3 x 3 box averaging that wraps at the edges; pixels above and to the left
// have already been averaged when a pixel is.
void BoxSmooth(Dib& image) {
  const int32_t w = image.width(), h = image.rows();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t sum = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        const uint8_t* row = image.Row((y + dy + h) % h);
        for (int32_t dx = -1; dx <= 1; ++dx) sum += row[(x + dx + w) % w];
      }
      image.Row(y)[x] = static_cast<uint8_t>(sum / 9);
    }
}

bool MaskIsOpen(const Dib& mask) {
  for (int32_t y = 0; y < mask.rows(); ++y) {
    const uint8_t* row = mask.Row(y);
    for (int32_t x = 0; x < mask.width(); ++x)
      if (row[x] != 255) return false;
  }
  return true;
}

void ReadControls(ModuleRecord* r, BitmapState& s) {
  s.trails = Value(r, kSlotTrails);
  s.trailsPlusOne = s.trails + 1;
  s.scale = Value(r, kSlotScale);
  s.shift = static_cast<float>(Value(r, kSlotShift)) * 0.1f;
  s.smooth = Value(r, kSlotSmooth);
  s.mirror = Value(r, kSlotMirror);
  s.speed = static_cast<float>(Value(r, kSlotSpeed)) * 0.001f;
  s.xTiles = std::max(1, Value(r, kSlotXTiles));
  s.yTiles = std::max(1, Value(r, kSlotYTiles));
  s.tileType = Value(r, kSlotTileType);
  s.invert = Value(r, kSlotInvert);
  s.xAlpha = std::max(1, Value(r, kSlotXAlpha));
  s.yAlpha = std::max(1, Value(r, kSlotYAlpha));
  s.alphaType = Value(r, kSlotAlphaType);
}

int32_t Initialize(ModuleRecord* r) {
  BitmapState* s = r->State<BitmapState>();
  if (!s) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  ReadControls(r, *s);
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  const gfx::Surface& plane = host.PlaneSurface(r->plane);
  s->mask = LoadAlphaMask(host, r->alphaPath, plane.width, plane.height, s->xAlpha, s->yAlpha,
                          s->alphaType);
  if (s->mask && s->invert == 1) InvertBitmap(*s->mask);
  s->maskOpen = !s->mask || MaskIsOpen(*s->mask);
  s->image = LoadGreyImage(host, r->bitmapPath, s->mirror != 0);
  if (s->image && s->image->bitCount() != 8) s->image.reset();
  s->columnTable.clear();
  if (s->image) {
    for (int32_t pass = 0; pass < s->smooth; ++pass) BoxSmooth(*s->image);
    const int32_t iw = s->image->width();
    s->rowBytes = ((iw * 8 + 31) / 32) * 4;
    s->columnTable.resize(static_cast<size_t>(std::max(plane.width, 0)) + s->rowBytes);
    for (size_t i = 0; i < s->columnTable.size(); ++i)
      s->columnTable[i] = static_cast<int32_t>(i % iw);
  }
  host.BitmapColourCounter() = host.random().Next() % 4096;
  s->phase = static_cast<float>(host.random().Next()) * (1.0f / 32767.0f) * -10000.0f;
  return 0;
}

void ReadAnimatedControls(ModuleRecord* r, BitmapState& s) {
  const ModuleHost host(r);
  ControlTable& c = r->controls;
  if (host.ControlIsAnimated(c.source[kSlotTrails])) {
    UpdateAnimatedSlot(r, kSlotTrails);
    s.trails = Value(r, kSlotTrails);
    s.trailsPlusOne = s.trails + 1;
  }
  if (host.ControlIsAnimated(c.source[kSlotScale])) {
    UpdateAnimatedSlot(r, kSlotScale);
    s.scale = Value(r, kSlotScale);
  }
  for (int slot : {kSlotShift, kSlotSpeed}) {
    if (!host.ControlIsAnimated(c.source[slot])) continue;
    // Unclamped: the source's value as it comes.
    double v =
        host.EvaluateSource(c.source[slot], c.phase[slot], c.rate[slot], c.lo[slot], c.hi[slot]);
    if (slot == kSlotShift)
      s.shift = static_cast<float>(v * 0.1);
    else
      s.speed = static_cast<float>(v * 0.001);
  }
  if (host.ControlIsAnimated(c.source[kSlotXTiles]) ||
      host.ControlIsAnimated(c.source[kSlotYTiles])) {
    UpdateAnimatedSlot(r, kSlotXTiles);
    UpdateAnimatedSlot(r, kSlotYTiles);
    s.xTiles = std::max(1, Value(r, kSlotXTiles));
    s.yTiles = std::max(1, Value(r, kSlotYTiles));
  }
}

// (v * scale) / 100 for every grey level v as ((v * scale) * kHundredth) >> 22 in 16 bits, exact
// when checked against the scale table (scale at most 128).
constexpr uint16_t kHundredth = 41944;

bool ScaleIsArithmetic(const int32_t* scaleTable, int32_t scale) {
  if (scale < 0 || scale > 128) return false;
  for (int32_t v = 0; v < 256; ++v)
    if (((static_cast<uint32_t>(v * scale) * kHundredth) >> 22) !=
        static_cast<uint32_t>(scaleTable[v]))
      return false;
  return true;
}

#if VELMO_HAVE_AVX2_PATHS
// ScaleRun at scale 100 (see there), 64 pixels per step and the rest under a byte mask.
VELMO_TARGET_AVX512 void ScaleRun100Avx512(const uint8_t* __restrict src, uint8_t* __restrict dst,
                                           int32_t n, int32_t offset) {
  const int32_t a = offset >> 8, b = offset & 255;
  const __m512i k = _mm512_set1_epi8(static_cast<char>(static_cast<uint8_t>(b - a)));
  const __m512i from1 = _mm512_set1_epi8(static_cast<char>(b == 0 ? 1 : 0));
  const __m512i from257 = _mm512_set1_epi8(static_cast<char>(b >= 2 ? 257 - b : 0));
  const __mmask64 use257 = b >= 2 ? ~__mmask64{0} : 0;
  const __m512i one = _mm512_set1_epi8(1);
  auto level = [&](__m512i v) VELMO_TARGET_AVX512 {
    __m512i r = _mm512_add_epi8(v, k);
    r = _mm512_mask_sub_epi8(r, _mm512_cmpge_epu8_mask(v, from1), r, one);
    return _mm512_mask_sub_epi8(r, _mm512_cmpge_epu8_mask(v, from257) & use257, r, one);
  };
  int32_t i = 0;
  if (n >= 64) {
    // One unaligned step, then stores on whole cache lines (the bytes between written twice).
    _mm512_storeu_si512(dst, level(_mm512_loadu_si512(src)));
    i = 64 - static_cast<int32_t>(reinterpret_cast<uintptr_t>(dst) & 63);
  }
  for (; i + 64 <= n; i += 64) _mm512_storeu_si512(dst + i, level(_mm512_loadu_si512(src + i)));
  if (i < n) {
    const __mmask64 left = (__mmask64{1} << (n - i)) - 1;
    _mm512_mask_storeu_epi8(dst + i, left, level(_mm512_maskz_loadu_epi8(left, src + i)));
  }
}
#endif

// dst[i] = ((scaleTable[src[i]] + offset) * 255) >> 8 for a run of n pixels. The low byte of that
// depends only on the low 16 bits of scaleTable[v] + offset, so 16-bit lanes give the same bytes.
void ScaleRun(const uint8_t* __restrict src, uint8_t* __restrict dst, int32_t n,
              const int32_t* scaleTable, int32_t scale, int32_t offset, bool arithmetic) {
  int32_t i = 0;
#if VELMO_HAVE_AVX2_PATHS
  if (arithmetic && scale == 100 && CpuHasAvx512Vbmi()) {
    ScaleRun100Avx512(src, dst, n, offset);
    return;
  }
#endif
#if defined(__SSE2__)
  if (arithmetic && scale == 100) {
    // Scale 100 keeps v, and with offset = 256 a + b the byte is
    //   ((v + offset) * 255) >> 8 = v + b - a - [v + b >= 1] - [v + b >= 257]  (mod 256),
    // all in byte lanes; a true compare is -1.
    const int32_t a = offset >> 8, b = offset & 255;
    const __m128i k = _mm_set1_epi8(static_cast<char>(static_cast<uint8_t>(b - a)));
    const __m128i from1 = _mm_set1_epi8(static_cast<char>(b == 0 ? 1 : 0));
    const __m128i from257 = _mm_set1_epi8(static_cast<char>(b >= 2 ? 257 - b : 0));
    const __m128i use257 = _mm_set1_epi8(static_cast<char>(b >= 2 ? 0xff : 0));
    auto atLeast = [](__m128i v, __m128i t) { return _mm_cmpeq_epi8(_mm_max_epu8(v, t), v); };
    auto sixteen = [&](int32_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
      __m128i r = _mm_add_epi8(_mm_add_epi8(v, k), atLeast(v, from1));
      r = _mm_add_epi8(r, _mm_and_si128(atLeast(v, from257), use257));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), r);
    };
    for (; i + 16 <= n; i += 16) sixteen(i);
    if (i < n && n >= 16) {
      sixteen(n - 16);
      return;
    }
  } else if (arithmetic) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(scale));
    const __m128i hundredth = _mm_set1_epi16(static_cast<int16_t>(kHundredth));
    const __m128i add = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(offset)));
    const __m128i c255 = _mm_set1_epi16(255);
    auto level = [&](__m128i v) {
      const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(v, factor), hundredth), 6);
      return _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(q, add), c255), 8);
    };
    auto sixteen = [&](int32_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
      const __m128i lo = level(_mm_unpacklo_epi8(bytes, zero));
      const __m128i hi = level(_mm_unpackhi_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_packus_epi16(lo, hi));
    };
    for (; i + 16 <= n; i += 16) sixteen(i);
    // The last few pixels as the final 16 of the run, partly written again with the same bytes.
    if (i < n && n >= 16) {
      sixteen(n - 16);
      return;
    }
  }
#endif
  for (; i < n; ++i) dst[i] = static_cast<uint8_t>(((scaleTable[src[i]] + offset) * 255) >> 8);
}

// Paints columns x0 .. x1 - 1 of rows 0 .. th - 1. Per pixel, the picture's grey level v at the
// wrapped position, the plane's old pixel p and the mask's a give
//   n = (scale(v) + p * trails + offset) / (trails + 1),  pixel = (n * a + p * (255 - a)) >> 8.
void PaintRegion(BitmapState& s, gfx::Surface& plane, int32_t x0, int32_t x1, int32_t th,
                 int32_t cx, int32_t cy, int32_t offset, const int32_t* scaleTable) {
  const Dib& image = *s.image;
  const int32_t ih = image.rows(), iw = image.width();
  const bool arithmetic = ScaleIsArithmetic(scaleTable, s.scale);
  const int32_t* columns = s.columnTable.data() + cx;
  const int32_t trails = s.trails, divisor = s.trailsPlusOne == 0 ? 1 : s.trailsPlusOne;
  for (int32_t y = 0; y < th; ++y) {
    const uint8_t* picture = image.Row((y + cy) % ih);
    const uint8_t* alpha = s.mask && !s.maskOpen ? s.mask->Row(y) : nullptr;
    uint8_t* dst = plane.Row(y);
    if (trails == 0 && alpha == nullptr) {
      if (y >= ih) {
        // The same picture row as ih rows above, painted the same way.
        std::memcpy(dst + x0, plane.Row(y - ih) + x0, static_cast<size_t>(x1 - x0));
        continue;
      }
      // The picture's columns run on by one until they wrap to 0: one run per stretch, over the
      // first iw columns; the rest of the row repeats them.
      const int32_t period = std::min(x1 - x0, iw);
      for (int32_t x = x0; x < x0 + period;) {
        const int32_t c = columns[x];
        const int32_t run = std::min(x0 + period - x, iw - c);
        ScaleRun(picture + c, dst + x, run, scaleTable, s.scale, offset, arithmetic);
        x += run;
      }
      for (int32_t done = period; x0 + done < x1;) {
        const int32_t n = std::min(done, x1 - x0 - done);
        std::memcpy(dst + x0 + done, dst + x0, static_cast<size_t>(n));
        done += n;
      }
      continue;
    }
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t p = dst[x];
      const int32_t a = alpha ? alpha[x] : 255;
      const int32_t n = (scaleTable[picture[columns[x]]] + p * trails + offset) / divisor;
      dst[x] = static_cast<uint8_t>((n * a + p * (255 - a)) >> 8);
    }
  }
}

// True when the picture, its column table and the mask cover the plane as it is now.
bool Fits(const BitmapState& s, const gfx::Surface& plane) {
  const int32_t pw = plane.width, ph = plane.height;
  return s.image && !plane.Empty() && plane.bitsPerPixel == 8 &&
         static_cast<int32_t>(s.columnTable.size()) >= pw + s.rowBytes &&
         (!s.mask || (s.mask->width() == pw && s.mask->rows() == ph));
}

int32_t Draw(ModuleRecord* r) {
  if (!RecordInDrawWindow(r)) return kOutsideDrawWindow;
  BitmapState* s = r->State<BitmapState>();
  if (!s) return 0;
  const ModuleHost host(r);
  gfx::Surface& plane = host.PlaneSurface(r->plane);
  ReadAnimatedControls(r, *s);
  const int32_t pw = plane.width, ph = plane.height;
  const int32_t tw = s->xTiles > 1 ? pw / s->xTiles + 1 : pw;
  const int32_t th = std::min(s->yTiles > 1 ? ph / s->yTiles + 1 : ph, ph);
  host.BitmapColourCounter() += 1;

  int32_t scaleTable[256];
  for (int32_t v = 0; v < 256; ++v) scaleTable[v] = (v * s->scale) / 100;

  s->phase += s->speed;
  bool fits = Fits(*s, plane);
  if (!fits && s->image && !plane.Empty()) {
    // The plane changed size since the picture and mask were made: make them again.
    Initialize(r);
    fits = Fits(*s, plane);
  }
  if (fits) {
    const int32_t iw = s->image->width(), ih = s->image->rows();
    const int32_t cx =
        TruncToInt(std::sin(s->phase * 1.1363636f) * static_cast<float>(iw / 2)) + iw / 2;
    const int32_t cy =
        TruncToInt(std::sin(s->phase * 1.0869565f) * static_cast<float>(ih / 2)) + ih / 2;
    const int32_t offset = TruncToInt(static_cast<float>(host.BitmapColourCounter()) * s->shift);
    const bool secondColumn = s->tileType == 1 && s->xTiles != 1;
    const int32_t x0 = secondColumn ? tw : 0;
    const int32_t x1 = std::min(secondColumn ? 2 * tw : tw, pw);
    PaintRegion(*s, plane, x0, x1, th, cx, cy, offset, scaleTable);
    if (s->xTiles + s->yTiles > 2) TileRaster(plane, s->xTiles, s->yTiles, tw, th, s->tileType);
  }
  if (host.DeadlinePassed(s->deadline)) {
    s->image.reset();
    s->mask.reset();
    s->columnTable.clear();
    Initialize(r);
  }
  return 0;
}

int32_t Free(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Bitmap, ModuleOps{DefineControls, Draw, Allocate, Initialize, Free});

}  // namespace velmo
