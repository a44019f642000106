// The Cyclic module: objects moving about the surface centre on nested trigonometric paths
// (the x and y formulas are picked at random at every start). Each frame every object stamps
// the segment from its previous to its current position with the shape brush, replicated into
// rotational copies, tiles and up to four reflections per tile; the trail eraser replays an
// earlier frame's segments in colour 0 from a second object list that follows the same
// motion. Optionally the objects line up between the centre and the mouse pointer instead.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "lineart/line_art.h"
#include "lineart/replication.h"
#include "lineart/shape_brush.h"
#include "lineart/trail_ring.h"
#include "platform/numeric.h"

namespace velmo {
namespace {

// Moves a list of objects along paths built from sines and cosines of slowly advancing phases, and
// stamps each object's latest segment with a brush, copied by rotation, tiling and reflection.
// InitializeCyclic resets a head list and an eraser list alike and moves both once; DrawCyclic
// then gives LineArtDraw callbacks that refresh controls, draw and erase. Both drawing callbacks
// call MoveObjects before DrawObjects, the head with the live frame in the state and the eraser
// with a ring entry. Speeds, radius and brush travel in that CyclicFrame, while centre, path
// formulas and object count are shared through the state.
enum CyclicSlot : int {
  kObjects = 0,
  kSpasticity = 1,
  kTrailLength = 2,
  kUseMouse = 5,
  kReflect = 6,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kClipTiles = 13,
  kSymmetry = 14,
  kSweep = 15,
  kRadiusScale = 16,
  kColorIndex = 19,
  kShapeType = 20,
  kDiameter = 21,  // levels at 21, 24, 27
  kRotation = 22,  // levels at 22, 25, 28
  kSides = 23,     // levels at 23, 26, 29
};
constexpr int kLevelSlotStride = 3;

constexpr int32_t kRingSize = 300;
constexpr int kObjectRoom = 101;

// The frame parameters; also the trail entry the eraser replays.
struct CyclicFrame {
  ShapeBrush brush;
  float speed[3];  // phase speeds s0, s1, s2
  int32_t symmetry;
  int32_t reflect;  // bits 1, 2, 4, 8: plain, left-right, top-bottom, both
  int32_t sweep;
  int32_t xTiling;
  int32_t yTiling;
  int32_t tileType;
  float radius;  // pixels
};

struct CyclicObject {
  int32_t x1, y1;  // current position
  int32_t x2, y2;  // previous position
  float angle;
};

// Objects 1..n (entry 0 unused) and the list's phases; h[3] always holds sin h[2].
struct CyclicObjects {
  float h[4];
  CyclicObject objects[kObjectRoom];
};

// The formulas, centre and object count are chosen in InitializeCyclic and stay fixed until it
// runs again, so both lists follow the same paths without these values being recorded per frame.
struct CyclicState {
  int32_t objectCount;  // n
  Point centre;
  int32_t xFormula;  // 1..8
  int32_t yFormula;  // 1..8
  int32_t colour;
  CyclicObjects head;
  CyclicObjects eraser;
  TrailRing<CyclicFrame, kRingSize> ring;
  CyclicFrame frame;
  uint32_t deadline;
  float spasticity;  // phase speed divisor k
  int32_t useMouse;
  int32_t clipTiles;
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

// Larger results mean slower phases. Over the control's range the divisor stays at 1 or more: 50
// gives 1, 25 gives 26, 1 gives 50, 0 gives 1, -1 gives 16 and -50 gives 751. A setting of 51
// would give 0 and break the division in DrawPhaseSpeeds.
float SpasticityDivisor(int32_t s) {
  return s >= 1 ? static_cast<float>(51 - s) : static_cast<float>(std::abs(15 * s)) + 1.0f;
}

void DrawPhaseSpeeds(Random& random, CyclicFrame& f, float k) {
  const double divisors[3] = {3.0, 5.0, 4.0};
  for (int i = 0; i < 3; ++i) {
    const double r = random.Next() / 32767.0;
    // The added 0.05 keeps a phase moving even when the draw is 0. With k = 26 and r = 0.5, speed
    // 0 is 0.55 / 78, about 0.007 per frame.
    f.speed[i] = static_cast<float>((r + 0.05) / (static_cast<double>(k) * divisors[i]));
  }
}

// Puts every object on the centre with angles spread evenly round a circle: for n = 4, objects 4,
// 3, 2 and 1 get 0, 1.57, 3.14 and 4.71. The previous positions are not written here, so
// MoveObjects must run once before x2 and y2 are used. n must be at least 1 for the division.
void ResetObjects(const CyclicState& s, CyclicObjects& list) {
  const int32_t n = s.objectCount;
  const float step = 6.283184f / static_cast<float>(n);
  float a = 0.0f;
  for (int32_t j = n; j >= 1; --j) {
    list.objects[j].x1 = s.centre.x;
    list.objects[j].y1 = s.centre.y;
    list.objects[j].angle = a;
    a += step;
  }
  list.h[0] = list.h[1] = list.h[2] = list.h[3] = 0.0f;
}

// The outer factor and the inner angle of formula 1..8 (X uses sin, Y cos of the angle).
struct PathTerm {
  double outer;
  double inner;
};
// The caller multiplies outer by the sine or cosine of inner, so a path strays from the centre by
// at most the radius r. The third phase, h[2], enters only through its sine in h[3].
PathTerm Formula(int32_t formula, double r, double a, const float h[4]) {
  const double h0 = h[0], h1 = h[1], h3 = h[3];
  switch (formula) {
    case 1:
      return {r * std::sin(h0), a * std::cos(h1)};
    case 2:
      return {r * std::sin(h0), a * std::sin(h0 + h1)};
    case 3:
      return {r * std::sin(h0 + h1), a * std::sin(h1)};
    case 4:
      return {r * std::sin(h0 + h3), a * std::sin(h1 + h3)};
    case 5:
      return {r * std::sin(h0), a * std::sin(std::cos(h1) + h3)};
    case 6:
      return {r * std::sin(std::cos(h0) + h3), a * std::sin(h0)};
    case 7:
      // This case alone rounds the outer factor to float; the others keep it in double, which can
      // shift a truncated pixel position.
      return {static_cast<float>(r * std::sin(h3)), a * std::sin(std::sin(h3) + h3)};
    default:
      return {r * std::sin(h3 + h1), a * std::sin(h3)};
  }
}

void FollowPointer(ModuleRecord* r, const CyclicState& s, CyclicObjects& list) {
  const PlaneSize plane = PlaneSizeOf(r);
  int32_t cx = 0, cy = 0;
  ModuleHost(r).PointerPosition(&cx, &cy);
  const int64_t mx = std::min(cx, plane.width);
  // Flips the pointer's y: 0 becomes the plane height, and values at or past the height become 0.
  const int64_t my = plane.height - std::min(cy, plane.height);
  const int32_t n = s.objectCount;
  for (int32_t j = n; j >= 1; --j) {
    CyclicObject& o = list.objects[j];
    o.x2 = o.x1;
    o.y2 = o.y1;
    // A weighted mean of centre and pointer whose weights add up to n + 3. For n = 4, object 4
    // lies 6/7 of the way to the pointer and object 1 lies 3/7 of the way, so no object sits
    // exactly on either end. The products are taken in 64 bits before the division.
    o.x1 = static_cast<int32_t>(((n - j + 1) * int64_t{s.centre.x} + (j + 2) * mx) / (n + 3));
    o.y1 = static_cast<int32_t>(((n - j + 1) * int64_t{s.centre.y} + (j + 2) * my) / (n + 3));
  }
}

void MoveObjects(ModuleRecord* r, const CyclicState& s, CyclicObjects& list, const CyclicFrame& f) {
  // Pointer mode returns before the phases and angles advance, so they keep their values.
  if (s.useMouse) {
    FollowPointer(r, s, list);
    return;
  }
  const int32_t n = s.objectCount;
  const double radius = f.radius;
  // Both passes read the same phases, which advance only afterwards; moving the update between
  // them would put x and y one frame apart. Each pass saves the old coordinate before overwriting
  // it, which gives the segment its start.
  for (int32_t j = n; j >= 1; --j) {
    CyclicObject& o = list.objects[j];
    const PathTerm t = Formula(s.xFormula, radius, o.angle, list.h);
    o.x2 = o.x1;
    o.x1 = TruncToInt(t.outer * std::sin(t.inner)) + s.centre.x;
  }
  for (int32_t j = n; j >= 1; --j) {
    CyclicObject& o = list.objects[j];
    const PathTerm t = Formula(s.yFormula, radius, o.angle, list.h);
    o.y2 = o.y1;
    o.y1 = TruncToInt(t.outer * std::cos(t.inner)) + s.centre.y;
  }
  list.h[0] += f.speed[0];
  list.h[1] += f.speed[1];
  list.h[2] += f.speed[2];
  list.h[3] = static_cast<float>(std::sin(static_cast<double>(list.h[2])));
  // Uses the phases just advanced. All objects turn by the same amount, at most 0.01 radian per
  // call, so their spacing in angle is kept.
  const float turn =
      static_cast<float>(std::sin(static_cast<double>(list.h[0] + list.h[1]))) * 0.01f;
  for (int32_t j = n; j >= 1; --j) list.objects[j].angle += turn;
}

// One segment replicated into the tile grid, each tile copy reflected by the Reflect bits.
void DrawSegmentInTiles(gfx::DrawContext& dc, const CyclicState& s, Point a, Point b,
                        const CyclicFrame& f) {
  // Works on a copy, because shrinking the diameters in the frame itself would compound with each
  // segment drawn.
  ShapeBrush brush = f.brush;
  // The mean of the two tile counts, rounded down: 3 by 2 tiles give 2, so a diameter of 31
  // becomes 15.5. The counts must add up to at least 2, or this is zero and the division below
  // fails.
  const int32_t shrink = (f.xTiling + f.yTiling) >> 1;
  for (float& d : brush.diameter) d /= static_cast<float>(shrink);
  const TileGrid grid{f.xTiling, f.yTiling, f.tileType, TileMirroring::kByTileType,
                      s.clipTiles == 1 ? TileClipping::kClipThenReset : TileClipping::kNone};
  const Point ends[2] = {a, b};
  Point placed[2];
  ReplicateInTiles(dc, grid, ends, placed, [&](std::span<const Point> p, const TileCell& cell) {
    // Placed points relative to the tile are e = p - left (top); the reflections measure the
    // same offsets from the tile's other edges.
    const int32_t l = cell.left, rt = cell.right, tp = cell.top, bt = cell.bottom;
    // For a tile from 100 to 200, a placed x of 130 has offset 30, and its left-right reflection
    // lands at 170. The Reflect bits combine: 5 draws the plain and the top-bottom copy, 15 draws
    // all four.
    const int32_t ex1 = p[0].x - l, ey1 = p[0].y - tp, ex2 = p[1].x - l, ey2 = p[1].y - tp;
    if (f.reflect & 1) ShapeSegment(dc, l + ex1, tp + ey1, l + ex2, tp + ey2, brush);
    if (f.reflect & 2) ShapeSegment(dc, rt - ex1, tp + ey1, rt - ex2, tp + ey2, brush);
    if (f.reflect & 4) ShapeSegment(dc, l + ex1, bt - ey1, l + ex2, bt - ey2, brush);
    if (f.reflect & 8) ShapeSegment(dc, rt - ex1, bt - ey1, rt - ex2, bt - ey2, brush);
  });
}

// Rotational copies with one running angle for all objects of the frame, then the brush
// rotations advance once.
void DrawObjects(gfx::DrawContext& dc, const CyclicState& s, const CyclicObjects& list,
                 CyclicFrame& f) {
  const bool rotated = f.symmetry >= 2;
  const float step = rotated ? SymmetryStep(f.sweep, f.symmetry) : 0.0f;
  // Set once for the frame and not reset per object: with symmetry 3, the first object uses 0, 1
  // and 2 steps and the next one starts at 3. Drawing and erasing must therefore visit the objects
  // in the same order.
  float angle = 0.0f;
  for (int32_t j = s.objectCount; j >= 1; --j) {
    const CyclicObject& o = list.objects[j];
    const Point now{o.x1, o.y1}, before{o.x2, o.y2};
    if (!rotated) {
      DrawSegmentInTiles(dc, s, now, before, f);
      continue;
    }
    for (int32_t k = 0; k < f.symmetry; ++k) {
      DrawSegmentInTiles(dc, s, RotateAbout(now, s.centre, angle),
                         RotateAbout(before, s.centre, angle), f);
      angle += step;
    }
  }
  // Advanced after the last object, so all segments of a frame share one set of brush rotations.
  // This writes to the caller's frame, which is why f is not const.
  for (int i = 0; i < 3; ++i) f.brush.rotation[i] += f.brush.rate[i];
}

int32_t DefineCyclicControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kObjects, 0, "Objects", 1, 99, 1, 99, 4, 0, 10, 0},
      {kSpasticity, 1, "Spasticity", -50, 50, -50, 50, 25, 0, 10, 1},
      {kTrailLength, 2, "Trail Length", 1, 100, 1, 100, 100, 0, 10, 0},
      {3, 3, "Type I", 1, 8, 1, 8, 1, 1, 10, 0},
      {4, 4, "Type II", 1, 8, 1, 8, 1, 1, 10, 0},
      {kUseMouse, 5, "Use Mouse", 0, 1, 0, 1, 0, 0, 10, 0},
      {kReflect, 6, "Reflect", 1, 15, 1, 15, 1, 0, 10, 1},
      DurationControl(8, 30),
      StrengthControl(9),
      XTilingControl(kXTiling, 10),
      YTilingControl(kYTiling, 11),
      TileTypeControl(kTileType, 12, 3),
      {kClipTiles, -1, "Clip Tiles", 0, 1, 0, 1, 0, 0, 10, 0},
      {kSymmetry, 4, "Symmetry", 1, 32, 1, 32, 1, 0, 10, 1},
      SweepControl(kSweep),
      {kRadiusScale, -1, "Radius Scale", 1, 100, 1, 100, 100, 0, 10, 1},
      {kColorIndex, -1, "Color Index", 0, 235, 0, 235, 235, 0, 10, 1},
      {kShapeType, 7, "Type", 0, 17, 0, 17, 0, 0, 10, 0},
      {kDiameter, 3, "Diameter", 1, 100, 0, 100, 30, 0, 10, 1},
      {kRotation, 5, "Rotation", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides, 6, "Sides", 1, 10, 1, 10, 1, 0, 10, 0},
      {kDiameter + kLevelSlotStride, 14, "Diameter (2)", 1, 100, 0, 100, 20, 0, 10, 1},
      {kRotation + kLevelSlotStride, 15, "Rotation  (2)", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides + kLevelSlotStride, 16, "Sides (2)", 1, 10, 1, 10, 1, 0, 10, 0},
      {kDiameter + 2 * kLevelSlotStride, 17, "Diameter (3)", 1, 100, 0, 100, 10, 0, 10, 1},
      {kRotation + 2 * kLevelSlotStride, 18, "Rotation  (3)", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides + 2 * kLevelSlotStride, 19, "Sides (3)", 1, 10, 1, 10, 1, 0, 10, 0},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t AllocateCyclic(ModuleRecord* r) {
  MakeState<CyclicState>(r);
  return 0;
}

void SetupBrush(ModuleRecord* r, CyclicFrame& f, int32_t stride) {
  uint8_t sides[3];
  int32_t diameters[3];
  float rates[3];
  for (int i = 0; i < 3; ++i) {
    sides[i] = static_cast<uint8_t>(Value(r, kSides + kLevelSlotStride * i));
    diameters[i] = StrideScale(Value(r, kDiameter + kLevelSlotStride * i), stride) + 1;
    rates[i] = static_cast<float>(Value(r, kRotation + kLevelSlotStride * i)) * 0.007f;
  }
  // Integer division puts the spacing between 1 and 11: spasticity -50 gives 1, 25 gives 8 and 50
  // gives 11.
  const int32_t spacing = (Value(r, kSpasticity) + 51) / 10 + 1;
  SetupShapeBrush(ModuleHost(r), sides, Value(r, kShapeType), spacing, diameters, rates, &f.brush);
}

int32_t InitializeCyclic(ModuleRecord* r) {
  CyclicState* s = r->State<CyclicState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  const PlaneSize plane = PlaneSizeOf(r);
  CyclicFrame& f = s->frame;

  // The upper limit is 99, which keeps indices 1 to n inside the 101 entries; the lower limit
  // keeps n from being zero in ResetObjects.
  s->objectCount = std::clamp(Value(r, kObjects), 1, kObjectRoom - 2);
  s->spasticity = SpasticityDivisor(Value(r, kSpasticity));
  const int32_t lag = 3 * Value(r, kTrailLength);
  s->useMouse = Value(r, kUseMouse);
  f.reflect = Value(r, kReflect);
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  f.xTiling = Value(r, kXTiling);
  f.yTiling = Value(r, kYTiling);
  f.tileType = Value(r, kTileType);
  s->clipTiles = Value(r, kClipTiles);
  f.symmetry = Value(r, kSymmetry);
  f.sweep = Value(r, kSweep);
  s->colour = Value(r, kColorIndex);

  SetupBrush(r, f, plane.stride);
  // Needs the spasticity set above. It also takes three random numbers ahead of the two formula
  // picks, so reordering these calls changes the paths that a given random sequence produces.
  DrawPhaseSpeeds(host.random(), f, s->spasticity);

  s->centre = {plane.width / 2, plane.height / 2};
  s->xFormula = host.random().Next() % 8 + 1;
  s->yFormula = host.random().Next() % 8 + 1;
  // Half the plane width at scale 100, used for both axes: on a 640 by 400 plane the radius is
  // 320, so y can pass the top and bottom edges. The centre must be set first.
  f.radius = static_cast<float>(Value(r, kRadiusScale) * s->centre.x * 0.01);

  ResetObjects(*s, s->head);
  ResetObjects(*s, s->eraser);
  // On the trigonometric paths, the same reset and the same frame leave both lists in identical
  // positions, so the eraser starts where the head starts.
  MoveObjects(r, *s, s->eraser, f);
  MoveObjects(r, *s, s->head, f);
  // The lag is at most 3 * 100 = 300, the full size of the ring.
  s->ring.Restart(lag);
  return 0;
}

void RefreshCyclicControls(ModuleRecord* r, CyclicState& s, int32_t stride) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  CyclicFrame& f = s.frame;
  auto animated = [&](int slot) { return host.ControlIsAnimated(c.source[slot]) != 0; };
  if (animated(kSpasticity)) {
    UpdateAnimatedSlot(r, kSpasticity);
    s.spasticity = SpasticityDivisor(c.value[kSpasticity]);
    // New random speeds are drawn at each refresh while this control is animated. The phases
    // themselves are kept, so the objects change pace without jumping.
    DrawPhaseSpeeds(host.random(), f, s.spasticity);
  }
  struct Framed {
    int slot;
    int32_t CyclicFrame::*field;
  };
  const Framed framed[] = {{kReflect, &CyclicFrame::reflect},
                           {kXTiling, &CyclicFrame::xTiling},
                           {kYTiling, &CyclicFrame::yTiling},
                           {kSymmetry, &CyclicFrame::symmetry},
                           {kSweep, &CyclicFrame::sweep}};
  for (const Framed& fr : framed) {
    if (!animated(fr.slot)) continue;
    UpdateAnimatedSlot(r, fr.slot);
    f.*fr.field = c.value[fr.slot];
  }
  if (animated(kRadiusScale))
    f.radius = static_cast<float>(SlotEvaluate(r, kRadiusScale) * s.centre.x * 0.01);
  // Keeps fractions of a pixel: a value of 30 with stride 640 gives 30 * 213 * 0.01 + 1 = 64.9,
  // the stride being divided by 3 in integers first.
  for (int i = 0; i < 3; ++i) {
    const int slot = kDiameter + kLevelSlotStride * i;
    if (animated(slot))
      f.brush.diameter[i] = static_cast<float>(SlotEvaluate(r, slot) * (stride / 3) * 0.01 + 1.0);
  }
  for (int i = 0; i < 3; ++i) {
    const int slot = kRotation + kLevelSlotStride * i;
    if (animated(slot)) f.brush.rate[i] = static_cast<float>(SlotEvaluate(r, slot) * 0.007);
  }
  if (animated(kColorIndex)) {
    UpdateAnimatedSlot(r, kColorIndex);
    s.colour = c.value[kColorIndex];
  }
}

int32_t DrawCyclic(ModuleRecord* r) {
  CyclicState* s = r->State<CyclicState>();
  if (s == nullptr) return 0;
  PlaneCanvas canvas = PlaneCanvasOf(r);
  gfx::DrawContext& dc = canvas.dc;
  return LineArtDraw(
      r, s->ring, s->frame, s->deadline, InitializeCyclic,
      [&] { RefreshCyclicControls(r, *s, canvas.stride); },
      [&](CyclicFrame&) {
        // Uses the live frame instead of the callback's argument, because DrawObjects advances the
        // brush rotations in place and the next frame has to continue from them.
        SelectShapeColours(dc, s->frame.brush, static_cast<uint8_t>(s->colour));
        MoveObjects(r, *s, s->head, s->frame);
        DrawObjects(dc, *s, s->head, s->frame);
        ReleaseShapeColours(dc);
      },
      [&](CyclicFrame& entry) {
        // The entry supplies the brush, speeds and radius of the replayed frame; colour 0 replaces
        // the drawing colour.
        SelectShapeColours(dc, entry.brush, 0);
        MoveObjects(r, *s, s->eraser, entry);
        DrawObjects(dc, *s, s->eraser, entry);
        ReleaseShapeColours(dc);
      });
}

int32_t FreeCyclic(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Cyclic, ModuleOps{DefineCyclicControls, DrawCyclic, AllocateCyclic,
                                        InitializeCyclic, FreeCyclic});

}  // namespace velmo
