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

// Columns of a one-row 8-bit surface as a string of digits.
std::string RowDigits(const Surface& s, int32_t y = 0) {
  std::string out;
  for (int32_t x = 0; x < s.width; ++x) out += static_cast<char>('0' + s.Row(y)[x] % 10);
  return out;
}

TEST(StretchCopyTest, NearestSamplingAndMirroring) {
  Bitmap src(4, 1, 8);
  for (int i = 0; i < 4; ++i) src.surface().Row(0)[i] = static_cast<uint8_t>(i + 1);
  struct Case {
    StretchRect to, from;
    const char* want;
  } cases[] = {
      {{0, 0, 8, 1}, {0, 0, 4, 1}, "11223344"},   // doubled
      {{0, 0, 2, 1}, {0, 0, 4, 1}, "24000000"},   // halved: centre 0.5 maps to 1.0, pixel 1
      {{8, 0, -8, 1}, {0, 0, 4, 1}, "44332211"},  // negative width: columns 0..7 mirrored
      {{6, 0, -4, 1}, {0, 0, 4, 1}, "00432100"},  // mirrored into columns 2..5
      {{0, 0, 4, 1}, {4, 0, -4, 1}, "43210000"},  // mirrored source
      {{0, 0, 6, 1}, {2, 0, 4, 1}, "34400000"},   // source beyond its right edge: left alone
  };
  for (const Case& c : cases) {
    Bitmap dst(8, 1, 8);
    DrawContext dc(dst.surface());
    dc.StretchCopy(c.to, src.surface(), c.from);
    EXPECT_EQ(RowDigits(dst.surface()), c.want) << c.to.x << "," << c.to.width;
  }
}

TEST(StretchCopyTest, InPlaceFourFoldMirror) {
  // Shrink a 4 x 4 picture into its top-left quarter, then mirror that into the other three
  // quarters, copying within the one surface.
  Bitmap bmp(4, 4, 8, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) bmp.surface().Row(y)[x] = static_cast<uint8_t>(y * 4 + x);
  DrawContext dc(bmp.surface());
  const Surface& s = bmp.surface();
  dc.StretchCopy({0, 0, 2, 2}, s, {0, 0, 4, 4});
  dc.StretchCopy({4, 0, -2, 2}, s, {0, 0, 2, 2});
  dc.StretchCopy({0, 4, 4, -2}, s, {0, 0, 4, 2});
  const uint8_t want[4][4] = {{5, 7, 7, 5}, {13, 15, 15, 13}, {13, 15, 15, 13}, {5, 7, 7, 5}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.Row(y)[x], want[y][x]) << x << "," << y;
}

TEST(StretchCopyTest, ConvertsBetweenDepths) {
  const uint32_t table[3] = {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255)};
  Bitmap indices(3, 1, 8);
  for (int i = 0; i < 3; ++i) indices.surface().Row(0)[i] = static_cast<uint8_t>(i);
  Bitmap colour(3, 1, 32);
  DrawContext dc(colour.surface());
  dc.StretchCopy({0, 0, 3, 1}, indices.surface(), {0, 0, 3, 1}, table);
  const uint8_t* p = colour.surface().Row(0);
  EXPECT_EQ(p[4 + 2], 255);  // red: B, G, R, X
  EXPECT_EQ(p[8 + 0], 255);  // blue
  Bitmap back(3, 1, 8);
  DrawContext bc(back.surface());
  const uint32_t reversed[3] = {Rgb(0, 0, 250), Rgb(250, 0, 0), Rgb(10, 10, 10)};
  bc.StretchCopy({0, 0, 3, 1}, colour.surface(), {0, 0, 3, 1}, {}, reversed);
  EXPECT_EQ(RowDigits(back.surface()), "210");
}

TEST(ConvertCopyTest, NearestGreyOfEachColour) {
  std::vector<uint32_t> grey(256);
  for (uint32_t i = 0; i < 256; ++i) grey[i] = Rgb(i, i, i);
  const uint32_t palette[4] = {Rgb(255, 255, 255), Rgb(255, 0, 0), Rgb(30, 60, 90), Rgb(1, 2, 2)};
  Bitmap src(4, 1, 8);
  for (int i = 0; i < 4; ++i) src.surface().Row(0)[i] = static_cast<uint8_t>(i);
  Bitmap dst(4, 1, 8, false);
  ConvertCopy(dst.surface(), grey, src.surface(), palette);
  const uint8_t* row = dst.surface().Row(0);
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[1], 85);  // (255 + 0 + 0) / 3
  EXPECT_EQ(row[2], 60);
  EXPECT_EQ(row[3], 2);  // 5 / 3 = 1.67 rounds to 2
  EXPECT_EQ(NearestColorIndex({}, Rgb(1, 2, 3)), 0);
}

TEST(DrawContextTest, ClipIntersectResetRemoveExclude) {
  Bitmap bmp(6, 2, 8);
  DrawContext dc(bmp.surface());
  dc.SetOutputRect({0, 0, 4, 2});
  dc.ResetClip();
  EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 4, 2}));
  dc.IntersectClipRect({1, 0, 100, 1});
  EXPECT_EQ(dc.ClipBox(), (Rect{1, 0, 4, 1}));
  dc.FillRect({-5, -5, 50, 50}, 1);
  EXPECT_EQ(RowDigits(bmp.surface(), 0), "011100");
  dc.RemoveClip();
  dc.ExcludeClipRect({0, 0, 1, 1});  // the top-left pixel stays unpainted
  dc.FillRect(dc.Bounds(), 2);
  EXPECT_EQ(RowDigits(bmp.surface(), 0), "022222");
  EXPECT_EQ(RowDigits(bmp.surface(), 1), "222222");
  dc.ResetClip();
  EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 4, 2}));
  dc.SetOutputRect({2, 1, 5, 9});  // from the origin to the right and bottom edges
  dc.ResetClip();
  EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 5, 2}));
  dc.Invert({0, 0, 1, 1});
  EXPECT_EQ(bmp.surface().Row(0)[0], 0xFF);
  DrawContext none;
  none.FillRect({0, 0, 10, 10}, 1);  // no surface: nothing happens
  EXPECT_FALSE(none.HasSurface());
}

TEST(DrawContextTest, PolygonOutlineAndNullObjects) {
  Bitmap bmp(6, 5, 8);
  DrawContext dc(bmp.surface());
  dc.SelectPen(Pen::Solid(1, 2));
  dc.SelectBrush(Brush::Null());
  const Point quad[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
  dc.Polygon(quad);
  EXPECT_EQ(Picture(bmp.surface()),
            "......\n"
            ".####.\n"
            ".#..#.\n"
            ".####.\n"
            "......\n");
  dc.SelectPen(Pen::Null());
  dc.SelectBrush(Brush::Solid(0));
  dc.Polygon(quad);  // the fill alone covers the top and left sides, not the right and bottom
  EXPECT_EQ(Picture(bmp.surface()),
            "......\n"
            "....#.\n"
            "....#.\n"
            ".####.\n"
            "......\n");
}

TEST(DrawContextTest, PolyBezierIsSmoothAtScreenSize) {
  // A quarter circle of radius 1900 as one cubic: every flattened point lies on the curve
  // (within rounding), and the pieces are short enough that no chord strays from it.
  const double k = 0.5522847498 * 1900;
  const Point curve[] = {{0, 1900},
                         {0, 1900 - static_cast<int32_t>(k)},
                         {1900 - static_cast<int32_t>(k), 0},
                         {1900, 0}};
  std::vector<Point> flat;
  FlattenBezier(curve, flat);
  ASSERT_GT(flat.size(), 40u);
  EXPECT_EQ(flat.front(), curve[0]);
  EXPECT_EQ(flat.back(), curve[3]);
  for (size_t i = 0; i + 1 < flat.size(); ++i) {
    const double dx = flat[i + 1].x - flat[i].x, dy = flat[i + 1].y - flat[i].y;
    EXPECT_LT(dx * dx + dy * dy, 60.0 * 60.0);  // chord sag below a pixel at radius 1900
  }
  // Drawing the curve equals drawing its flattened polyline.
  Bitmap a(200, 200, 8), b(200, 200, 8);
  DrawContext da(a.surface()), db(b.surface());
  da.SelectPen(Pen::Solid(1, 5));
  db.SelectPen(Pen::Solid(1, 5));
  const Point small[] = {{10, 190}, {10, 10}, {190, 10}, {190, 190}};
  da.PolyBezier(small);
  flat.clear();
  const Rect cull{-1, -1, 201, 201};  // the clip grown by the pen width
  FlattenBezier(small, flat, &cull);
  db.Polyline(flat);
  EXPECT_EQ(std::vector<uint8_t>(a.data(), a.data() + a.size()),
            std::vector<uint8_t>(b.data(), b.data() + b.size()));
}

TEST(DrawContextTest, FarBezierCostsOnlyItsVisiblePart) {
  // Control points near the int32 limits; the curve passes through the surface.
  Bitmap bmp(64, 64, 8);
  DrawContext dc(bmp.surface());
  dc.SelectPen(Pen::Solid(3, 4));
  const Point curve[] = {{-2000000000, 32}, {-700000000, 40}, {700000000, 24}, {2000000000, 32}};
  dc.PolyBezier(curve);
  int drawn = 0;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) drawn += bmp.surface().Row(y)[x] == 4;
  EXPECT_GE(drawn, 64 * 3);
  std::vector<Point> culled, full;
  const Rect cull{-3, -3, 67, 67};
  FlattenBezier(curve, culled, &cull);
  FlattenBezier(curve, full);
  EXPECT_LT(culled.size(), full.size() / 4);
}

TEST(LineWalkTest, WindowCutMatchesFullWalk) {
  const Rect window{-3, -2, 9, 7};
  const Point ends[][2] = {{{-20, -9}, {30, 15}},
                           {{5, 40}, {4, -40}},
                           {{0, 0}, {0, 0}},
                           {{8, 6}, {-3, -2}},
                           {{100, 3}, {-100, 4}}};
  for (const auto& e : ends) {
    std::vector<int64_t> inside;
    WalkLineSteps(e[0], e[1], 0, LineWalkLength(e[0], e[1]), [&](int32_t x, int32_t y, int64_t i) {
      if (window.Contains(x, y)) inside.push_back(i);
    });
    const WalkRange r = LineWalkRangeWithin(e[0], e[1], window);
    if (inside.empty()) {
      EXPECT_GE(r.first, r.last);
    } else {
      EXPECT_EQ(r.first, inside.front());
      EXPECT_EQ(r.last, inside.back() + 1);
      EXPECT_EQ(static_cast<int64_t>(inside.size()), r.last - r.first);
    }
  }
  // Far end points cost only the visible part.
  const WalkRange far = LineWalkRangeWithin({INT_MIN, 3}, {INT_MAX, 3}, window);
  EXPECT_EQ(far.last - far.first, 12);
}

}  // namespace
}  // namespace velmo::gfx
