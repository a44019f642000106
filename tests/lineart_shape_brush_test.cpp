// The shape brush: set-up of the three levels from the shape controls, the fill modes, nested
// shapes, lines and dots, and the stamping of segments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "displays/context.h"
#include "lineart/shape_brush.h"
#include "platform/gfx/draw_context.h"
#include "platform/gfx/surface.h"

namespace velmo {
namespace {

constexpr uint8_t kBackground = 7;
constexpr uint8_t kColour = 100;

class ShapeBrushTest : public ::testing::Test {
 protected:
  ShapeBrushTest() : bitmap(96, 96, 8), dc(bitmap.surface()) {
    dc.FillRect(dc.Bounds(), kBackground);
  }

  ShapeBrush Make(int32_t type, uint8_t sides, int32_t d0, int32_t d1 = 10, int32_t d2 = 5,
                  int32_t spacing = 3) {
    const uint8_t s[3] = {sides, sides, sides};
    const int32_t d[3] = {d0, d1, d2};
    const float rates[3] = {0.1f, 0.2f, 0.3f};
    ShapeBrush b{};
    SetupShapeBrush(ctx, s, type, spacing, d, rates, &b);
    for (float& r : b.rotation) r = 0.0f;  // corner 0 straight below the centre
    return b;
  }
  uint8_t At(int x, int y) const { return bitmap.surface().Row(y)[x]; }
  int Count(uint8_t v) const {
    int n = 0;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x) n += At(x, y) == v;
    return n;
  }

  Context ctx;
  gfx::Bitmap bitmap;
  gfx::DrawContext dc;
};

TEST_F(ShapeBrushTest, TypeGivesFillModeAndDrawnLevel) {
  struct Case {
    int type, fill, level;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0},  {3, 0, 1},  {5, 2, 1},      {6, 0, 2},
               {8, 2, 2}, {9, 0, 0}, {13, 1, 1}, {17, 2, 2}, {256 + 4, 1, 1}};
  for (const Case& c : cases) {
    const ShapeBrush b = Make(c.type, 4, 40, 30, 20);
    EXPECT_EQ(b.fillMode, c.fill) << "type " << c.type;
    EXPECT_EQ(b.drawnLevel, c.level) << "type " << c.type;
  }
}

TEST_F(ShapeBrushTest, LowTypesDeriveDeeperLevelsPlainTypesKeepThem) {
  for (uint32_t seed = 1; seed < 40; ++seed) {
    ctx.random.Seed(seed);
    const ShapeBrush b = Make(0, 5, 55, 30, 20);
    EXPECT_EQ(b.sides[1], 5);
    EXPECT_GE(b.diameter[1], 55 / 5.5f + 1.0f - 1e-3f);
    EXPECT_LE(b.diameter[1], 55 / 1.5f + 1.0f + 1e-3f);
    EXPECT_FLOAT_EQ(b.diameter[2], (b.diameter[1] - 1.0f) / 55.0f * b.diameter[1] + 1.0f);
    EXPECT_GE(b.rate[1], 0.1f * 0.5f - 1e-6f);
    EXPECT_LE(b.rate[1], 0.1f * 1.5f + 1e-6f);
    // Level 2's rate follows the given level-1 rate, not the derived one.
    EXPECT_FLOAT_EQ(b.rate[2] / 0.2f, b.rate[1] / 0.1f);
  }
  const ShapeBrush plain = Make(9, 5, 55, 30, 20);
  EXPECT_EQ(plain.diameter[1], 30.0f);
  EXPECT_EQ(plain.diameter[2], 20.0f);
  EXPECT_EQ(plain.rate[2], 0.3f);
}

TEST_F(ShapeBrushTest, FillModesOfASquare) {
  // Type 0: filled, outlined in colour 0.
  ShapeBrush b = Make(0, 4, 20);
  SelectShapeColours(dc, b, kColour);
  DrawShape(dc, 48, 48, b);
  ReleaseShapeColours(dc);
  EXPECT_EQ(At(48, 48), kColour);
  EXPECT_EQ(At(48, 68), 0);  // corner 0, straight below
  EXPECT_GT(Count(0), 40);

  dc.FillRect(dc.Bounds(), kBackground);
  b = Make(1, 4, 20);  // filled and outlined in the colour
  SelectShapeColours(dc, b, kColour);
  DrawShape(dc, 48, 48, b);
  EXPECT_EQ(At(48, 48), kColour);
  EXPECT_EQ(At(48, 68), kColour);
  EXPECT_EQ(Count(0), 0);

  dc.FillRect(dc.Bounds(), kBackground);
  b = Make(2, 4, 20);  // hollow
  SelectShapeColours(dc, b, kColour);
  DrawShape(dc, 48, 48, b);
  EXPECT_EQ(At(48, 48), kBackground);
  EXPECT_EQ(At(48, 68), kColour);
}

TEST_F(ShapeBrushTest, NestedShapesSitOnTheCornersOfAnInvisibleOne) {
  ShapeBrush b = Make(12, 3, 30, 6, 3);  // plain type, level 1 drawn, solid outline 0
  SelectShapeColours(dc, b, kColour);
  DrawShape(dc, 48, 48, b);
  EXPECT_EQ(At(48, 48), kBackground);
  // The three corners of the level-0 triangle carry small filled triangles.
  for (int k = 0; k < 3; ++k) {
    const double a = k * 6.2831855 / 3;
    const int cx = 48 + static_cast<int>(std::sin(a) * 30);
    const int cy = 48 + static_cast<int>(std::cos(a) * 30);
    EXPECT_EQ(At(cx, cy), kColour) << "corner " << k;
  }
  // Type 6 nests once more: level 2 shapes around each level-1 corner, none at the corners.
  dc.FillRect(dc.Bounds(), kBackground);
  b = Make(15, 3, 30, 12, 4);
  SelectShapeColours(dc, b, kColour);
  DrawShape(dc, 48, 48, b);
  EXPECT_EQ(At(48, 78), kBackground);
  EXPECT_EQ(At(48, 78 + 12), kColour);
}

TEST_F(ShapeBrushTest, TwoSidesAtTheDrawnLevelDrawALine) {
  ShapeBrush b = Make(0, 2, 20);
  EXPECT_EQ(b.fillMode, kShapeFillHollow);
  SelectShapeColours(dc, b, kColour);
  DrawShape(dc, 48, 48, b);
  EXPECT_EQ(At(48, 50), kColour);  // on the vertical line through the centre
  EXPECT_EQ(At(50, 48), kBackground);
}

TEST_F(ShapeBrushTest, SmallDrawnLevelBecomesARoundDot) {
  ShapeBrush b = Make(12, 4, 30, 3, 3);  // level 1 drawn with diameter 3 < 4
  EXPECT_EQ(b.sides[1], 1);
  SelectShapeColours(dc, b, kColour);
  EXPECT_EQ(dc.pen().width, 3);
  EXPECT_EQ(dc.pen().color, kColour);
}

TEST_F(ShapeBrushTest, VerticalSegmentStartsOnePixelToTheRight) {
  ShapeBrush b = Make(9, 1, 1);  // a plain thin dot: the segment is one line
  SelectShapeColours(dc, b, kColour);
  ShapeSegment(dc, 20, 10, 20, 40, b);
  EXPECT_EQ(At(21, 10), kColour);
  EXPECT_EQ(At(20, 10), kBackground);
  EXPECT_EQ(At(20, 39), kColour);
}

TEST_F(ShapeBrushTest, SegmentStampsEverySpacingPlusOnePixelsAndKeepsTheRecord) {
  // Level 0 is a single corner at the centre itself, level 1 a one-pixel dot on it.
  ShapeBrush b = Make(12, 1, 0, 1, 1, 4);
  const ShapeBrush before = b;
  SelectShapeColours(dc, b, kColour);
  ShapeSegment(dc, 60, 50, 10, 50, b);
  // Stamps from (10, 50) towards (60, 50): x = 10, 15, ..., 55.
  int stamps = 0;
  for (int x = 0; x < 96; ++x) stamps += At(x, 50) == kColour;
  EXPECT_EQ(stamps, 10);
  EXPECT_EQ(At(10, 50), kColour);
  EXPECT_EQ(At(55, 50), kColour);
  EXPECT_EQ(At(11, 50), kBackground);
  EXPECT_EQ(0, std::memcmp(&before, &b, sizeof b));
}

TEST_F(ShapeBrushTest, FarAwayEndPointsOnlyWalkTheVisibleStretch) {
  ShapeBrush b = Make(12, 1, 0, 1, 1, 4);
  SelectShapeColours(dc, b, kColour);
  ShapeSegment(dc, 2000000000, 50, -2000000000, 50, b);
  // Stamps every 5 pixels from x = -2e9 fall on the multiples of 5.
  int stamps = 0;
  for (int x = 0; x < 96; ++x) stamps += At(x, 50) == kColour;
  EXPECT_EQ(stamps, 20);
  EXPECT_EQ(At(95, 50), kColour);
}

}  // namespace
}  // namespace velmo
