// The composition's kept pair tables: a cached composition gives the bytes of a fresh one
// frame after frame, and follows every change of a palette, the mode and the number of
// planes, on each set of kernels this processor runs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/compose.h"
#include "engine/compose_paths.h"

namespace velmo {
namespace {

// Three planes of random indices with random palettes. The fixed seed gives every new Scene the
// same content, so each kernel path starts from identical input.
struct Scene {
  std::vector<gfx::Bitmap> planes;
  PlanePalette palettes[3];
  uint32_t seed = 11;

  // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same everywhere. Bits 16
  // to 23 are used because the low bits of such a generator repeat quickly.
  uint8_t Next() { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); }

  Scene() {
    for (int i = 0; i < 3; ++i) {
      planes.emplace_back(37, 23, 8);
      gfx::Surface s = planes.back().surface();
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) s.Row(y)[x] = Next() % kPaletteEntries;
      // A braced list is evaluated left to right, so the three draws reach the same channels with
      // any compiler.
      for (PaletteEntry& e : palettes[i].entry) e = {Next(), Next(), Next(), 1};
    }
  }

  // Always hands over three planes and lets count say how many take part. A null cache gives the
  // fresh result that cached ones are measured against.
  std::vector<uint8_t> Compose(ComposePath path, int count, ComposeMode mode, ComposeCache* cache) {
    gfx::Bitmap out(37, 23, 32);
    const gfx::Surface* ps[3] = {&planes[0].surface(), &planes[1].surface(), &planes[2].surface()};
    const PlanePalette* pals[3] = {&palettes[0], &palettes[1], &palettes[2]};
    ComposePlanesVia(path, ps, pals, count, mode, out.surface(), cache);
    const gfx::Surface& s = out.surface();
    // Copies the whole pixel memory, row padding included, because out is destroyed on return.
    return std::vector<uint8_t>(s.pixels, s.pixels + static_cast<size_t>(s.stride) * s.height);
  }
};

struct Step {
  int count;
  ComposeMode mode;
  int changePlane;  // -1: palettes as they are; else one colour of this plane's palette changes
};

// Repeats, palette edits, mode switches and count switches follow one another. The last step
// returns to the two-plane average after palettes 0 and 1 have both changed, so tables left from
// the opening steps would give wrong bytes.
const Step kSteps[] = {
    {2, ComposeMode::kAverage, -1},  {2, ComposeMode::kAverage, -1}, {2, ComposeMode::kAverage, 1},
    {2, ComposeMode::kMultiply, -1}, {2, ComposeMode::kMultiply, 0}, {3, ComposeMode::kAverage, -1},
    {3, ComposeMode::kAverage, 2},   {3, ComposeMode::kAverage, -1}, {3, ComposeMode::kMask, -1},
    {3, ComposeMode::kMask, 1},      {3, ComposeMode::kMask, -1},    {2, ComposeMode::kAverage, -1},
};

TEST(ComposeCacheTest, CachedTablesGiveTheBytesOfFreshOnesThroughEveryChange) {
  for (ComposePath path : {ComposePath::kPortable, ComposePath::kAvx2, ComposePath::kAvx512}) {
    if (!ComposePathAvailable(path)) continue;
    // Scene and cache start anew for each path, so no tables carry over from another set of
    // kernels.
    Scene scene;
    ComposeCache cache;
    int n = 0;
    for (const Step& step : kSteps) {
      if (step.changePlane >= 0) {
        PaletteEntry& e = scene.palettes[step.changePlane][scene.Next() % kPaletteEntries];
        // Adding 77 modulo 256 always alters the value, for instance 200 becomes 21, so a change
        // step never leaves the palette as it was.
        e.red = static_cast<uint8_t>(e.red + 77);
      }
      const std::vector<uint8_t> fresh = scene.Compose(path, step.count, step.mode, nullptr);
      const std::vector<uint8_t> cached = scene.Compose(path, step.count, step.mode, &cache);
      EXPECT_EQ(cached, fresh) << "path " << static_cast<int>(path) << ", step " << n;
      ++n;
    }
  }
}

TEST(ComposeCacheTest, TablesAreKeptWhileNothingChangesAndRemadeWhenAPaletteDoes) {
  Scene scene;
  ComposeCache cache;
  scene.Compose(ComposePath::kBest, 3, ComposeMode::kMask, &cache);
  // Only the address is remembered, to tell kept tables from newly allocated ones.
  const void* kept = cache.tables.get();
  ASSERT_NE(kept, nullptr);
  scene.Compose(ComposePath::kBest, 3, ComposeMode::kMask, &cache);
  EXPECT_EQ(cache.tables.get(), kept);
  scene.palettes[2][5].blue ^= 0x40;
  const std::vector<uint8_t> cached =
      scene.Compose(ComposePath::kBest, 3, ComposeMode::kMask, &cache);
  // Compares bytes instead of addresses, since remade tables may well occupy the same memory.
  EXPECT_EQ(cached, scene.Compose(ComposePath::kBest, 3, ComposeMode::kMask, nullptr));
}

}  // namespace
}  // namespace velmo
