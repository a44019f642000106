// Tile arrangements, the integer rotation, the rotational copies, the tile grid placement and
// the camera projection of the line-art helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lineart/camera.h"
#include "lineart/replication.h"

namespace velmo {
namespace {

// Pins down the line-art geometry with small hand-worked cases, many of which fix truncation
// toward zero. The tile tests gather the cells a grid visits, then read their mirror flags or hand
// them to the placement helper. The rotation tests go from one turned point to the step angle and
// then to whole sets of copies. The projection tests create a camera and set its viewport before
// projecting, because the viewport call fills in the half width and the box limits.
TEST(TileArrangement, DrawnTilesFollowTheCheckerboard) {
  struct Case {
    int type, column, row, drawn;
  } cases[] = {
      {0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 0}, {1, 1, 0, 1}, {1, 1, 1, 0}, {2, 0, 0, 1},
      {2, 0, 1, 0}, {2, 2, 2, 1}, {3, 1, 0, 1}, {4, 1, 0, 1}, {5, 0, 1, 1}, {9, 1, 0, 1},
  };
  // Types 1 and 2 are complementary checkerboards: 1 draws cells whose column plus row is odd, 2
  // those where it is even. The other types listed, even the out-of-range 9, draw the cells tried
  // here.
  for (const Case& c : cases)
    EXPECT_EQ(TileIsDrawn(c.column, c.row, c.type), c.drawn)
        << "type " << c.type << " at " << c.column << "," << c.row;
}

TEST(TileArrangement, MirroringPerType) {
  // {type, odd columns mirrored, odd rows mirrored}
  const int table[][3] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 0, 0},
                          {4, 0, 1}, {5, 1, 0}, {6, 1, 1}, {-1, 1, 1}};
  for (const auto& row : table) {
    // The first argument picks the axis, 1 for columns and 0 for rows. Types 6 and -1 lie outside
    // the 0 to 5 range and mirror both ways, like type 0.
    EXPECT_EQ(TileIsMirrored(1, row[0]), row[1]) << "type " << row[0];
    EXPECT_EQ(TileIsMirrored(0, row[0]), row[2]) << "type " << row[0];
  }
}

// Keeps the cells in visiting order, which lets tests pick one by index.
std::vector<TileCell> Cells(const TileGrid& grid, int w, int h) {
  std::vector<TileCell> cells;
  ForEachTile(grid, w, h, [&](const TileCell& c) { cells.push_back(c); });
  return cells;
}

TEST(TileGridTest, OneByOneGridOfTypeOneDrawsNothingTypeTwoDrawsTheTile) {
  // The only cell is (0, 0), an even one, so type 1 skips it.
  EXPECT_TRUE(Cells(TileGrid{1, 1, 1}, 100, 100).empty());
  EXPECT_EQ(Cells(TileGrid{1, 1, 2}, 100, 100).size(), 1u);
  EXPECT_TRUE(Cells(TileGrid{0, 3, 0}, 100, 100).empty());
}

TEST(TileGridTest, MiddleOfThreeColumnsIsMirroredForTypesThatMirrorColumns) {
  for (int type : {0, 1, 2, 5}) {
    TileGrid grid{3, 2, type};
    for (const TileCell& c : Cells(grid, 300, 200)) EXPECT_EQ(c.mirrorX, c.column == 1);
  }
  for (const TileCell& c : Cells(TileGrid{3, 1, 3}, 300, 100)) EXPECT_FALSE(c.mirrorX);
  // The modules that always mirror do so whatever the type.
  TileGrid always{3, 1, 3, TileMirroring::kAlways};
  EXPECT_TRUE(Cells(always, 300, 100)[1].mirrorX);
}

TEST(TileGridTest, CopiesComeColumnByColumnRowZeroFirst) {
  std::vector<std::pair<int, int>> order;
  for (const TileCell& c : Cells(TileGrid{2, 3, 0}, 200, 300)) order.push_back({c.column, c.row});
  EXPECT_EQ(order,
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
}

TEST(TileGridTest, NegativeCoordinatesShrinkTowardZero) {
  TileGrid grid{2, 2, 0};
  // -7 / 2 gives -3 here; rounding down would give -4.
  EXPECT_EQ(ShrinkToTile(Point{-7, -7}, grid), (Point{-3, -3}));
  // Placed in the mirrored second column: right edge minus the shrunk x.
  TileCell cell = Cells(grid, 200, 100)[2];
  // Cells run down each column first, so in a 2 by 2 grid index 2 is column 1, row 0, and index 1
  // is column 0, row 1. The placements below depend on that.
  ASSERT_EQ(cell.column, 1);
  EXPECT_EQ(PlaceInTile(Point{-3, 10}, cell), (Point{200 + 3, 10}));
  EXPECT_EQ(PlaceInTile(Point{30, 10}, Cells(grid, 200, 100)[1]), (Point{30, 100 - 10}));
}

TEST(RotatePointTest, QuarterTurnTruncatesTowardZero) {
  Point p{10, 0};
  RotatePoint(p, 1.5707964f);
  // The turned length falls just short of 10, and dropping the fraction leaves 9.
  EXPECT_EQ(p, (Point{0, -9}));
  Point q{0, 10};
  RotatePoint(q, 0.0f);
  EXPECT_EQ(q, (Point{0, 10}));
}

TEST(SymmetryTest, OneCopyLeavesPointsUntouched) {
  const Point pts[] = {{-5, 7}, {1000, -3}};
  Point scratch[2];
  int calls = 0;
  ForEachRotation(1, 360, Point{50, 50}, pts, scratch, [&](std::span<const Point> s) {
    ++calls;
    EXPECT_EQ(s.data(), pts);
  });
  // The pointer check sits inside the callback and would pass unnoticed if the callback never ran,
  // so the calls are counted too.
  EXPECT_EQ(calls, 1);
}

TEST(SymmetryTest, CopiesSpreadOverTheSweepWithTheWrittenConstants) {
  // Four copies over 360 degrees: about a quarter turn apart.
  const float step = SymmetryStep(360, 4);
  EXPECT_FLOAT_EQ(step, static_cast<float>(360.0L * 0.0027777778f * 6.283f / 4));
  EXPECT_NEAR(step, 6.283 / 4, 1e-6);
  // Over 90 degrees: 22.5 degrees apart, slightly less since 6.283 stands for 2 pi.
  const float narrow = SymmetryStep(90, 4);
  EXPECT_LT(narrow * 3, 3 * 22.5 * M_PI / 180);
  // Three steps come to about 67.498 degrees, hence the loose tolerance.
  EXPECT_NEAR(narrow * 3 * 180 / M_PI, 67.5, 0.01);

  const Point pts[] = {{150, 100}};
  Point scratch[1];
  std::vector<Point> copies;
  ForEachRotation(4, 360, Point{100, 100}, pts, scratch,
                  [&](std::span<const Point> s) { copies.push_back(s[0]); });
  // Each quarter turn falls just short, and truncation pulls the copies one pixel inwards.
  EXPECT_EQ(copies, (std::vector<Point>{{150, 100}, {100, 51}, {51, 100}, {100, 149}}));
}

TEST(StrideScaleTest, BothDivisionsTruncate) {
  EXPECT_EQ(StrideScale(10, 1280), 42);  // 10 * 426 / 100
  EXPECT_EQ(StrideScale(1, 320), 1);     // 106 / 100
  // 1280 / 3 truncates to 426, and -2982 / 100 truncates to -29, not -30.
  EXPECT_EQ(StrideScale(-7, 1280), -29);
  EXPECT_EQ(StrideScale(0, 1280), 0);
}

TEST(CameraTest, DefaultsAndViewBox) {
  CameraPtr camera(CreateCamera(nullptr));
  EXPECT_EQ(camera->viewWidth, 320.0);
  EXPECT_EQ(camera->boxMin.z, 0.0);  // set before the eye and focal length
  EXPECT_EQ(camera->boxMax.z, 0.0);
  EXPECT_EQ(camera->focal, 200.0);
  EXPECT_EQ(camera->eye.z, -125.0);
  EXPECT_EQ(camera->spare.x, -100.0);
  SetCameraViewport(camera.get(), ViewRect{0, 0, 640, 480});
  EXPECT_EQ(camera->halfWidth, 320.0);
  // The viewport call copies the depth limits from the eye and the focal length; x reaches a full
  // viewport width from the axis, not half.
  EXPECT_EQ(camera->boxMin.z, -125.0);
  EXPECT_EQ(camera->boxMax.z, 200.0);
  EXPECT_EQ(camera->boxMin.x, -640.0);
}

TEST(CameraTest, PointsTooCloseToTheEyeAreRejected) {
  CameraPtr camera(CreateCamera(nullptr));
  SetCameraViewport(camera.get(), ViewRect{0, 0, 640, 480});
  Point p{7, 7};
  // The eye is at z = -125, so this point is 9 units ahead and rejected, while -115, at 10 units,
  // passes. A rejected point is still overwritten with (0, 0).
  EXPECT_EQ(ProjectToPoint(camera.get(), &p, Vec3{1, 1, -116}), 1);
  EXPECT_EQ(camera->behind, 1);
  EXPECT_EQ(p, (Point{0, 0}));
  EXPECT_EQ(ProjectToPoint(camera.get(), &p, Vec3{0, 0, -115}), 0);
  EXPECT_EQ(camera->behind, 0);
  EXPECT_EQ(p, (Point{320, 240}));
  // At z = 75 (200 from the eye) one unit maps to one pixel; y grows upwards in space.
  EXPECT_EQ(ProjectToPoint(camera.get(), &p, Vec3{10, 20, 75}), 0);
  EXPECT_EQ(p, (Point{330, 220}));
}

TEST(CameraTest, ClipFlagRejectsPointsOutsideTheBox) {
  CameraPtr camera(CreateCamera(nullptr));
  SetCameraViewport(camera.get(), ViewRect{0, 0, 100, 100});
  camera->clip = 1;
  int32_t x = 5, y = 5;
  // A 100-pixel viewport puts the x limit at 100, and the limit itself counts as outside.
  EXPECT_EQ(ProjectPoint(camera.get(), &x, &y, Vec3{100, 0, 0}), 1);
  EXPECT_EQ(camera->outside, 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(ProjectPoint(camera.get(), &x, &y, Vec3{99, 0, 0}), 0);
  // An accepted point clears the flag left by the rejected one.
  EXPECT_EQ(camera->outside, 0);
}

TEST(CameraTest, RotateXYZTurnsAboutZThenXThenY) {
  Vec3 p{1, 0, 0};
  // The angles are given in x, y, z order. A positive quarter turn about z takes +x to -y, about x
  // takes +y to -z, and about y takes +z to -x.
  RotateXYZ(p, 0, 0, M_PI / 2);
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, -1, 1e-12);
  Vec3 q{0, 1, 0};
  RotateXYZ(q, M_PI / 2, 0, 0);
  EXPECT_NEAR(q.y, 0, 1e-12);
  EXPECT_NEAR(q.z, -1, 1e-12);
  Vec3 r{0, 0, 1};
  RotateXYZ(r, 0, M_PI / 2, 0);
  EXPECT_NEAR(r.x, -1, 1e-12);
  EXPECT_NEAR(r.z, 0, 1e-12);
}

}  // namespace
}  // namespace velmo
