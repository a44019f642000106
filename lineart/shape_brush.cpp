// Shape brush set-up, colours and stamping. Corner k of a level lies at angle k * 2pi/n plus
// the level's rotation, measured so that corner 0 of an unrotated shape sits straight below
// the centre (x + sin a * d, y + cos a * d). Nesting is a recursion over the level index.
#include "lineart/shape_brush.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/module_host.h"
#include "platform/gfx/line_walk.h"
#include "platform/numeric.h"

namespace velmo {

namespace {

constexpr int kMaxSides = 255;

float RandomUnit(Random& random) {
  return static_cast<float>(random.Next()) / 32767.0f;
}

void DrawShapeAtDepth(gfx::DrawContext& dc, int32_t x, int32_t y, const ShapeBrush& b, int depth) {
  const int level = b.drawnLevel;
  if (depth == level && b.sides[depth] < 2) {
    dc.MoveTo({x, y});
    dc.LineTo({x + 1, y + 1});
    return;
  }
  const int n = b.sides[depth];
  if (n == 0) return;
  gfx::Point corners[kMaxSides];
  const float step = 6.2831855f / static_cast<float>(n);
  const double d = b.diameter[depth];
  float a = 0.0f;
  for (int k = 0; k < n; ++k) {
    const double turn = static_cast<double>(a + b.rotation[depth]);
    corners[k] = {x + TruncToInt(std::sin(turn) * d), y + TruncToInt(std::cos(turn) * d)};
    a += step;
  }
  if (depth < level) {
    for (int k = 0; k < n; ++k) DrawShapeAtDepth(dc, corners[k].x, corners[k].y, b, depth + 1);
  } else if (n == 2) {
    dc.MoveTo(corners[0]);
    dc.LineTo(corners[1]);
  } else {
    dc.Polygon(std::span<const gfx::Point>(corners, n));
  }
}

// How far a stamped shape can reach from its centre: the three diameters and the pen.
int64_t ShapeReach(const ShapeBrush& b, const gfx::DrawContext& dc) {
  double reach = 2.0 + dc.pen().width;
  for (int i = 0; i <= b.drawnLevel && i < 3; ++i) reach += std::fabs(b.diameter[i]);
  return reach < 1e6 ? static_cast<int64_t>(reach) : int64_t{1000000};
}

// Stamps on every (spacing + 1)-th pixel of the walk from `from` to `to` (end excluded),
// turning the levels by their rates after each stamp. Only the stretch of the walk whose
// stamps can touch the clip is walked; the stamps before it only turn the levels.
void StampAlongWalk(gfx::DrawContext& dc, gfx::Point from, gfx::Point to, ShapeBrush& b) {
  const int64_t reach = ShapeReach(b, dc);
  const gfx::Rect clip = dc.ClipBox();
  auto widen = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  const gfx::Rect window{widen(clip.left - reach), widen(clip.top - reach),
                         widen(clip.right + reach), widen(clip.bottom + reach)};
  const gfx::WalkRange range = gfx::LineWalkRangeWithin(from, to, window);
  if (range.first >= range.last) return;
  // A negative spacing never returns the counter to 0: only the first pixel is stamped.
  if (b.spacing < 0) {
    if (range.first == 0) DrawShapeAtDepth(dc, from.x, from.y, b, 0);
    return;
  }
  const int64_t period = int64_t{b.spacing} + 1;
  const int64_t skipped = (range.first + period - 1) / period;
  if (skipped > 0)
    for (int i = 0; i < 3; ++i)
      b.rotation[i] += static_cast<float>(b.rate[i] * static_cast<double>(skipped));
  gfx::WalkLineSteps(from, to, range.first, range.last, [&](int32_t x, int32_t y, int64_t i) {
    if (i % period != 0) return;
    DrawShapeAtDepth(dc, x, y, b, 0);
    for (int k = 0; k < 3; ++k) b.rotation[k] += b.rate[k];
  });
}

}  // namespace

void SetupShapeBrush(ModuleHost host, const uint8_t sides[3], int32_t type, int32_t spacing,
                     const int32_t diameters[3], const float rates[3], ShapeBrush* brush) {
  Random& random = host.random();
  const uint8_t t8 = static_cast<uint8_t>(type);
  const bool plain = t8 > 8;
  const float scale = 1.0f / (RandomUnit(random) * 4.0f + 1.5f);
  const float rateFactor = RandomUnit(random) + 0.5f;
  const int t = t8 % 9;
  brush->fillMode = static_cast<uint8_t>(t % 3);
  brush->drawnLevel = static_cast<uint8_t>(t / 3);
  for (int i = 0; i < 3; ++i) {
    brush->sides[i] = sides[i];
    brush->diameter[i] = static_cast<float>(diameters[i]);
    brush->rotation[i] = RandomUnit(random);
    brush->rate[i] = rates[i];
  }
  brush->sides[3] = 0;
  if (!plain) {
    for (int i = 0; i < 2; ++i) {
      brush->sides[i + 1] = brush->sides[i];
      brush->diameter[i + 1] = scale * brush->diameter[i] + 1.0f;
      brush->rate[i + 1] = rateFactor * rates[i];
    }
  }
  const int level = brush->drawnLevel;
  if (brush->sides[level] == 2) brush->fillMode = kShapeFillHollow;
  if (brush->diameter[level] < 4.0f) brush->sides[level] = 1;
  brush->spacing = spacing;
  brush->counter = 0;
  brush->pad[0] = brush->pad[1] = 0;
}

void SelectShapeColours(gfx::DrawContext& dc, const ShapeBrush& brush, uint8_t colour) {
  const int level = brush.drawnLevel;
  if (brush.sides[level] < 2) {
    dc.SelectPen(gfx::Pen::Solid(TruncToInt(brush.diameter[level]), colour));
    return;
  }
  switch (brush.fillMode) {
    case kShapeFillOutlinedBlack:
      dc.SelectPen(gfx::Pen::Solid(1, 0));
      dc.SelectBrush(gfx::Brush::Solid(colour));
      break;
    case kShapeFillSolid:
      dc.SelectPen(gfx::Pen::Solid(1, colour));
      dc.SelectBrush(gfx::Brush::Solid(colour));
      break;
    default:
      dc.SelectPen(gfx::Pen::Solid(1, colour));
      dc.SelectBrush(gfx::Brush::Null());
      break;
  }
}

void ReleaseShapeColours(gfx::DrawContext& dc) {
  dc.SelectPen(gfx::Pen::Solid(1, 0));
  dc.SelectBrush(gfx::Brush::Solid(0));
}

void DrawShape(gfx::DrawContext& dc, int32_t x, int32_t y, const ShapeBrush& brush) {
  DrawShapeAtDepth(dc, x, y, brush, 0);
}

void ShapeSegment(gfx::DrawContext& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  const ShapeBrush& brush) {
  if (x1 == x2) x1 += 1;
  if (brush.sides[0] <= 1 && brush.drawnLevel == 0) {
    dc.MoveTo({x1, y1});
    dc.LineTo({x2, y2});
    return;
  }
  ShapeBrush b = brush;
  b.counter = 0;
  const int64_t length =
      std::max<int64_t>({std::llabs(int64_t{x1} - x2), std::llabs(int64_t{y1} - y2), int64_t{1}});
  // Rates scale with the stamps along the segment. Segments shorter than the spacing stamp
  // once, before any rate is applied, so their quotient of 0 leaves the rates alone.
  const int64_t stamps = b.spacing > 0 ? length / b.spacing : 0;
  if (stamps != 0)
    for (float& r : b.rate) r = static_cast<float>(r / static_cast<double>(stamps));
  StampAlongWalk(dc, {x2, y2}, {x1, y1}, b);
}

}  // namespace velmo
