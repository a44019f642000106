// Warp maps: grids that keep the image, zoom and drift, scatter, mirrored maps, and the guarantee
// that every entry names a pixel of the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "displays/context.h"
#include "raster/warp_file.h"
#include "raster/warp_map.h"
#include "support/test_env.h"

namespace velmo {
namespace {

bool IsIdentity(const WarpMap& map) {
  for (size_t i = 0; i < map.entries.size(); ++i)
    if (map.entries[i] != i) return false;
  return true;
}

bool AllInside(const WarpMap& map) {
  const uint32_t n = static_cast<uint32_t>(map.entries.size());
  return std::all_of(map.entries.begin(), map.entries.end(), [n](uint32_t e) { return e < n; });
}

// A grid whose interior points are pushed towards the lower right.
WarpGrid BentGrid() {
  WarpGrid grid = RegularWarpGrid(4, 4);
  for (int i = 1; i < 4; ++i)
    for (int j = 1; j < 4; ++j) grid.At(i, j) = {grid.At(i, j).x + 0.04f, grid.At(i, j).y + 0.03f};
  return grid;
}

TEST(WarpMapTest, CornerGridFileGivesTheIdentity) {
  test::TempDir dir;
  // The 2 x 2 points at the four corners, as the file stores them.
  test::WriteFile(dir / "corners.wrp", std::string("\x02\x00\x02\x00"
                                                   "\x00\x00\x00\x00"
                                                   "\x00\x00\xe8\xfd"
                                                   "\xe8\xfd\x00\x00"
                                                   "\xe8\xfd\xe8\xfd",
                                                   20));
  for (auto [w, h] : {std::pair{1280, 960}, std::pair{64, 48}, std::pair{801, 3}}) {
    WarpMap map = LoadWarpMap((dir / "corners.wrp").string().c_str(), w, h, false, 1, 1, 0);
    ASSERT_EQ(map.entries.size(), static_cast<size_t>(w) * h);
    EXPECT_TRUE(IsIdentity(map)) << w << "x" << h;
    WarpMap mirrored = LoadWarpMap((dir / "corners.wrp").string().c_str(), w, h, true, 3, 2, 4);
    EXPECT_TRUE(AllInside(mirrored));
  }
}

TEST(WarpMapTest, GridsWithoutCellsAndMissingFilesGiveTheIdentity) {
  test::TempDir dir;
  test::WriteFile(dir / "none.wrp", std::string("\x00\x00\x05\x00", 4));
  test::WriteFile(dir / "column.wrp", std::string("\x01\x00\x01\x00\x10\x00\x10\x00", 8));
  Context ctx;
  WarpMapSettings settings;
  for (const char* name : {"none.wrp", "column.wrp", "missing.wrp", "*.xyz"}) {
    std::string path = (dir / name).string();
    WarpMap map = MakeWarpMap(ctx, path.c_str(), settings, 40, 30, false);
    EXPECT_TRUE(IsIdentity(map)) << name;
  }
  EXPECT_TRUE(LoadWarpMap((dir / "missing.wrp").string().c_str(), 40, 30, false, 1, 1, 0).Empty());
}

TEST(WarpMapTest, BentGridsStayInsideAndMirrorLeftRight) {
  const int w = 160, h = 120;
  WarpGrid grid = BentGrid();
  WarpMap map = BuildWarpMap(grid, w, h);
  EXPECT_TRUE(AllInside(map));
  EXPECT_FALSE(IsIdentity(map));
  // Inside the bent area a pixel takes one from above and to the left of it.
  uint32_t e = map.At(80, 60);
  EXPECT_LT(static_cast<int>(e % w), 80);
  EXPECT_LT(static_cast<int>(e / w), 60);

  WarpGrid mirrored = BentGrid();
  MirrorWarpGrid(mirrored);
  WarpMap map2 = BuildWarpMap(mirrored, w, h);
  EXPECT_TRUE(AllInside(map2));
  // The mirrored map is the left-right mirror of the first, up to rounding and the cells'
  // diagonals, which do not mirror (the displacement is 6.4 pixels, twice that unmirrored).
  int far = 0;
  for (int y = 5; y < h - 5; y += 7)
    for (int x = 5; x < w - 5; x += 7) {
      uint32_t a = map.At(x, y), b = map2.At(w - 1 - x, y);
      int ax = static_cast<int>(a % w), bx = static_cast<int>(b % w);
      if (std::abs((w - 1 - ax) - bx) > 4 || std::abs(static_cast<int>(a / w - b / w)) > 4) ++far;
    }
  EXPECT_EQ(far, 0);
}

TEST(WarpMapTest, WildGridsStayInside) {
  WarpGrid grid = RegularWarpGrid(3, 3);
  grid.At(1, 1) = {-2.0f, 5.0f};
  grid.At(2, 2) = {1.0f, -3.0f};
  grid.At(3, 0) = {1.008f, 0.0f};  // slightly beyond the edge, as files have
  WarpMap map = BuildWarpMap(grid, 64, 48);
  EXPECT_TRUE(AllInside(map));
}

TEST(WarpMapTest, ExpandAndMoveSampleAShiftedWindow) {
  struct {
    int ex, ey, mx, my;
    int x, y;
    int sx, sy;  // expected source pixel, -1: keeps its own
  } cases[] = {
      {0, 0, 1, 0, 5, 7, 4, 7},    {0, 0, 1, 0, 0, 7, -1, -1},    // drift right
      {0, 0, 0, -2, 5, 7, 5, 9},   {0, 0, 0, -2, 5, 29, -1, -1},  // drift up
      {4, 0, 0, 0, 0, 3, 4, 3},    {4, 0, 0, 0, 39, 3, 35, 3},    // zoom in
      {-4, 0, 0, 0, 0, 3, -1, -1}, {-4, 0, 0, 0, 20, 3, 20, 3},   // zoom out
  };
  for (const auto& c : cases) {
    WarpMap map = IdentityMap(40, 30);
    ExpandMoveMap(map, c.ex, c.ey, c.mx, c.my);
    uint32_t expected = c.sx < 0 ? c.y * 40 + c.x : c.sy * 40 + c.sx;
    EXPECT_EQ(map.At(c.x, c.y), expected) << c.ex << " " << c.ey << " " << c.mx << " " << c.my;
  }
}

// The scatter written out plainly: for each column i < w - 1 and row j < h - 1, two draws of
// the generator (state x 214013 + 2531011, bits 16..30) pick a partner within radius + 1, clamped
// to the map, and the two entries swap.
std::vector<uint32_t> PlainDiffuse(uint32_t seed, int w, int h, int radius) {
  std::vector<uint32_t> map(static_cast<size_t>(w) * h);
  std::iota(map.begin(), map.end(), 0u);
  uint32_t state = seed;
  auto draw = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
  };
  const int d = 2 * radius + 2, half = radius + 1;
  for (int i = 0; i + 1 < w; ++i)
    for (int j = 0; j + 1 < h; ++j) {
      const int tx = std::clamp(i + draw() % d - half, 0, w - 1);
      const int ty = std::clamp(j + draw() % d - half, 0, h - 1);
      std::swap(map[static_cast<size_t>(ty) * w + tx], map[static_cast<size_t>(j) * w + i]);
    }
  return map;
}

TEST(WarpMapTest, DiffuseSwapsWithinTheRadius) {
  for (const int radius : {1, 3, 10}) {
    Context ctx;
    ctx.random.Seed(7);
    WarpMap map = IdentityMap(50, 40);
    DiffuseMap(ctx, map, radius);
    EXPECT_EQ(std::vector<uint32_t>(map.entries.begin(), map.entries.end()),
              PlainDiffuse(7, 50, 40, radius))
        << "radius " << radius;
    std::vector<uint32_t> sorted(map.entries.begin(), map.entries.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> all(sorted.size());
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(sorted, all);  // a permutation: nothing lost, nothing doubled
  }
  WarpMap same = IdentityMap(50, 40);
  Context ctx;
  DiffuseMap(ctx, same, 0);
  EXPECT_TRUE(IsIdentity(same));
}

}  // namespace
}  // namespace velmo
