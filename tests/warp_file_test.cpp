// Warp files and grids: reading untrusted files, writing them back, and the mirror, repeat and
// smoothing steps; `velmo warp show` end to end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "raster/warp_file.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// Puts the low byte first whatever the machine's own order, so 65000 (0xFDE8) becomes E8 FD.
std::vector<uint8_t> Bytes(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w & 0xff));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

// The first two words are the point counts and x, y pairs follow, so six points take twelve words.
// nx and ny count the cells between points and are one less than columns and rows.
TEST(WarpFileTest, ReadsPointsColumnByColumnInUnitsOf65000) {
  // 2 columns x 3 rows: column 0 first, within it row 0 first.
  std::vector<uint8_t> bytes =
      Bytes({2, 3, 0, 0, 0, 32500, 0, 65000, 65000, 0, 65000, 32500, 65000, 65000});
  WarpGrid grid;
  ASSERT_EQ(ParseWarpBytes(grid, bytes.data(), bytes.size()), 1);
  EXPECT_EQ(grid.columns, 2);
  EXPECT_EQ(grid.rows, 3);
  EXPECT_EQ(grid.nx, 1);
  EXPECT_EQ(grid.ny, 2);
  EXPECT_FLOAT_EQ(grid.At(0, 1).y, 32500 * kWarpUnit);
  // The factor is spelled out here instead of using kWarpUnit, so a change to that constant can't
  // go unnoticed.
  EXPECT_FLOAT_EQ(grid.At(1, 0).x, 65000 * 0.000015384616f);
  EXPECT_FLOAT_EQ(grid.At(1, 2).y, 65000 * kWarpUnit);
}

TEST(WarpFileTest, RefusesShortOversizedAndEmptyInput) {
  // The grids of 361 hold no points at all and are still refused for capacity, so the counts must
  // be checked before the length. That order matters for 65535 x 65535, whose data size would not
  // fit in 32 bits.
  struct {
    std::vector<uint8_t> bytes;
    int32_t result;
    const char* reasonPart;
  } cases[] = {
      {{}, 0, "too short"},
      {{1, 0, 1}, 0, "too short"},
      {Bytes({2, 2, 0, 0, 0, 65000, 65000}), 0, "truncated"},  // one coordinate missing
      {Bytes({361, 2}), 0, "capacity"},
      {Bytes({2, 361}), 0, "capacity"},
      {Bytes({65535, 65535}), 0, "capacity"},
      {Bytes({0, 7}), 1, ""},  // no point columns: a grid without points
      {Bytes({1, 0}), 1, ""},  // no rows
  };
  for (const auto& c : cases) {
    WarpGrid grid;
    std::string reason;
    EXPECT_EQ(ParseWarpBytes(grid, c.bytes.data(), c.bytes.size(), &reason), c.result)
        << c.bytes.size();
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    if (c.result) {
      // A zero count is accepted as a valid file, so callers have to ask HasCells before they use
      // the grid.
      EXPECT_FALSE(grid.HasCells());
    }
  }
}

TEST(WarpFileTest, ToleratesTrailingBytesAndCapacityGrids) {
  // One point needs two words after the counts; the three nines beyond it are ignored.
  std::vector<uint8_t> bytes = Bytes({1, 1, 100, 200, 9, 9, 9});
  WarpGrid grid;
  ASSERT_EQ(ParseWarpBytes(grid, bytes.data(), bytes.size()), 1);
  EXPECT_FLOAT_EQ(grid.At(0, 0).y, 200 * kWarpUnit);

  // 359 cells need 360 points along each side, the largest count accepted, as 361 is refused
  // above.
  WarpGrid big = RegularWarpGrid(359, 359);
  std::vector<uint8_t> file = WarpFileBytes(big);
  WarpGrid back;
  ASSERT_EQ(ParseWarpBytes(back, file.data(), file.size()), 1);
  EXPECT_EQ(back.nx, 359);
  EXPECT_NEAR(back.At(359, 359).x, 1.0f, 1e-6f);
}

TEST(WarpFileTest, WriteThenReadGivesTheSameGrid) {
  test::TempDir dir;
  WarpGrid grid = RegularWarpGrid(3, 2);
  grid.At(1, 1) = {0.4f, 0.55f};
  std::string path = (dir / "a.wrp").string();
  ASSERT_EQ(WriteWarpFile(grid, path.c_str()), 1);
  // Four bytes of counts, then 4 columns x 3 rows of points at 4 bytes each: 52 bytes.
  EXPECT_EQ(test::ReadFile(dir / "a.wrp").size(), 4u + 4 * 3 * 4);
  WarpGrid back;
  ASSERT_EQ(ReadWarpFile(back, path.c_str()), 1);
  ASSERT_EQ(back.nx, 3);
  ASSERT_EQ(back.ny, 2);
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 2; ++j) {
      // Coordinates are stored as whole numbers of 1/65000, so up to one such unit may be lost on
      // the way.
      EXPECT_NEAR(back.At(i, j).x, grid.At(i, j).x, 1.0 / 65000) << i << "," << j;
      EXPECT_NEAR(back.At(i, j).y, grid.At(i, j).y, 1.0 / 65000) << i << "," << j;
    }
  std::string reason;
  EXPECT_EQ(ReadWarpFile(back, (dir / "none.wrp").string().c_str(), &reason), 0);
  EXPECT_NE(reason.find("none.wrp: cannot be opened"), std::string::npos);
}

TEST(WarpFileTest, MirrorExchangesAndNegatesHorizontalDisplacements) {
  WarpGrid grid = RegularWarpGrid(4, 2);
  // The regular place of this point is (0.25, 0.5), so its displacement is 0.05 across and 0.02
  // down.
  grid.At(1, 1) = {0.25f + 0.05f, 0.5f + 0.02f};  // column 1 pushed right and down
  MirrorWarpGrid(grid);
  // Column 3 (the mirror of 1) now moves left by the same amount and down the same.
  EXPECT_NEAR(grid.At(3, 1).x, 0.75f - 0.05f, 1e-6f);
  EXPECT_NEAR(grid.At(3, 1).y, 0.52f, 1e-6f);
  // Column 1 receives the displacement column 3 had, which was none, and so returns to its regular
  // place.
  EXPECT_NEAR(grid.At(1, 1).x, 0.25f, 1e-6f);
  EXPECT_NEAR(grid.At(1, 1).y, 0.5f, 1e-6f);
  // The middle column mirrors onto itself.
  EXPECT_NEAR(grid.At(2, 0).x, 0.5f, 1e-6f);
  // Mirroring twice restores the grid.
  MirrorWarpGrid(grid);
  EXPECT_NEAR(grid.At(1, 1).x, 0.30f, 1e-6f);
}

TEST(WarpFileTest, RepeatSqueezesCopiesOfThePattern) {
  WarpGrid grid = RegularWarpGrid(2, 1);
  grid.At(1, 0) = {0.6f, 0.1f};
  RepeatWarpGrid(grid, 2, 3);
  // Neighbouring copies share their border points, so the cells simply multiply: 2 x 2 across and
  // 1 x 3 down. Point (3, 2) is therefore column 1 of the second copy and row 0 of the third.
  EXPECT_EQ(grid.nx, 4);
  EXPECT_EQ(grid.ny, 3);
  // Copy (1, 2) of the displaced point: ((1 + 0.6) / 2, (2 + 0.1) / 3).
  EXPECT_NEAR(grid.At(3, 2).x, 0.8f, 1e-6f);
  EXPECT_NEAR(grid.At(3, 2).y, 0.7f, 1e-6f);
  EXPECT_NEAR(grid.At(4, 3).x, 1.0f, 1e-6f);
  EXPECT_NEAR(grid.At(4, 3).y, 1.0f, 1e-6f);
  // Repeats beyond the capacity are reduced to what fits: 100 cells x 3 = 300 fits, x 4 not.
  WarpGrid wide = RegularWarpGrid(100, 1);
  RepeatWarpGrid(wide, 6, 1);
  EXPECT_EQ(wide.nx, 300);
  EXPECT_NEAR(wide.At(300, 0).x, 1.0f, 1e-6f);
}

TEST(WarpFileTest, SmoothAveragesInteriorPointsOnly) {
  WarpGrid grid = RegularWarpGrid(2, 2);
  grid.At(1, 1) = {0.8f, 0.5f};
  // This corner is only a diagonal neighbour of the centre, so moving it must not affect the
  // average checked below.
  grid.At(0, 0) = {0.1f, 0.1f};
  SmoothWarpGrid(grid);
  // The point and its four direct neighbours weigh one fifth each. The neighbours' x values are 0,
  // 1, 0.5 and 0.5, which gives 0.56.
  EXPECT_NEAR(grid.At(1, 1).x, 0.2f * (0.8f + 0.0f + 1.0f + 0.5f + 0.5f), 1e-6f);
  EXPECT_NEAR(grid.At(0, 0).x, 0.1f, 1e-6f);  // border points never move
}

TEST(WarpFileTest, ShowPrintsTheGridOrAReason) {
  // RunVelmo's child inherits this process's environment, so the isolation has to be in place
  // before it is started.
  test::IsolatedEnv env;
  test::TempDir dir;
  WarpGrid grid = RegularWarpGrid(1, 1);
  grid.At(1, 1) = {1.0f, 0.5f};
  std::string path = (dir / "corner.wrp").string();
  ASSERT_EQ(WriteWarpFile(grid, path.c_str()), 1);
  test::RunResult shown = test::RunVelmo({"warp", "show", path});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Points are listed column by column, as in the file. The moved corner's 0.5 is exactly 32500
  // units, so it comes back without rounding.
  EXPECT_EQ(shown.out,
            "columns 2\nrows 2\ncells 1 x 1\n"
            "0 0 0.000000 0.000000\n0 1 0.000000 1.000000\n"
            "1 0 1.000000 0.000000\n1 1 1.000000 0.500000\n");

  // The counts announce 5 x 5 points, or 100 bytes, and a single byte follows. The length is
  // passed explicitly because the text contains zero bytes that would otherwise end it.
  test::WriteFile(dir / "short.wrp", std::string("\x05\x00\x05\x00\x01", 5));
  test::RunResult bad = test::RunVelmo({"warp", "show", (dir / "short.wrp").string()});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("short.wrp: truncated"), std::string::npos) << bad.err;
  EXPECT_NE(test::RunVelmo({"warp", "show", (dir / "missing.wrp").string()}).status, 0);
  EXPECT_NE(test::RunVelmo({"warp"}).status, 0);
}

TEST(WarpFileTest, MakeWritesReadableGrids) {
  test::IsolatedEnv env;
  test::TempDir dir;
  for (const char* kind : {"swirl", "zoom", "ripple"}) {
    std::string path = (dir / (std::string(kind) + ".wrp")).string();
    ASSERT_EQ(test::RunVelmo({"warp", "make", kind, path}).status, 0) << kind;
    WarpGrid grid;
    ASSERT_EQ(ReadWarpFile(grid, path.c_str()), 1) << kind;
    // Each kind is read back through the same parser as any other file and has 16 cells across, so
    // point (16, 16) is in its last column.
    EXPECT_EQ(grid.nx, 16);
    EXPECT_FLOAT_EQ(grid.At(16, 16).x, 65000 * kWarpUnit);  // corners stay put
  }
  // An unknown kind must fail through the exit status, which is how a script would notice it.
  EXPECT_NE(test::RunVelmo({"warp", "make", "spiral", (dir / "x.wrp").string()}).status, 0);
}

}  // namespace
}  // namespace velmo
