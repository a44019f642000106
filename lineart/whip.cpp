// The Whip module: cubic curves whose control points bounce around the surface, drawn as a
// chain of short segments along each curve, every segment stamped with the shape brush. Along
// a curve the colour steps from segment to segment, the shape diameters pulse sinusoidally and
// the shapes turn. Curves are replicated into rotational copies and tiles; the trail eraser
// replays the parameters of an earlier frame in colour 0.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "lineart/line_art.h"
#include "lineart/replication.h"
#include "lineart/shape_brush.h"
#include "lineart/trail_ring.h"

namespace velmo {
namespace {

// Moves bouncing control points and strokes cubic curves between them, while an eraser repaints
// older frames in colour 0. InitializeWhip fills WhipState from the controls, scatters the points
// and restarts the trail ring; DrawWhip hands LineArtDraw callbacks that update the frame
// parameters, draw the head and replay the eraser. Both drawing callbacks use the same chain from
// DrawWhips down to DrawWhipCurve, the head on the live frame and the eraser on a recorded one.
// Head and eraser own separate points and directions, so the eraser finds the old strokes only by
// repeating the same steps.
enum WhipSlot : int {
  kWhips = 0,
  kTrailLength = 2,
  kSpeed = 4,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kSymmetry = 14,
  kSweep = 15,
  kAngularity = 16,
  kDensity = 17,
  kFrequency = 18,
  kOffset = 19,
  kShapeType = 20,
  kDiameter = 21,
  kRotation = 22,
  kSides = 23,
};
constexpr int kLevelSlotStride = 3;  // "Diameter (2)" etc. follow three slots later

// Equals the top of the Trail Length row: a lag of 100 makes Erases() false and the trail stays,
// while 99 is the longest trail that gets erased.
constexpr int32_t kRingSize = 100;
// Must hold 2 * Whips + 4 points; the row's maximum of 20 needs 44, and 210 is enough for up to
// 103.
constexpr int kPointRoom = 210;
constexpr int32_t kBounceMargin = 70;
constexpr int32_t kTopColour = 235;
constexpr float kFrequencyScale = 0.033333335f;
constexpr float kOffsetScale = 0.0033333334f;
constexpr float kRotationScale = 0.007f;
constexpr float kInitialPhase = -10000.0f;
// The colour argument that asks a curve to be drawn in colour 0 without stepping.
constexpr int32_t kEraseMarker = -1;

// The parameters that shaped one frame; also the trail ring entry.
struct WhipFrame {
  ShapeBrush brush;
  int32_t symmetry;
  int32_t sweep;
  int32_t xTiling;
  int32_t yTiling;
  int32_t step;  // pixels per frame
  int32_t tileType;
  float frequency;  // "Frequency" x 0.033333335
  float offset;     // "Offset" x 0.0033333334
  float phase;      // pulse phase
};

struct WhipState {
  int32_t whipSetting;  // n = "Whips" at Initialize
  int32_t lag;          // T, frames
  int32_t unusedBit;    // drawn at Initialize, never read
  int32_t xmax, xmin, ymax, ymin;
  int32_t angularity;  // A, samples per curve
  int32_t spacing;
  Point centre;
  int32_t pointCount;  // P = 2n + 4
  int32_t colour;
  int32_t colourStep;
  Point head[kPointRoom];
  Point eraser[kPointRoom];
  Point headDirection[kPointRoom];
  Point eraserDirection[kPointRoom];
  uint32_t deadline;
  TrailRing<WhipFrame, kRingSize> ring;
  WhipFrame frame;
  float accumulated[3];  // never reset after Allocate
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

// Bounces c by step between 0 and 235; returns the new value.
int32_t RampStep(int32_t c, int32_t& step) {
  // The step is a reference, so the turn at either end is remembered by the caller: 234 with step
  // 1 gives 235 and step -1, and the next call gives 234.
  c += step;
  if (c >= kTopColour) {
    step = -step;
    c = kTopColour;
  } else if (c <= 0) {
    step = -step;
    c = 0;
  }
  return c;
}

// Each axis bounces on its own. A move that would leave the range only flips the direction, so the
// point rests on that axis for one frame: with xmax 870, x 866, direction 1 and step 6, x stays
// 866 and then goes to 860. The step comes from the frame passed in, so the eraser uses the
// recorded speed even if Speed has changed since.
void MovePoints(const WhipState& s, Point* points, Point* directions, const WhipFrame& f) {
  for (int i = 0; i < s.pointCount; ++i) {
    Point& p = points[i];
    Point& d = directions[i];
    const int32_t nx = p.x + f.step * d.x;
    if (nx >= s.xmax || nx < s.xmin)
      d.x = -d.x;
    else
      p.x = nx;
    const int32_t ny = p.y + f.step * d.y;
    if (ny >= s.ymax || ny < s.ymin)
      d.y = -d.y;
    else
      p.y = ny;
  }
}

// The point at t / A of the cubic, by de Casteljau with weights A - t and t, in floats.
void EvaluateCubic(std::span<const Point> q, int32_t a, int32_t t, float* x, float* y) {
  float px[4], py[4];
  for (int i = 0; i < 4; ++i) {
    px[i] = static_cast<float>(q[i].x);
    py[i] = static_cast<float>(q[i].y);
  }
  const float wa = static_cast<float>(a - t);
  const float wt = static_cast<float>(t);
  const float fa = static_cast<float>(a);
  // Each pass blends neighbours in place; i must ascend so that entry i + 1 still holds the
  // previous pass. For x values 0, 0, 100, 100 with a = 2 and t = 1 the passes give 0, 50, 100,
  // then 25, 75, then 50. The divisor a must not be 0.
  for (int m = 3; m >= 1; --m)
    for (int i = 0; i < m; ++i) {
      px[i] = (wa * px[i] + wt * px[i + 1]) / fa;
      py[i] = (wa * py[i] + wt * py[i + 1]) / fa;
    }
  *x = px[0];
  *y = py[0];
}

// One curve as A + 1 stamped segments with pulsing diameters and a stepping colour.
void DrawWhipCurve(gfx::DrawContext& dc, const WhipState& s, std::span<const Point> q,
                   WhipFrame copy, int32_t colour, int32_t step, const float* rates) {
  // The unpulsed diameters are kept aside because the loop overwrites the brush; pulsing the
  // previous result would shrink it at every segment.
  const float d0[3] = {copy.brush.diameter[0], copy.brush.diameter[1], copy.brush.diameter[2]};
  Point previous = q[0];
  const int32_t a = s.angularity;
  for (int32_t t = 0; t <= a; ++t) {
    float sx, sy;
    EvaluateCubic(q, a, t, &sx, &sy);
    // The sine moves each diameter between 0.33 and 0.99 of its setting, 19.8 to 59.4 for 60.
    // Level i runs i * frequency ahead in phase, so the levels do not pulse in step.
    for (int i = 0; i < 3; ++i)
      copy.brush.diameter[i] = static_cast<float>(
          std::sin(static_cast<double>(static_cast<float>(i) * copy.frequency + copy.phase)) *
              (d0[i] * 0.33) +
          d0[i] * 0.66);
    uint8_t segmentColour = 0;
    // The eraser goes through the same samples, diameters and rotations as the head; it only skips
    // the ramp and keeps colour 0.
    if (colour != kEraseMarker) {
      colour = RampStep(colour, step);
      segmentColour = static_cast<uint8_t>(colour);
    }
    const Point sample{static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
    SelectShapeColours(dc, copy.brush, segmentColour);
    ShapeSegment(dc, sample.x, sample.y, previous.x, previous.y, copy.brush);
    ReleaseShapeColours(dc);
    previous = sample;
    // Rotation and phase advance on the by-value copy, so each tile's curve starts again from the
    // angles and phase of the frame.
    for (int i = 0; i < 3; ++i) copy.brush.rotation[i] += rates[i];
    copy.phase += copy.offset;
  }
}

void DrawCurveInTiles(gfx::DrawContext& dc, const WhipState& s, std::span<const Point> curve,
                      WhipFrame& f, int32_t colour, int32_t step) {
  Point placed[4];
  const TileGrid grid{f.xTiling, f.yTiling, f.tileType};
  ReplicateInTiles(dc, grid, curve, placed, [&](std::span<const Point> q, const TileCell&) {
    DrawWhipCurve(dc, s, q, f, colour, step, f.brush.rate);
  });
  // Advanced once per curve after all its tiles, so the tiles pulse alike and the next curve
  // starts one offset later. The change goes through the reference into the caller's frame.
  f.phase += f.offset;
}

// One curve per started pair of "Whips", in every rotational copy about the centre.
void DrawWhips(gfx::DrawContext& dc, const WhipState& s, const Point* points, WhipFrame& f,
               int32_t colour, int32_t step) {
  // Neighbouring curves share two points, as curve j takes points 2j to 2j + 3. Whips 3 gives two
  // curves over points 0-3 and 2-5 of the 10 that move.
  const int32_t curves = (s.whipSetting + 1) / 2;
  Point scratch[kPointRoom];
  ForEachRotation(f.symmetry, f.sweep, s.centre,
                  std::span<const Point>(points, static_cast<size_t>(s.pointCount)), scratch,
                  [&](std::span<const Point> copy) {
                    for (int32_t j = 0; j < curves; ++j)
                      DrawCurveInTiles(dc, s, copy.subspan(2 * j, 4), f, colour, step);
                  });
}

int32_t DefineWhipControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kWhips, 0, "Whips", 1, 20, 1, 20, 1, 0, 10, 0},
      {kTrailLength, 2, "Trail Length", 1, 100, 1, 100, 2, 0, 10, 0},
      {kSpeed, 4, "Speed", 1, 320, 1, 320, 6, 0, 10, 1},
      DurationControl(5, 30),
      StrengthControl(9),
      XTilingControl(kXTiling, 10),
      YTilingControl(kYTiling, 11),
      TileTypeControl(kTileType, 12),
      {kSymmetry, 1, "Symmetry", 1, 32, 1, 32, 1, 0, 10, 1},
      SweepControl(kSweep),
      {kAngularity, 14, "Angularity", 1, 100, 1, 100, 60, 0, 10, 0},
      {kDensity, 15, "Density", 1, 1000, 1, 1000, 100, 0, 10, 0},
      {kFrequency, 16, "Frequency", 1, 30, 1, 30, 8, 0, 10, 1},
      {kOffset, 17, "Offset", 1, 30, 1, 30, 2, 0, 10, 1},
      {kShapeType, 8, "Type", 0, 17, 0, 17, 2, 0, 10, 0},
      {kDiameter, 3, "Diameter", 1, 200, 1, 200, 60, 0, 10, 1},
      {kRotation, 6, "Rotation", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides, 7, "Sides", 1, 10, 1, 10, 4, 0, 10, 0},
      {kDiameter + kLevelSlotStride, 20, "Diameter (2)", 1, 200, 1, 200, 60, 0, 10, 1},
      {kRotation + kLevelSlotStride, 21, "Rotation  (2)", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides + kLevelSlotStride, 22, "Sides (2)", 1, 10, 1, 10, 4, 0, 10, 0},
      {kDiameter + 2 * kLevelSlotStride, 23, "Diameter (3)", 1, 200, 1, 200, 60, 0, 10, 1},
      {kRotation + 2 * kLevelSlotStride, 24, "Rotation  (3)", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides + 2 * kLevelSlotStride, 25, "Sides (3)", 1, 10, 1, 10, 4, 0, 10, 0},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t AllocateWhip(ModuleRecord* r) {
  MakeState<WhipState>(r);
  return 0;
}

// Level i reads its controls 3 * i slots further on, so the sides come from slots 23, 26 and 29. A
// Rotation of 10 becomes a rate of 0.07, which is added per segment and again per frame.
void SetUpBrush(ModuleRecord* r, WhipFrame& f) {
  uint8_t sides[3];
  int32_t diameters[3];
  float rates[3];
  for (int i = 0; i < 3; ++i) {
    sides[i] = static_cast<uint8_t>(Value(r, kSides + kLevelSlotStride * i));
    diameters[i] = Value(r, kDiameter + kLevelSlotStride * i);
    rates[i] = static_cast<float>(Value(r, kRotation + kLevelSlotStride * i)) * kRotationScale;
  }
  SetupShapeBrush(ModuleHost(r), sides, Value(r, kShapeType), Value(r, kDensity), diameters, rates,
                  &f.brush);
}

int32_t InitializeWhip(ModuleRecord* r) {
  WhipState* s = r->State<WhipState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  const PlaneSize plane = PlaneSizeOf(r);

  s->whipSetting = Value(r, kWhips);
  s->lag = Value(r, kTrailLength);
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  WhipFrame& f = s->frame;
  f.step = Value(r, kSpeed);
  f.xTiling = Value(r, kXTiling);
  f.yTiling = Value(r, kYTiling);
  f.tileType = Value(r, kTileType);
  f.symmetry = Value(r, kSymmetry);
  f.sweep = Value(r, kSweep);
  s->angularity = Value(r, kAngularity);
  s->spacing = Value(r, kDensity);
  f.frequency = static_cast<float>(Value(r, kFrequency)) * kFrequencyScale;
  f.offset = static_cast<float>(Value(r, kOffset)) * kOffsetScale;
  SetUpBrush(r, f);

  s->pointCount = 2 * s->whipSetting + 4;
  f.phase = kInitialPhase;
  s->unusedBit = host.random().Next() & 1;
  s->centre = {plane.width >> 1, plane.height >> 1};
  // Points may travel up to 70 pixels beyond the surface; at width 800 the range for x is
  // -70..869.
  s->xmax = plane.width + kBounceMargin;
  s->xmin = -kBounceMargin;
  s->ymax = plane.height + kBounceMargin;
  s->ymin = -kBounceMargin;
  ScatterPoints(host.random(), *s, plane.width, plane.height);
  // Zeroes the frame counter, so the eraser waits until the new trail has drawn lag frames; a lag
  // of 2 starts head and tail at entry 2.
  s->ring.Restart(s->lag);
  s->colour = 0;
  s->colourStep = 1;
  return 0;
}

// Whips, Trail Length, Angularity, Density, Type, Tile Type and the sides are not reread here and
// keep their values from InitializeWhip. Integer fields come from the control table, so
// UpdateAnimatedSlot must run before the read.
void RefreshWhipControls(ModuleRecord* r, WhipState& s) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  auto animated = [&](int slot) { return host.ControlIsAnimated(c.source[slot]) != 0; };
  WhipFrame& f = s.frame;
  struct Framed {
    int slot;
    int32_t WhipFrame::*field;
  };
  const Framed framed[] = {{kSpeed, &WhipFrame::step},
                           {kXTiling, &WhipFrame::xTiling},
                           {kYTiling, &WhipFrame::yTiling},
                           {kSymmetry, &WhipFrame::symmetry},
                           {kSweep, &WhipFrame::sweep}};
  for (const Framed& fr : framed) {
    if (!animated(fr.slot)) continue;
    UpdateAnimatedSlot(r, fr.slot);
    f.*fr.field = c.value[fr.slot];
  }
  if (animated(kFrequency)) {
    UpdateAnimatedSlot(r, kFrequency);
    f.frequency = static_cast<float>(c.value[kFrequency]) * kFrequencyScale;
  }
  if (animated(kOffset)) {
    UpdateAnimatedSlot(r, kOffset);
    f.offset = static_cast<float>(c.value[kOffset]) * kOffsetScale;
  }
  for (int i = 0; i < 3; ++i) {
    const int slot = kDiameter + kLevelSlotStride * i;
    if (animated(slot)) f.brush.diameter[i] = static_cast<float>(SlotEvaluate(r, slot));
  }
  for (int i = 0; i < 3; ++i) {
    const int slot = kRotation + kLevelSlotStride * i;
    if (animated(slot))
      f.brush.rate[i] = static_cast<float>(SlotEvaluate(r, slot) * kRotationScale);
  }
}

int32_t DrawWhip(ModuleRecord* r) {
  WhipState* s = r->State<WhipState>();
  if (s == nullptr) return 0;
  PlaneCanvas canvas = PlaneCanvasOf(r);
  gfx::DrawContext& dc = canvas.dc;
  return LineArtDraw(
      r, s->ring, s->frame, s->deadline, InitializeWhip,
      [&] {
        s->colour = RampStep(s->colour, s->colourStep);
        RefreshWhipControls(r, *s);
        for (int i = 0; i < 3; ++i) {
          s->accumulated[i] += s->frame.brush.rate[i];
          // The angle is written from the running sum, replacing whatever SetUpBrush left there,
          // so the shapes go on turning from where they were after a restart.
          s->frame.brush.rotation[i] = s->accumulated[i];
        }
      },
      [&](WhipFrame&) {
        MovePoints(*s, s->head, s->headDirection, s->frame);
        // Colour and step are passed by value, so the ramps along the curves do not disturb the
        // frame's own ramp, which moves one step a frame.
        DrawWhips(dc, *s, s->head, s->frame, s->colour, s->colourStep);
      },
      [&](WhipFrame& entry) {
        // DrawWhips advances the phase of the frame it is given; working on a copy keeps the ring
        // entry as recorded.
        WhipFrame replay = entry;
        MovePoints(*s, s->eraser, s->eraserDirection, replay);
        DrawWhips(dc, *s, s->eraser, replay, kEraseMarker, 0);
      });
}

int32_t FreeWhip(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Whip, ModuleOps{DefineWhipControls, DrawWhip, AllocateWhip, InitializeWhip,
                                      FreeWhip});

}  // namespace velmo
