// The Bezier module: chained cubic Bezier curves whose control points bounce around the
// surface, stroked with a pen of the module's colour and width, replicated into rotational
// copies about a movable centre and into tiles; the trail eraser strokes the curves of an
// earlier frame in colour 0 with the width they were drawn with.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "lineart/line_art.h"
#include "lineart/replication.h"
#include "lineart/trail_ring.h"

namespace velmo {
namespace {

// Moves a set of points along straight lines that bounce inside a box slightly larger than the
// surface, and strokes chained cubic curves over them, copied by rotation and tiling.
// InitializeBezier fills one BezierState with the settings, the box and the scattered points and
// restarts the ring; DrawBezier then hands LineArtDraw one callback each for refreshing controls,
// drawing and erasing. The last two run the same MovePoints and DrawReplicatedCurves on separate
// point sets, steered by the BezierSnapshot passed in. The eraser can therefore retrace the head
// only if both sets start equal and meet the same snapshots in the same order.
enum BezierSlot : int {
  kBeziers = 0,
  kTrailLength = 2,
  kWidth = 3,
  kSpeed = 4,
  kXCenter = 5,
  kYCenter = 6,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kSymmetry = 14,
  kSweep = 15,
  kColorIndex = 19,
};

constexpr int32_t kRingSize = 300;
constexpr int kPointRoom = 210;
// Raising the limit of "Beziers" means raising this too, because DrawReplicatedCurves rotates all
// P points into an array of this size.
constexpr int kMaxPoints = 2 * 20 + 4;  // "Beziers" at most 20

// The parameters that shaped one frame, as the eraser replays them.
struct BezierSnapshot {
  int32_t symmetry;
  int32_t sweep;
  int32_t xTiling;
  int32_t yTiling;
  int32_t penWidth;  // pixels
  int32_t step;      // pixels per frame
  int32_t tileType;
  int32_t xCenter;  // percent of W
  int32_t yCenter;  // percent of H
};

// The box limits and pointCount serve both point sets and are settled in InitializeBezier, so an
// animated pen width alters the stroke but not where the points bounce.
struct BezierState {
  int32_t curveSetting;  // B = "Beziers" at Initialize
  int32_t xmax, xmin, ymax, ymin;
  int32_t pointCount;  // P = 2B + 4
  int32_t colour;
  Point head[kPointRoom];
  Point eraser[kPointRoom];
  Point headDirection[kPointRoom];  // components +1 or -1
  Point eraserDirection[kPointRoom];
  uint32_t deadline;
  TrailRing<BezierSnapshot, kRingSize> ring;
  BezierSnapshot snapshot;
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

// A coordinate whose next step would leave the half-open range from min to max stays put for that
// call and only its direction flips. With xmax 662, x 660 and step 5, 665 is refused, so x stays
// 660 and the next call gives 655. The step comes from the entry so that the eraser repeats the
// speed of the frame it replays.
void MovePoints(const BezierState& s, Point* points, Point* directions,
                const BezierSnapshot& entry) {
  const int32_t step = entry.step;
  for (int i = 0; i < s.pointCount; ++i) {
    Point& p = points[i];
    Point& d = directions[i];
    const int32_t nx = p.x + step * d.x;
    if (nx >= s.xmax || nx < s.xmin)
      d.x = -d.x;
    else
      p.x = nx;
    const int32_t ny = p.y + step * d.y;
    if (ny >= s.ymax || ny < s.ymin)
      d.y = -d.y;
    else
      p.y = ny;
  }
}

// One curve for each started pair of "Beziers".
int32_t DrawnCurves(const BezierState& s) {
  // Curve j uses points 2j to 2j + 3, so neighbouring curves share two points. B = 5 gives 3
  // curves that reach point 7, within the P = 14 points.
  return (s.curveSetting + 1) / 2;
}

void StrokeCurveInTiles(gfx::DrawContext& dc, const BezierSnapshot& entry,
                        std::span<const Point> curve) {
  Point placed[4];
  const TileGrid grid{entry.xTiling, entry.yTiling, entry.tileType, TileMirroring::kAlways};
  ReplicateInTiles(dc, grid, curve, placed,
                   [&](std::span<const Point> q, const TileCell&) { dc.PolyBezier(q); });
}

void DrawReplicatedCurves(gfx::DrawContext& dc, const BezierState& s, const Point* points,
                          const BezierSnapshot& entry) {
  const int32_t curves = DrawnCurves(s);
  const int32_t copies = entry.symmetry;
  if (copies == 1) {
    for (int32_t j = 0; j < curves; ++j)
      StrokeCurveInTiles(dc, entry, std::span<const Point>(points + 2 * j, 4));
    return;
  }
  // Integer percentages: width 640 at 50 gives 320. The centre comes from the entry, so erasing
  // turns about the centre that the frame was drawn with.
  const Point centre{dc.target().width * entry.xCenter / 100,
                     dc.target().height * entry.yCenter / 100};
  const float step = SymmetryStep(entry.sweep, copies);
  Point scratch[kMaxPoints];
  for (int32_t k = 0; k < copies; ++k) {
    const float angle = SymmetryAngle(k, step);
    // Each copy is turned from the unrotated points, not from the previous copy, so rounding does
    // not build up from copy to copy.
    for (int32_t i = 0; i < s.pointCount; ++i) scratch[i] = RotateAbout(points[i], centre, angle);
    for (int32_t j = 0; j < curves; ++j)
      StrokeCurveInTiles(dc, entry, std::span<const Point>(scratch + 2 * j, 4));
  }
}

int32_t DefineBezierControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kBeziers, 0, "Beziers", 1, 20, 1, 20, 1, 0, 10, 0},
      {kTrailLength, 2, "Trail Length", 1, 100, 1, 100, 100, 0, 10, 0},
      {kWidth, 3, "Width", 1, 100, 1, 100, 1, 0, 10, 1},
      {kSpeed, 4, "Speed", 1, 100, 1, 100, 4, 0, 10, 1},
      {kXCenter, -1, "X Center", 0, 100, 0, 100, 50, 0, 10, 1},
      {kYCenter, -1, "Y Center", 0, 100, 0, 100, 50, 0, 10, 1},
      DurationControl(5, 30),
      StrengthControl(9),
      XTilingControl(kXTiling, 6),
      YTilingControl(kYTiling, 7),
      TileTypeControl(kTileType, 8, 3),
      {kSymmetry, 1, "Symmetry", 1, 32, 1, 32, 10, 0, 10, 1},
      SweepControl(kSweep),
      {kColorIndex, -1, "Color Index", 0, 235, 0, 235, 235, 0, 10, 1},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t AllocateBezier(ModuleRecord* r) {
  MakeState<BezierState>(r);
  return 0;
}

int32_t InitializeBezier(ModuleRecord* r) {
  BezierState* s = r->State<BezierState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  const PlaneSize plane = PlaneSizeOf(r);

  s->curveSetting = Value(r, kBeziers);
  const int32_t penWidth = StrideScale(Value(r, kWidth), plane.stride) + 1;
  // The values are positional and must follow the field order of BezierSnapshot; all fields are
  // int32_t, so a swapped pair would still compile.
  s->snapshot = BezierSnapshot{
      Value(r, kSymmetry), Value(r, kSweep),   Value(r, kXTiling),
      Value(r, kYTiling),  penWidth,           StrideScale(Value(r, kSpeed), plane.stride) + 1,
      Value(r, kTileType), Value(r, kXCenter), Value(r, kYCenter)};
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  s->colour = Value(r, kColorIndex);
  s->pointCount = 2 * s->curveSetting + 4;
  // The box reaches 20 pixels plus the pen width beyond each edge, so points can leave the surface
  // before they turn back. Width 640 with pen width 3 lets x run from -23 up to, but not
  // including, 663.
  s->xmax = plane.width + penWidth + 20;
  s->xmin = -20 - penWidth;
  s->ymax = plane.height + penWidth + 20;
  s->ymin = -20 - penWidth;
  ScatterPoints(host.random(), *s, plane.width, plane.height);
  // Three frames for each unit of trail length: the maximum of 100 gives 300, exactly kRingSize.
  s->ring.Restart(3 * Value(r, kTrailLength));
  return 0;
}

void RefreshBezierControls(ModuleRecord* r, BezierState& s, int32_t stride) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  struct Framed {
    int slot;
    int32_t BezierSnapshot::*field;
    bool scaled;  // through StrideScale + 1
  };
  const Framed framed[] = {
      {kWidth, &BezierSnapshot::penWidth, true},     {kSpeed, &BezierSnapshot::step, true},
      {kXCenter, &BezierSnapshot::xCenter, false},   {kYCenter, &BezierSnapshot::yCenter, false},
      {kXTiling, &BezierSnapshot::xTiling, false},   {kYTiling, &BezierSnapshot::yTiling, false},
      {kSymmetry, &BezierSnapshot::symmetry, false}, {kSweep, &BezierSnapshot::sweep, false},
  };
  // Scaled values are computed just as in InitializeBezier. Tile type, curve count and trail
  // length are not in the list and hold until the next initialization.
  for (const Framed& f : framed) {
    if (!host.ControlIsAnimated(c.source[f.slot])) continue;
    UpdateAnimatedSlot(r, f.slot);
    s.snapshot.*f.field = f.scaled ? StrideScale(c.value[f.slot], stride) + 1 : c.value[f.slot];
  }
  if (host.ControlIsAnimated(c.source[kColorIndex])) {
    UpdateAnimatedSlot(r, kColorIndex);
    s.colour = c.value[kColorIndex];
  }
}

int32_t DrawBezier(ModuleRecord* r) {
  BezierState* s = r->State<BezierState>();
  if (s == nullptr) return 0;
  PlaneCanvas canvas = PlaneCanvasOf(r);
  gfx::DrawContext& dc = canvas.dc;
  return LineArtDraw(
      r, s->ring, s->snapshot, s->deadline, InitializeBezier,
      [&] { RefreshBezierControls(r, *s, canvas.stride); },
      [&](BezierSnapshot& entry) {
        MovePoints(*s, s->head, s->headDirection, entry);
        // The colour is read from the state and not recorded in the entry, since the eraser
        // strokes in 0 whatever the colour was.
        dc.SelectPen(gfx::Pen::Solid(entry.penWidth, static_cast<gfx::Color>(s->colour)));
        DrawReplicatedCurves(dc, *s, s->head, entry);
        dc.SelectPen(gfx::Pen::Solid(1, 0));
      },
      [&](BezierSnapshot& entry) {
        MovePoints(*s, s->eraser, s->eraserDirection, entry);
        dc.SelectPen(gfx::Pen::Solid(entry.penWidth, 0));
        DrawReplicatedCurves(dc, *s, s->eraser, entry);
        dc.SelectPen(gfx::Pen::Solid(1, 0));
      });
}

int32_t FreeBezier(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Bezier, ModuleOps{DefineBezierControls, DrawBezier, AllocateBezier,
                                        InitializeBezier, FreeBezier});

}  // namespace velmo
