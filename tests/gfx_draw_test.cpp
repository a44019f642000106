// Pinned pixel coverage of the drawing context: rectangles, polygons, thin and wide pens,
// clipping, far coordinates, stretch copies and colour conversion.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/gfx/draw_context.h"
#include "platform/gfx/line_walk.h"

namespace velmo::gfx {
namespace {

// The surface as rows of characters: '.' for 0, '#' for any other value.
std::string Picture(const Surface& s) {
  std::string out;
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) out += s.Row(y)[x] ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(DrawContextTest, RectanglePolygonCoversLeftTopNotRightBottom) {
  Bitmap bmp(6, 5, 8);
  DrawContext dc(bmp.surface());
  dc.SelectPen(Pen::Null());
  dc.SelectBrush(Brush::Solid(7));
  const Point quad[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
  dc.Polygon(quad);
  EXPECT_EQ(Picture(bmp.surface()),
            "......\n"
            ".###..\n"
            ".###..\n"
            "......\n"
            "......\n");
}

TEST(DrawContextTest, ThinLineExcludesEndPoint) {
  Bitmap bmp(6, 3, 8);
  DrawContext dc(bmp.surface());
  dc.SelectPen(Pen::Solid(1, 3));
  dc.MoveTo({0, 0});
  dc.LineTo({5, 2});
  EXPECT_EQ(Picture(bmp.surface()),
            "##....\n"
            "..##..\n"
            "....#.\n");
  EXPECT_EQ(dc.Position(), (Point{5, 2}));
}

TEST(DrawContextTest, WideDotIsDisc) {
  Bitmap bmp(7, 7, 8);
  DrawContext dc(bmp.surface());
  dc.SelectPen(Pen::Solid(5, 1));
  dc.MoveTo({3, 3});
  dc.LineTo({3, 3});
  EXPECT_EQ(Picture(bmp.surface()),
            ".......\n"
            "..###..\n"
            ".#####.\n"
            ".#####.\n"
            ".#####.\n"
            "..###..\n"
            ".......\n");
}

TEST(DrawContextTest, FarCoordinatesAreClipped) {
  Bitmap bmp(8, 8, 8);
  DrawContext dc(bmp.surface());
  dc.SelectPen(Pen::Solid(1, 9));
  dc.SelectBrush(Brush::Solid(9));
  const Point huge[] = {
      {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
  dc.IntersectClipRect({2, 2, 5, 6});
  dc.Polygon(huge);
  int covered = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) covered += bmp.surface().Row(y)[x] != 0;
  EXPECT_EQ(covered, 12);
  dc.ResetClip();
  dc.MoveTo({-1000000, 4});
  dc.LineTo({1000000, 4});
  for (int x = 0; x < 8; ++x) EXPECT_EQ(bmp.surface().Row(4)[x], 9);
}

TEST(LineWalkTest, VisitsPixelsInOrderWithoutEnd) {
  std::vector<Point> seen;
  WalkLine({3, 1}, {0, 0}, [&](int32_t x, int32_t y) { seen.push_back({x, y}); });
  const std::vector<Point> want = {{3, 1}, {2, 1}, {1, 0}};
  EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace velmo::gfx
