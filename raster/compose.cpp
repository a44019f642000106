// Plane composition and single-plane presentation. Every pixel of every frame passes here,
// so the palettes become 32-bit pixel tables before the first row and the per-channel
// arithmetic works on whole pixels; the results equal the t2 / t3 table definitions.
#include "raster/compose.h"

#include <algorithm>
#include <cstring>

#include "engine/context.h"
#include "engine/module_record.h"

namespace velmo {
namespace {

// Blends two or three 8-bit indexed planes, or shows a single one, into a 24- or 32-bit surface.
// The context overload of ComposePlanes gathers the planes in use and asks ChooseComposeMode for
// the blend; the other overload turns the palettes into pixel tables and sends each row through
// ComposeRow and CombinePixel. PresentPlane and PresentPlaneIndices skip blending. Drawing covers
// the area common to source and output and flips rows through OutputRowFor.
constexpr int kSlotAlphaPlane = 11;

constexpr ComposeTables MakeTables() {
  ComposeTables t{};
  // Indexed by a sum of two channels, at most 510, so the result rounds down: 255 + 254 = 509
  // gives 254.
  for (int v = 0; v < 512; ++v) t.t2[v] = static_cast<uint8_t>(v >> 1);
  for (int v = 0; v < 768; ++v) t.t3[v] = static_cast<uint8_t>(v / 3);
  return t;
}
constexpr ComposeTables kTables = MakeTables();

// A missing record or an unused control counts as 0, which selects averaging.
int32_t AlphaPlaneOf(const ModuleRecord* record) {
  if (record == nullptr || !record->controls.used[kSlotAlphaPlane]) return 0;
  return record->controls.value[kSlotAlphaPlane];
}

// 0xFFRRGGBB pixels of a palette; indices 236..255 black.
void PixelTable(const PlanePalette& palette, uint32_t table[256]) {
  BuildPresentationLookup(palette, table);
}

uint32_t Channel(uint32_t pixel, int shift) {
  return (pixel >> shift) & 0xFFu;
}

uint32_t CombinePixel(ComposeMode mode, int count, uint32_t a, uint32_t b, uint32_t c) {
  uint32_t out = 0xFF000000u;
  // Shifts 0, 8 and 16 cover blue, green and red; the top byte keeps the 0xFF set above.
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t pa = Channel(a, shift), pb = Channel(b, shift), pc = Channel(c, shift);
    uint32_t v;
    // Multiply scales by 256, so 255 * 255 = 65025 gives 254. In mask mode b weighs a against c:
    // pb = 0 leaves pc * 255 >> 8, and pb = 255 leaves pa * 255 >> 8.
    if (count == 2)
      v = mode == ComposeMode::kMultiply ? (pa * pb) >> 8 : kTables.t2[pa + pb];
    else
      v = mode == ComposeMode::kMask ? (pc * (255 - pb) + pa * pb) >> 8 : kTables.t3[pa + pb + pc];
    out |= v << shift;
  }
  return out;
}

// One output row from plane rows (any count 2..3), generic path.
void ComposeRow(ComposeMode mode, int count, const uint8_t* const rows[3],
                const uint32_t (*tables)[256], int width, uint8_t* out, int outBytes) {
  for (int x = 0; x < width; ++x) {
    uint32_t a = tables[0][rows[0][x]];
    uint32_t b = tables[1][rows[1][x]];
    uint32_t c = count == 3 ? tables[2][rows[2][x]] : 0;
    uint32_t pixel = CombinePixel(mode, count, a, b, c);
    if (outBytes == 4) {
      std::memcpy(out + 4 * x, &pixel, 4);
    } else {
      // 24-bit output stores the low byte first: blue, green, red.
      out[3 * x] = static_cast<uint8_t>(pixel);
      out[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(pixel >> 16);
    }
  }
}

// Output drawing row of plane memory row m: the first memory row is shown at the bottom.
uint8_t* OutputRowFor(const gfx::Surface& out, int32_t memoryRow) {
  // With 120 output rows, memory row 0 lands on row 119; a 100-row plane ends at row 20 and leaves
  // rows 0 to 19 untouched.
  return out.Row(out.height - 1 - memoryRow);
}

}  // namespace

const ComposeTables& AverageTables() {
  return kTables;
}

// The deciding control sits on the first Plane record for two planes, but on the second for three.
ComposeMode ChooseComposeMode(const Context& ctx, int planeCount) {
  const ModuleRecord* first = ctx.lists.Head(ModuleType::Plane);
  if (planeCount == 2) return AlphaPlaneOf(first) ? ComposeMode::kMultiply : ComposeMode::kAverage;
  const ModuleRecord* second = first ? first->next : nullptr;
  if (planeCount == 3) return AlphaPlaneOf(second) ? ComposeMode::kMask : ComposeMode::kAverage;
  return ComposeMode::kAverage;
}

void ComposePlanes(const gfx::Surface* const planes[], const PlanePalette* const palettes[],
                   int count, ComposeMode mode, gfx::Surface& out) {
  if (count < 2 || count > 3 || out.Empty()) return;
  if (out.bitsPerPixel != 24 && out.bitsPerPixel != 32) return;
  if ((count == 2 && mode == ComposeMode::kMask) || (count == 3 && mode == ComposeMode::kMultiply))
    mode = ComposeMode::kAverage;
  int32_t width = out.width, height = out.height;
  uint32_t tables[3][256];
  // Every plane is checked before any row is written, so a rejected one leaves the output
  // unchanged. Palettes must be non-null.
  for (int i = 0; i < count; ++i) {
    if (planes[i] == nullptr || planes[i]->Empty() || planes[i]->bitsPerPixel != 8) return;
    width = std::min(width, planes[i]->width);
    height = std::min(height, planes[i]->height);
    PixelTable(*palettes[i], tables[i]);
  }
  for (int32_t m = 0; m < height; ++m) {
    const uint8_t* rows[3] = {};
    for (int i = 0; i < count; ++i)
      rows[i] = planes[i]->pixels + static_cast<ptrdiff_t>(m) * planes[i]->stride;
    ComposeRow(mode, count, rows, tables, width, OutputRowFor(out, m), out.BytesPerPixel());
  }
}

// Planes in use are packed in index order: if only 0 and 2 are used, they become a and b. Below
// two, nothing is drawn and 0 is returned. Otherwise the result counts planes in use, even when
// the other overload declines to draw.
int ComposePlanes(const Context& ctx, const gfx::Surface images[kPlaneCount], gfx::Surface& out) {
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
  ComposePlanes(planes, palettes, count, ChooseComposeMode(ctx, count), out);
  return count;
}

// The lookup must hold pixels laid out as 0xFFRRGGBB, one for each possible index.
void PresentPlane(const gfx::Surface& plane, const uint32_t lookup[256], gfx::Surface& out) {
  if (plane.Empty() || out.Empty() || plane.bitsPerPixel != 8) return;
  if (out.bitsPerPixel != 24 && out.bitsPerPixel != 32) return;
  int32_t width = std::min(plane.width, out.width), height = std::min(plane.height, out.height);
  for (int32_t m = 0; m < height; ++m) {
    const uint8_t* src = plane.pixels + static_cast<ptrdiff_t>(m) * plane.stride;
    uint8_t* dst = OutputRowFor(out, m);
    if (out.bitsPerPixel == 32) {
      for (int32_t x = 0; x < width; ++x) std::memcpy(dst + 4 * x, &lookup[src[x]], 4);
    } else {
      for (int32_t x = 0; x < width; ++x) {
        uint32_t pixel = lookup[src[x]];
        dst[3 * x] = static_cast<uint8_t>(pixel);
        dst[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
        dst[3 * x + 2] = static_cast<uint8_t>(pixel >> 16);
      }
    }
  }
}

// Indices are copied unconverted, so colours depend on the palette later applied to the output.
void PresentPlaneIndices(const gfx::Surface& plane, gfx::Surface& out) {
  if (plane.Empty() || out.Empty() || plane.bitsPerPixel != 8 || out.bitsPerPixel != 8) return;
  int32_t width = std::min(plane.width, out.width), height = std::min(plane.height, out.height);
  for (int32_t m = 0; m < height; ++m)
    std::memcpy(OutputRowFor(out, m), plane.pixels + static_cast<ptrdiff_t>(m) * plane.stride,
                static_cast<size_t>(width));
}

}  // namespace velmo
