// The Line module: the area swept by a segment whose two end points bounce around a box a
// little larger than the surface. Each frame fills the quadrilateral between the segment's
// new and previous positions in a colour that ramps up and down the palette (optionally in
// colour bands), replicated into rotational copies and tiles; the trail eraser fills the
// quadrilateral of an earlier frame in colour 0.
#include <cstdint>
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

// Moves a segment whose ends bounce inside a box and fills the area it sweeps each frame, in one
// colour or in bands. InitializeLine places the four corners and gives the eraser the same start
// and velocities. DrawLine hands LineArtDraw three callbacks, run in this order: ramp the colour
// and refresh animated controls; move and draw the head; once the ring's lag is due, move the
// eraser and fill in colour 0. Each frame's snapshot goes through the ring, so the eraser replays
// stored symmetry and tiling instead of the current ones.
enum LineSlot : int {
  kDeltaX1 = 0,
  kDeltaY1 = 1,
  kDeltaX2 = 2,
  kDeltaY2 = 3,
  kX1 = 4,
  kY1 = 5,
  kX2 = 6,
  kY2 = 7,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kSymmetry = 14,
  kSweep = 15,
  kTrailLength = 18,
  kColors = 20,
  kBandType = 21,
  kRate = 22,
};

// Equals the largest value InitializeLine passes to the ring, 3 * 100 for the longest trail. A
// longer trail or a larger factor needs a larger ring.
constexpr int32_t kRingSize = 300;
constexpr int32_t kPaletteSize = 236;

// The parameters that shaped one frame, as the eraser replays them.
struct LineSnapshot {
  int32_t symmetry;
  int32_t sweep;
  int32_t xTiling;
  int32_t yTiling;
  int32_t tileType;
  int32_t unused;  // always 0
};

struct LineState {
  int32_t xmax, xmin, ymax, ymin;  // bounce box
  Point centre;                    // centre of the rotational copies
  int32_t colour;                  // current fill colour c
  int32_t colourStep;              // signed; starts as "Rate"
  Point head[4];                   // P0..P3: P0-P1 now, P3-P2 a frame ago
  Point eraser[4];                 // retraces the head's motion `lag` frames later
  Point headVelocity[4];
  Point eraserVelocity[4];
  uint32_t deadline;
  TrailRing<LineSnapshot, kRingSize> ring;
  LineSnapshot snapshot;
  int32_t bandCount;
  int32_t bandType;    // 0 ascending, 1 alternating
  int32_t bandToggle;  // flips per band in alternating mode
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

// Moves each point one step, with x and y handled separately. The result depends only on position,
// velocity and the box, which is what lets the eraser repeat the head's path.
void BouncePoints(const LineState& s, Point* points, Point* velocities) {
  for (int k = 0; k < 4; ++k) {
    Point& p = points[k];
    Point& v = velocities[k];
    // A step that would leave the box is not taken: the coordinate rests for one frame and the
    // velocity flips. With xmax 705, x = 690 and v = 32, the sum 722 is too far, so x stays 690
    // and the next frame gives 658. xmin itself can be reached, xmax cannot.
    if (p.x + v.x >= s.xmax || p.x + v.x < s.xmin)
      v.x = -v.x;
    else
      p.x += v.x;
    if (p.y + v.y >= s.ymax || p.y + v.y < s.ymin)
      v.y = -v.y;
    else
      p.y += v.y;
  }
}

int32_t ModPalette(int32_t v) {
  // The remainder takes the sign of v, and the descending ramp can go below zero: colour 0, band
  // 399 gives 0 + 235 - 399 = -164, which wraps to 72.
  const int32_t m = v % kPaletteSize;
  return m < 0 ? m + kPaletteSize : m;
}

// One tile copy in colour bands from side Q1-Q2 (band 0) to side Q0-Q3 (band n-1).
void DrawBandedQuad(gfx::DrawContext& dc, LineState& s, std::span<const Point> q) {
  const int32_t n = s.bandCount;
  // A single band uses the pen and brush the caller has selected.
  if (n <= 1) {
    dc.Polygon(q);
    return;
  }
  auto along = [n](Point a, Point b, int32_t i) {  // (a * i + b * (n - i)) / n
    // The products are 64-bit so that large coordinates times the band count cannot overflow. With
    // a.x = 0, b.x = 100 and n = 4, i = 1 gives 75, so band 0 covers 100 to 75.
    return Point{static_cast<int32_t>((int64_t{a.x} * i + int64_t{b.x} * (n - i)) / n),
                 static_cast<int32_t>((int64_t{a.y} * i + int64_t{b.y} * (n - i)) / n)};
  };
  for (int32_t i = 0; i < n; ++i) {
    // The edge at i + 1 is computed exactly as the next band's edge at i, so rounding leaves no
    // gap between neighbouring bands.
    const Point band[4] = {along(q[0], q[1], i), along(q[3], q[2], i), along(q[3], q[2], i + 1),
                           along(q[0], q[1], i + 1)};
    int32_t colour = ModPalette(s.colour + i);
    if (s.bandType == 1) {
      // The toggle flips before it is tested, so from 0 the first band ascends and the second
      // descends. With colour 10 the bands get 10, 8, 12, 6. It carries on into the next copy, so
      // an odd band count starts that copy on the other ramp.
      s.bandToggle ^= 1;
      if (!s.bandToggle) colour = ModPalette(s.colour + 235 - i);
    }
    const gfx::Pen pen = dc.SelectPen(gfx::Pen::Solid(1, static_cast<gfx::Color>(colour)));
    const gfx::Brush brush = dc.SelectBrush(gfx::Brush::Solid(static_cast<gfx::Color>(colour)));
    dc.Polygon(band);
    // Puts back the caller's pen and brush, which SelectPen and SelectBrush returned above.
    dc.SelectPen(pen);
    dc.SelectBrush(brush);
  }
}

void DrawReplicatedQuad(gfx::DrawContext& dc, LineState& s, const Point* points,
                        const LineSnapshot& entry, bool erasing) {
  Point rotated[4];
  Point placed[4];
  // Symmetry, sweep and tiling come from the ring entry, not from the current snapshot, which may
  // have changed since that frame was drawn.
  const TileGrid grid{entry.xTiling, entry.yTiling, entry.tileType};
  ForEachRotation(entry.symmetry, entry.sweep, s.centre, std::span<const Point>(points, 4), rotated,
                  [&](std::span<const Point> copy) {
                    ReplicateInTiles(dc, grid, copy, placed,
                                     [&](std::span<const Point> q, const TileCell&) {
                                       // The eraser fills the undivided quadrilateral with the
                                       // caller's brush; bands and the toggle play no part.
                                       if (erasing)
                                         dc.Polygon(q);
                                       else
                                         DrawBandedQuad(dc, s, q);
                                     });
                  });
}

int32_t DefineLineControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kDeltaX1, 0, "Delta X1", 0, 50, 0, 50, 5, 0, 10, 0},
      {kDeltaY1, 1, "Delta Y1", 0, 50, 0, 50, 5, 0, 10, 0},
      {kDeltaX2, 2, "Delta X2", 0, 50, 0, 50, 5, 0, 10, 0},
      {kDeltaY2, 3, "Delta Y2", 0, 50, 0, 50, 5, 0, 10, 0},
      {kX1, 4, "X1", 0, 100, 0, 100, 25, 0, 10, 0},
      {kY1, 5, "Y1", 0, 100, 0, 100, 25, 0, 10, 1},
      {kX2, 6, "X2", 0, 100, 0, 100, 75, 0, 10, 1},
      {kY2, 7, "Y2", 0, 100, 0, 100, 75, 0, 10, 1},
      DurationControl(16, 30),
      StrengthControl(9),
      XTilingControl(kXTiling, 10),
      YTilingControl(kYTiling, 11),
      TileTypeControl(kTileType, 12),
      {kSymmetry, 14, "Symmetry", 1, 20, 1, 20, 3, 0, 10, 1},
      SweepControl(kSweep),
      {kTrailLength, 8, "Trail Length", 1, 100, 1, 100, 100, 0, 10, 0},
      {kColors, -1, "Colors", 1, 400, 1, 400, 1, 0, 10, 0},
      {kBandType, -1, "Type", 0, 1, 0, 1, 0, 0, 10, 0},
      {kRate, -1, "Rate", 1, 100, 1, 100, 1, 0, 10, 0},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t AllocateLine(ModuleRecord* r) {
  MakeState<LineState>(r);
  return 0;
}

int32_t InitializeLine(ModuleRecord* r) {
  LineState* s = r->State<LineState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  const PlaneSize plane = PlaneSizeOf(r);
  const int32_t w = plane.width;
  const int32_t h = plane.height;

  // The deltas scale with a third of the row stride: at a stride of 1920, a delta of 5 gives 5 *
  // 640 / 100 = 32 pixels per frame.
  const Point v0{StrideScale(Value(r, kDeltaX1), plane.stride),
                 StrideScale(Value(r, kDeltaY1), plane.stride)};
  const Point v1{StrideScale(Value(r, kDeltaX2), plane.stride),
                 StrideScale(Value(r, kDeltaY2), plane.stride)};
  s->headVelocity[0] = s->headVelocity[3] = v0;
  s->headVelocity[1] = s->headVelocity[2] = v1;
  s->head[0] = {w * Value(r, kX1) / 100, h * Value(r, kY1) / 100};
  s->head[1] = {w * Value(r, kX2) / 100, h * Value(r, kY2) / 100};
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));

  s->snapshot = LineSnapshot{Value(r, kSymmetry), Value(r, kSweep),    Value(r, kXTiling),
                             Value(r, kYTiling),  Value(r, kTileType), 0};
  s->bandCount = Value(r, kColors);
  s->bandType = Value(r, kBandType);
  s->colourStep = Value(r, kRate);
  s->bandToggle = 0;

  s->centre = {w >> 1, h >> 1};
  // The box reaches past the surface on every side. For a width of 640 and a stride of 1920 the
  // inset is 64, so xmin is -65 and xmax 705.
  const int32_t inset = StrideScale(10, plane.stride);
  s->xmax = w + inset + 1;
  s->xmin = -inset - 1;
  s->ymax = h + inset + 1;
  s->ymin = -inset - 1;

  // Corners 2 and 3 start one step behind 1 and 0 with the same velocities. The first move brings
  // them to the starting segment, and at steady speeds they follow one frame late, bounces
  // included.
  s->head[2] = {s->head[1].x - v1.x, s->head[1].y - v1.y};
  s->head[3] = {s->head[0].x - v0.x, s->head[0].y - v0.y};
  // Runs after all four head corners and velocities are set; the eraser needs an exact copy to
  // retrace the motion.
  for (int k = 0; k < 4; ++k) {
    s->eraser[k] = s->head[k];
    s->eraserVelocity[k] = s->headVelocity[k];
  }
  s->ring.Restart(3 * Value(r, kTrailLength));
  // RampColour runs before the first drawing, so the first frame is filled with the colour equal
  // to "Rate", not 0.
  s->colour = 0;
  return 0;
}

// The colour index bounces between 0 and 235 by the colour step.
void RampColour(LineState& s) {
  s.colour += s.colourStep;
  // Overshoot is clamped to the end it passed. With a step of 1 the colour goes 234, 235, 235, 234
  // at the top but 1, 0, 1 at the bottom, because reaching 0 already turns it round.
  if (s.colour > 235 || s.colour < 1) {
    s.colourStep = -s.colourStep;
    s.colour = s.colour > 235 ? 235 : 0;
  }
}

// An animated speed keeps the direction the point is moving in (0 counts as positive).
int32_t WithSignOf(int32_t magnitude, int32_t direction) {
  return direction < 0 ? -magnitude : magnitude;
}

void RefreshLineControls(ModuleRecord* r, LineState& s) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  struct Speed {
    int slot;
    int32_t Point::*axis;
    int first, second;
  };
  const Speed speeds[] = {{kDeltaX1, &Point::x, 0, 3},
                          {kDeltaY1, &Point::y, 0, 3},
                          {kDeltaX2, &Point::x, 1, 2},
                          {kDeltaY2, &Point::y, 1, 2}};
  for (const Speed& sp : speeds) {
    if (!host.ControlIsAnimated(c.source[sp.slot])) continue;
    UpdateAnimatedSlot(r, sp.slot);
    const int32_t v = WithSignOf(c.value[sp.slot], s.headVelocity[sp.first].*sp.axis);
    s.headVelocity[sp.first].*sp.axis = v;
    s.headVelocity[sp.second].*sp.axis = v;
  }
  struct Framed {
    int slot;
    int32_t LineSnapshot::*field;
  };
  const Framed framed[] = {{kXTiling, &LineSnapshot::xTiling},
                           {kYTiling, &LineSnapshot::yTiling},
                           {kSymmetry, &LineSnapshot::symmetry},
                           {kSweep, &LineSnapshot::sweep}};
  // Runs inside refresh, before LineArtDraw copies the snapshot to the ring's head, so a change
  // takes effect in the same frame and is kept for its eraser. The tile type is not refreshed and
  // holds until the next restart.
  for (const Framed& f : framed) {
    if (!host.ControlIsAnimated(c.source[f.slot])) continue;
    UpdateAnimatedSlot(r, f.slot);
    s.snapshot.*f.field = c.value[f.slot];
  }
}

int32_t DrawLine(ModuleRecord* r) {
  LineState* s = r->State<LineState>();
  if (s == nullptr) return 0;
  PlaneCanvas canvas = PlaneCanvasOf(r);
  gfx::DrawContext& dc = canvas.dc;
  return LineArtDraw(
      r, s->ring, s->snapshot, s->deadline, InitializeLine,
      [&] {
        RampColour(*s);
        RefreshLineControls(r, *s);
      },
      [&](LineSnapshot& entry) {
        BouncePoints(*s, s->head, s->headVelocity);
        // Both fills rely on this pen: LineArtDraw runs this callback before the eraser on the
        // same context, which starts out with a solid pen. Bands select their own.
        dc.SelectPen(gfx::Pen::Null());
        dc.SelectBrush(gfx::Brush::Solid(static_cast<gfx::Color>(s->colour)));
        DrawReplicatedQuad(dc, *s, s->head, entry, false);
        dc.SelectBrush(gfx::Brush::Solid(0));
        // Sets the ramp on which the next frame's first band starts, whatever the number of bands
        // and copies drawn in this one.
        s->bandToggle = s->ring.frameCounter & 1;
      },
      [&](LineSnapshot& entry) {
        // The eraser moves only when it is due, one step per erased frame, and so stays the ring's
        // lag behind the head.
        BouncePoints(*s, s->eraser, s->eraserVelocity);
        dc.SelectBrush(gfx::Brush::Solid(0));
        DrawReplicatedQuad(dc, *s, s->eraser, entry, true);
        dc.SelectBrush(gfx::Brush::Solid(0));
      });
}

int32_t FreeLine(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Line, ModuleOps{DefineLineControls, DrawLine, AllocateLine, InitializeLine,
                                      FreeLine});

}  // namespace velmo
