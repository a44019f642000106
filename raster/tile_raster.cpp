// Copies within one raster: the nearest-pixel stretch that MirrorFour uses, and the tile
// replication of TileRaster. Rectangles are in picture coordinates (row 0 at the top), as the
// platform's stretch copy takes them; a negative extent mirrors the copy and the rectangle then
// covers the pixels from x + w up to x - 1 (rows likewise). TileRaster's mirrored tiles cover
// exactly their own tile.
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/tile_rules.h"
#include "platform/cpu_features.h"
#include "raster/raster_helpers.h"

namespace velmo {

namespace {

struct Rect {
  int32_t x, y, w, h;  // w, h may be negative (mirrored)
};

// A picture row of a surface view of the DIB.
uint8_t* PictureRow(Dib& dib, int32_t y) {
  return dib.Row(dib.topDown() ? y : dib.rows() - 1 - y);
}

// Nearest-pixel stretch of src rectangle s onto dst rectangle d of the same DIB. The source
// rectangle is read from a snapshot, so overlapping rectangles copy as if from the original.
void StretchWithin(Dib& dib, Rect s, Rect d) {
  int32_t bpp = dib.bitCount() / 8;
  if (bpp < 1 || s.w <= 0 || s.h <= 0 || d.w == 0 || d.h == 0) return;
  int32_t dw = d.w < 0 ? -d.w : d.w;
  int32_t dh = d.h < 0 ? -d.h : d.h;
  int32_t left = d.w < 0 ? d.x - dw : d.x;
  int32_t top = d.h < 0 ? d.y - dh : d.y;
  // Source column of each destination column (mirrored when the width is negative).
  std::vector<int32_t> column(static_cast<size_t>(dw));
  for (int32_t i = 0; i < dw; ++i) {
    int64_t k = (static_cast<int64_t>(2 * i + 1) * s.w) / (2 * dw);
    int32_t sx = s.x + static_cast<int32_t>(d.w < 0 ? s.w - 1 - k : k);
    column[i] = sx < 0 ? 0 : (sx >= dib.width() ? dib.width() - 1 : sx);
  }
  std::vector<uint8_t> snapshot(static_cast<size_t>(s.h) * dib.width() * bpp);
  for (int32_t r = 0; r < s.h; ++r) {
    int32_t sy = s.y + r;
    sy = sy < 0 ? 0 : (sy >= dib.rows() ? dib.rows() - 1 : sy);
    std::memcpy(&snapshot[static_cast<size_t>(r) * dib.width() * bpp], PictureRow(dib, sy),
                static_cast<size_t>(dib.width()) * bpp);
  }
  for (int32_t j = 0; j < dh; ++j) {
    int32_t y = top + j;
    if (y < 0 || y >= dib.rows()) continue;
    int64_t k = (static_cast<int64_t>(2 * j + 1) * s.h) / (2 * dh);
    int32_t sr = static_cast<int32_t>(d.h < 0 ? s.h - 1 - k : k);
    const uint8_t* src = &snapshot[static_cast<size_t>(sr) * dib.width() * bpp];
    uint8_t* out = PictureRow(dib, y);
    for (int32_t i = 0; i < dw; ++i) {
      int32_t x = left + i;
      if (x < 0 || x >= dib.width()) continue;
      std::memcpy(out + static_cast<size_t>(x) * bpp, src + static_cast<size_t>(column[i]) * bpp,
                  bpp);
    }
  }
}

#if VELMO_HAVE_AVX2_PATHS
// out[x] = src[last - x] for x = 0 .. n - 1, 32 bytes at a time (a byte reversal within each
// 16-byte lane, then the lanes swapped); returns how many bytes it did.
VELMO_TARGET_AVX2 int32_t MirrorBytesAvx2(uint8_t* out, const uint8_t* src, int32_t last,
                                          int32_t n) {
  const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + last - x - 31));
    const __m256i flipped = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), flipped);
  }
  return x;
}

// The same, 64 bytes at a time through one byte permute (src and out never overlap).
VELMO_TARGET_AVX512 int32_t MirrorBytesAvx512(uint8_t* out, const uint8_t* src, int32_t last,
                                              int32_t n) {
  alignas(64) uint8_t order[64];
  for (int i = 0; i < 64; ++i) order[i] = static_cast<uint8_t>(63 - i);
  const __m512i reverse = _mm512_load_si512(order);
  auto step = [&](int32_t x) VELMO_TARGET_AVX512 {
    _mm512_storeu_si512(out + x,
                        _mm512_permutexvar_epi8(reverse, _mm512_loadu_si512(src + last - x - 63)));
  };
  if (n < 64) return 0;
  // One unaligned step, then stores on whole cache lines (the bytes between written twice).
  step(0);
  int32_t x = 64 - static_cast<int32_t>(reinterpret_cast<uintptr_t>(out) & 63);
  for (; x + 64 <= n; x += 64) step(x);
  return x;
}

int32_t MirrorBytesWide(uint8_t* out, const uint8_t* src, int32_t last, int32_t n) {
  if (CpuHasAvx512Vbmi()) {
    const int32_t done = MirrorBytesAvx512(out, src, last, n);
    return done + MirrorBytesAvx2(out + done, src, last - done, n - done);
  }
  return CpuHasAvx2() ? MirrorBytesAvx2(out, src, last, n) : 0;
}
#endif

// Copies the source tile (sx, 0, tw, th) onto the tile at (x0, y0), mirrored as asked. Source
// and destination tiles never overlap (the source tile itself is skipped or copied onto
// itself unmirrored), so rows are copied directly. Rows are picture rows (0 at the top).
void CopyTile(gfx::Surface& raster, int32_t sx, int32_t x0, int32_t y0, int32_t tw, int32_t th,
              bool mx, bool my) {
  int32_t bpp = raster.BytesPerPixel();
  if (sx == x0 && y0 == 0 && !mx && !my) return;
  int32_t xs = x0 < 0 ? 0 : x0;
  int32_t xe = x0 + tw > raster.width ? raster.width : x0 + tw;
  if (xs >= xe) return;
  for (int32_t k = 0; k < th; ++k) {
    int32_t y = y0 + k;
    if (y < 0 || y >= raster.height) continue;
    int32_t srow = my ? th - 1 - k : k;
    if (srow >= raster.height) continue;
    const uint8_t* src = raster.Row(srow) + static_cast<size_t>(sx) * bpp;
    uint8_t* out = raster.Row(y);
    if (!mx) {
      std::memcpy(out + static_cast<size_t>(xs) * bpp, src + static_cast<size_t>(xs - x0) * bpp,
                  static_cast<size_t>(xe - xs) * bpp);
      continue;
    }
    if (bpp == 1) {
      // 64, 32 or eight pixels at a time: the mirrored source bytes, reversed in a register.
      int32_t x = xs;
#if VELMO_HAVE_AVX2_PATHS
      x += MirrorBytesWide(out + xs, src, tw - 1 - (xs - x0), xe - xs);
#endif
      for (; x + 8 <= xe; x += 8) {
        uint64_t word;
        std::memcpy(&word, src + (tw - 8 - (x - x0)), 8);
        word = __builtin_bswap64(word);
        std::memcpy(out + x, &word, 8);
      }
      for (; x < xe; ++x) out[x] = src[tw - 1 - (x - x0)];
    } else {
      for (int32_t x = xs; x < xe; ++x)
        std::memcpy(out + static_cast<size_t>(x) * bpp,
                    src + static_cast<size_t>(tw - 1 - (x - x0)) * bpp, bpp);
    }
  }
}

}  // namespace

void StretchGreyInto(Dib& grey, int32_t x, int32_t y, int32_t w, int32_t h, const Dib& image) {
  if (grey.bitCount() != 8 || w <= 0 || h <= 0) return;
  int32_t iw = image.width();
  int32_t ih = image.rows();
  std::vector<uint8_t> sourceRow(static_cast<size_t>(iw));
  DibColourReader reader(image);
  int32_t lastRow = -1;
  for (int32_t j = 0; j < h; ++j) {
    int32_t dy = y + j;
    if (dy < 0 || dy >= grey.rows()) continue;
    int32_t sy = static_cast<int32_t>((static_cast<int64_t>(2 * j + 1) * ih) / (2 * h));
    int32_t storage = image.topDown() ? sy : ih - 1 - sy;
    if (storage != lastRow) {
      for (int32_t i = 0; i < iw; ++i) {
        RgbQuad c = reader.At(i, storage);
        sourceRow[i] = static_cast<uint8_t>((c.red + c.green + c.blue + 1) / 3);
      }
      lastRow = storage;
    }
    uint8_t* out = PictureRow(grey, dy);
    for (int32_t i = 0; i < w; ++i) {
      int32_t dx = x + i;
      if (dx < 0 || dx >= grey.width()) continue;
      int32_t sx = static_cast<int32_t>((static_cast<int64_t>(2 * i + 1) * iw) / (2 * w));
      out[dx] = sourceRow[sx];
    }
  }
}

Dib* MirrorFour(Dib* bitmap) {
  if (bitmap == nullptr || bitmap->bitCount() < 8) return bitmap;
  int32_t w = bitmap->width();
  int32_t h = bitmap->rows();
  StretchWithin(*bitmap, {0, 0, w, h}, {0, 0, w / 2 + 2, h / 2 + 2});
  StretchWithin(*bitmap, {0, 0, w / 2, h / 2}, {w, 0, -(w / 2), h / 2 + 2});
  StretchWithin(*bitmap, {0, 0, w, h / 2}, {0, h, w, -(h / 2)});
  return bitmap;
}

void TileRaster(gfx::Surface& raster, int32_t nx, int32_t ny, int32_t tw, int32_t th,
                int32_t type) {
  if (raster.Empty() || raster.bitsPerPixel < 8 || nx <= 0 || ny <= 0 || tw <= 0 || th <= 0) return;
  bool skip = type == 1;
  if (type == 1 && nx <= 1) type = 2;
  int32_t sx = (type == 1 && nx > 1) ? tw : 0;
  // The source tile must lie inside the raster; a tile larger than the raster copies nothing.
  if (sx + tw > raster.width || th > raster.height) return;
  for (int32_t j = 0; j < ny; ++j) {
    for (int32_t i = 0; i < nx; ++i) {
      if (!TileIsDrawn(i, j, type)) continue;
      if (skip) {
        skip = false;
        continue;
      }
      bool mx = (i & 1) && TileIsMirrored(1, type);
      bool my = (j & 1) && TileIsMirrored(0, type);
      int64_t x0 = static_cast<int64_t>(i) * tw;
      int64_t y0 = static_cast<int64_t>(j) * th;
      if (x0 >= raster.width || y0 >= raster.height) continue;
      CopyTile(raster, sx, static_cast<int32_t>(x0), static_cast<int32_t>(y0), tw, th, mx, my);
    }
  }
}

void TileRaster(Dib& raster, int32_t nx, int32_t ny, int32_t tw, int32_t th, int32_t type) {
  gfx::Surface view = raster.surface();
  TileRaster(view, nx, ny, tw, th, type);
}

}  // namespace velmo
