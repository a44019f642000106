// The Tile module: every frame it shrinks the whole plane into the first tile and replicates that
// tile over the grid, odd columns and rows mirrored. The shrunk picture holds the previous frame's
// grid, so the tiles recurse, ever smaller, while the other modules keep drawing.
#include <algorithm>
#include <cstdint>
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
#include "raster/raster_helpers.h"

namespace velmo {
namespace {

constexpr int kSlotXTiles = 27;
constexpr int kSlotYTiles = 28;

struct TileState {
  int32_t xTiles = 2;
  int32_t yTiles = 2;
  int32_t deadline = 0;  // tick count, compared as unsigned
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

int32_t DefineControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      DurationControl(8, 30),
      StrengthControl(9),
      XTilesControl(kSlotXTiles, 27, 2),
      YTilesControl(kSlotYTiles, 28, 2),
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t Allocate(ModuleRecord* r) {
  MakeState<TileState>(r);
  return 0;
}

int32_t Initialize(ModuleRecord* r) {
  TileState* s = r->State<TileState>();
  if (!s) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  s->deadline = static_cast<int32_t>(host.DeadlineAfter(Value(r, kSlotDuration)));
  s->xTiles = Value(r, kSlotXTiles);
  s->yTiles = Value(r, kSlotYTiles);
  return 0;
}

// Source pixel of destination pixel k when `from` pixels are shrunk into `to`: the nearest-pixel
// rule of the drawing layer's stretch copy, floor((2k + 1) * from / (2 * to)).
int32_t Nearest(int32_t k, int32_t from, int32_t to) {
  return static_cast<int32_t>((2 * int64_t{k} + 1) * from / (2 * int64_t{to}));
}

// How a row shrinks from w into tw columns: the source column of every destination column, and
// for the wider path, blocks of 16 destination columns whose sources lie within 32 bytes from the
// block's first source (every block when the row shrinks to half or more), each with the two byte
// shuffles that pick the 16 pixels out of those 32.
struct ShrinkPlan {
  std::vector<int32_t> columns;
  int32_t shuffledBlocks = 0;  // blocks 0 .. shuffledBlocks - 1 take the shuffles
  std::vector<uint8_t> masks;  // 32 per block: 16 picking from the first half, 16 from the second
};

constexpr int32_t kBlock = 16;
constexpr uint8_t kNoByte = 0x80;  // a shuffle index that gives zero

ShrinkPlan MakeShrinkPlan(int32_t w, int32_t tw) {
  ShrinkPlan plan;
  plan.columns.resize(static_cast<size_t>(tw));
  for (int32_t x = 0; x < tw; ++x) plan.columns[x] = Nearest(x, w, tw);
  const int32_t blocks = tw / kBlock;
  plan.masks.resize(static_cast<size_t>(blocks) * 2 * kBlock);
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t base = plan.columns[b * kBlock];
    // The block reads 32 bytes from base: they must be there and hold every source.
    if (base + 2 * kBlock > w || plan.columns[b * kBlock + kBlock - 1] - base >= 2 * kBlock) break;
    uint8_t* mask = plan.masks.data() + static_cast<size_t>(b) * 2 * kBlock;
    for (int32_t j = 0; j < kBlock; ++j) {
      const int32_t offset = plan.columns[b * kBlock + j] - base;
      mask[j] = offset < kBlock ? static_cast<uint8_t>(offset) : kNoByte;
      mask[kBlock + j] = offset >= kBlock ? static_cast<uint8_t>(offset - kBlock) : kNoByte;
    }
    plan.shuffledBlocks = b + 1;
  }
  return plan;
}

#if VELMO_HAVE_AVX2_PATHS
// The shuffled blocks of one row; returns the first column left to do. Within one row (the first
// row may be its own source) a block reads only at or beyond its own columns and reads before it
// writes, and later blocks read beyond every column written before them.
VELMO_TARGET_AVX2 int32_t ShrinkBlocksAvx2(uint8_t* dst, const uint8_t* src,
                                           const ShrinkPlan& plan) {
  for (int32_t b = 0; b < plan.shuffledBlocks; ++b) {
    const uint8_t* from = src + plan.columns[b * kBlock];
    const uint8_t* mask = plan.masks.data() + static_cast<size_t>(b) * 2 * kBlock;
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + kBlock));
    const __m128i pick = _mm_or_si128(
        _mm_shuffle_epi8(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask))),
        _mm_shuffle_epi8(second, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + kBlock))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b * kBlock), pick);
  }
  return plan.shuffledBlocks * kBlock;
}
#endif

// The whole plane into its top-left tw x th pixels, in place. A shrink takes every pixel from at
// or beyond its own row and column, so working from the first row and column forward never reads
// a pixel this pass has written.
void ShrinkIntoFirstTile(gfx::Surface& plane, int32_t tw, int32_t th) {
  const int32_t w = plane.width, h = plane.height;
  if (tw == w && th == h) return;  // each pixel onto itself
  const ShrinkPlan plan = MakeShrinkPlan(w, tw);
  const int32_t* columns = plan.columns.data();
  const bool shuffles = CpuHasAvx2() && plan.shuffledBlocks > 0;
  for (int32_t y = 0; y < th; ++y) {
    const uint8_t* src = plane.Row(Nearest(y, h, th));
    uint8_t* dst = plane.Row(y);
    int32_t x = 0;
#if VELMO_HAVE_AVX2_PATHS
    if (shuffles) x = ShrinkBlocksAvx2(dst, src, plan);
#endif
    for (; x < tw; ++x) dst[x] = src[columns[x]];
  }
}

int32_t Draw(ModuleRecord* r) {
  TileState* s = r->State<TileState>();
  if (!s) return 0;
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  // An animated count is doubled; a fixed or random one keeps the value Initialize took.
  if (host.ControlIsAnimated(c.source[kSlotXTiles])) {
    UpdateAnimatedSlot(r, kSlotXTiles);
    s->xTiles = 2 * Value(r, kSlotXTiles);
  }
  if (host.ControlIsAnimated(c.source[kSlotYTiles])) {
    UpdateAnimatedSlot(r, kSlotYTiles);
    s->yTiles = 2 * Value(r, kSlotYTiles);
  }
  gfx::Surface& plane = host.PlaneSurface(r->plane);
  if (!plane.Empty() && plane.bitsPerPixel == 8) {
    const int32_t w = plane.width, h = plane.height;
    const int32_t tw = std::min(s->xTiles < 2 ? w : w / s->xTiles + 1, w);
    const int32_t th = std::min(s->yTiles < 2 ? h : h / s->yTiles + 1, h);
    ShrinkIntoFirstTile(plane, tw, th);
    if (s->xTiles + s->yTiles > 2) TileRaster(plane, s->xTiles, s->yTiles, tw, th, 0);
  }
  if (host.DeadlinePassed(static_cast<uint32_t>(s->deadline))) Initialize(r);
  return 0;
}

// Releases the single private block, as the Audio module's Free does.
int32_t Free(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Tile, ModuleOps{DefineControls, Draw, Allocate, Initialize, Free});

}  // namespace velmo
