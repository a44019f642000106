// Nearest-pixel stretch copies and colour-table conversions between 8-, 24- and 32-bit
// surfaces. The source index of each destination column is computed once per copy (and of
// each row once per row) in 128-bit arithmetic, so rectangles of any int32 extent are exact;
// only the part inside the clip is ever visited.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/draw_context.h"

namespace velmo::gfx {
namespace {

using Wide = __int128;

// "No source pixel": the destination pixel is left alone.
constexpr int64_t kNone = INT64_MIN;

// Source pixel for destination offset k: floor((2k + 1) |s| / (2 |d|)) from the source
// corner along the sign of s; kNone when it falls outside [0, limit).

int64_t SourceIndex(int64_t k, int64_t sourceCorner, int64_t sourceExtent, int64_t destExtent,
                    int64_t limit) {
  const Wide as = sourceExtent < 0 ? -Wide{sourceExtent} : Wide{sourceExtent};
  const Wide ad = destExtent < 0 ? -Wide{destExtent} : Wide{destExtent};
  const Wide j = (Wide{2} * k + 1) * as / (2 * ad);
  const Wide s = sourceExtent < 0 ? Wide{sourceCorner} - 1 - j : Wide{sourceCorner} + j;
  if (s < 0 || s >= limit) return kNone;
  return static_cast<int64_t>(s);
}

// Destination offset k of surface coordinate c, along the extent's sign.
int64_t DestOffset(int64_t c, int64_t corner, int64_t extent) {
  return extent < 0 ? corner - 1 - c : c - corner;
}

uint32_t ReadColor(const uint8_t* p) {
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

void WriteColor(uint8_t* p, int32_t bytes, uint32_t c) {
  p[0] = static_cast<uint8_t>(BlueOf(c));
  p[1] = static_cast<uint8_t>(GreenOf(c));
  p[2] = static_cast<uint8_t>(RedOf(c));
  if (bytes == 4) p[3] = 0;
}

bool Overlaps(const Surface& a, const Surface& b) {
  const uint8_t* a0 = a.pixels;
  const uint8_t* a1 = a.pixels + static_cast<size_t>(a.stride) * a.height;
  const uint8_t* b0 = b.pixels;
  const uint8_t* b1 = b.pixels + static_cast<size_t>(b.stride) * b.height;
  return a0 < b1 && b0 < a1;
}

// Per-source-colour lookup used by every pixel of a copy: 8-bit sources map through a
// 256-entry table; direct-colour sources into 8 bits remember the last colour converted.
struct ColorMapper {
  int32_t sourceBytes;
  int32_t targetBytes;
  uint8_t indexMap[256];       // 8 -> 8 bits
  uint32_t colorOfIndex[256];  // 8 -> 24/32 bits
  ColorTable targetTable;
  uint32_t lastColor = 0xFFFFFFFFu;
  uint8_t lastIndex = 0;

  ColorMapper(int32_t sb, int32_t tb, ColorTable sourceTable, ColorTable target, bool convert8)
      : sourceBytes(sb), targetBytes(tb), targetTable(target) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = i < static_cast<int>(sourceTable.size()) ? sourceTable[i] & 0xFFFFFFu : 0;
      colorOfIndex[i] = c;
      indexMap[i] = convert8 ? NearestColorIndex(targetTable, c) : static_cast<uint8_t>(i);
    }
  }

  void Copy(const uint8_t* s, uint8_t* d) {
    if (sourceBytes == 1) {
      if (targetBytes == 1) {
        *d = indexMap[*s];
      } else {
        WriteColor(d, targetBytes, colorOfIndex[*s]);
      }
      return;
    }
    const uint32_t c = ReadColor(s);
    if (targetBytes == 1) {
      if (c != lastColor) {
        lastColor = c;
        lastIndex = NearestColorIndex(targetTable, c);
      }
      *d = lastIndex;
    } else {
      WriteColor(d, targetBytes, c);
    }
  }
};

bool Supported(const Surface& s) {
  return !s.Empty() && (s.bitsPerPixel == 8 || s.bitsPerPixel == 24 || s.bitsPerPixel == 32);
}

}  // namespace

uint8_t NearestColorIndex(ColorTable table, Color c) {
  const int32_t r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
  int64_t best = INT64_MAX;
  uint8_t bestIndex = 0;
  const size_t n = std::min<size_t>(table.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    const int32_t dr = r - static_cast<int32_t>(RedOf(table[i]));
    const int32_t dg = g - static_cast<int32_t>(GreenOf(table[i]));
    const int32_t db = b - static_cast<int32_t>(BlueOf(table[i]));
    const int64_t d = int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
    if (d < best) {
      best = d;
      bestIndex = static_cast<uint8_t>(i);
    }
  }
  return bestIndex;
}

void DrawContext::StretchCopy(const StretchRect& to, const Surface& source, const StretchRect& from,
                              ColorTable sourceTable, ColorTable targetTable) {
  if (!HasSurface() || !Supported(source) || to.width == 0 || to.height == 0 || from.width == 0 ||
      from.height == 0)
    return;
  // Destination rectangle [x + min(w, 0), x + max(w, 0)) cut to the clip.
  const int64_t dl = int64_t{to.x} + std::min(to.width, 0);
  const int64_t dt = int64_t{to.y} + std::min(to.height, 0);
  const Rect dest{
      static_cast<int32_t>(std::max<int64_t>(dl, clip_.left)),
      static_cast<int32_t>(std::max<int64_t>(dt, clip_.top)),
      static_cast<int32_t>(std::min<int64_t>(dl + std::abs(int64_t{to.width}), clip_.right)),
      static_cast<int32_t>(std::min<int64_t>(dt + std::abs(int64_t{to.height}), clip_.bottom))};
  if (dest.Empty()) return;

  // A copy within one surface reads from a snapshot of the source.
  Bitmap snapshot;
  const Surface* src = &source;
  if (Overlaps(source, target_)) {
    snapshot = Bitmap(source.width, source.height, source.bitsPerPixel, source.topDown);
    const size_t rowBytes = static_cast<size_t>(source.width) * source.BytesPerPixel();
    for (int32_t y = 0; y < source.height; ++y)
      std::memcpy(snapshot.surface().Row(y), source.Row(y), rowBytes);
    src = &snapshot.surface();
  }

  std::vector<int64_t> columns(static_cast<size_t>(dest.right - dest.left));
  for (int32_t x = dest.left; x < dest.right; ++x)
    columns[x - dest.left] =
        SourceIndex(DestOffset(x, to.x, to.width), from.x, from.width, to.width, src->width);

  const int32_t sb = src->BytesPerPixel();
  const int32_t tb = target_.BytesPerPixel();
  ColorMapper mapper(sb, tb, sourceTable, targetTable, false);
  for (int32_t y = dest.top; y < dest.bottom; ++y) {
    const int64_t sy =
        SourceIndex(DestOffset(y, to.y, to.height), from.y, from.height, to.height, src->height);
    if (sy == kNone) continue;
    const uint8_t* srow = src->Row(static_cast<int32_t>(sy));
    uint8_t* drow = target_.Row(y);
    const uint8_t* ex =
        excluded_.empty() ? nullptr : excluded_.data() + static_cast<size_t>(y) * target_.width;
    if (ex == nullptr && sb == 1 && tb == 1) {  // plane to plane
      for (int32_t x = dest.left; x < dest.right; ++x) {
        const int64_t sx = columns[x - dest.left];
        if (sx != kNone) drow[x] = srow[sx];
      }
      continue;
    }
    if (ex == nullptr && sb == 1 && tb == 4) {  // plane to a true-colour output
      for (int32_t x = dest.left; x < dest.right; ++x) {
        const int64_t sx = columns[x - dest.left];
        if (sx != kNone)
          std::memcpy(drow + static_cast<size_t>(x) * 4, &mapper.colorOfIndex[srow[sx]], 4);
      }
      continue;
    }
    for (int32_t x = dest.left; x < dest.right; ++x) {
      const int64_t sx = columns[x - dest.left];
      if (sx == kNone || (ex != nullptr && ex[x])) continue;
      mapper.Copy(srow + sx * sb, drow + static_cast<size_t>(x) * tb);
    }
  }
}

void ConvertCopy(const Surface& target, ColorTable targetTable, const Surface& source,
                 ColorTable sourceTable) {
  if (!Supported(target) || !Supported(source)) return;
  const int32_t w = std::min(target.width, source.width);
  const int32_t h = std::min(target.height, source.height);
  const int32_t sb = source.BytesPerPixel();
  const int32_t tb = target.BytesPerPixel();
  ColorMapper mapper(sb, tb, sourceTable, targetTable, sb == 1 && tb == 1);
  std::vector<uint8_t> row(static_cast<size_t>(w) * sb);
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(row.data(), source.Row(y), row.size());  // source and target may alias
    uint8_t* d = target.Row(y);
    for (int32_t x = 0; x < w; ++x)
      mapper.Copy(row.data() + static_cast<size_t>(x) * sb, d + static_cast<size_t>(x) * tb);
  }
}

}  // namespace velmo::gfx
