// The Flow module: a stack of regular polygon outlines snaking across the surface. Polygon i
// is centred on a sine-wave offset from the surface centre and turned by an angle growing
// along the stack; it either grows with i (a flat funnel) or, when a 3D rotation is set, sits
// at depth i along a tube turning in 3D, projected through the module's camera. The wave
// phases advance every frame. Instead of a trail ring the module keeps the records of its last
// frames and erases, polygon by polygon, the stack it drew "Trail Length" frames earlier.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "lineart/camera.h"
#include "lineart/line_art.h"
#include "lineart/replication.h"

namespace velmo {
namespace {

// Draws a stack of regular polygon outlines each frame and wipes the stack drawn a set number of
// frames before. InitializeFlow turns the control values into history[0]. DrawFlow then keeps a
// fixed order: refresh history[0] from animated controls, draw it while erasing history[lag],
// shift the records by one, and advance the phases for the next frame. Erasing is a redraw in
// colour 0, so a record carries the values that shaped its polygons, while centre, extent, lag and
// the 3D mode stay fixed between restarts.
enum FlowSlot : int {
  kSides = 0,
  kThickness = 1,
  kXRate = 2,
  kYRate = 3,
  kRotateRate = 4,
  kDepth = 5,
  kXSpan = 6,
  kYSpan = 7,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kClipTiles = 13,
  kFlux = 14,
  kTrailLength = 15,
  // Slots 17 and 18, the Y and Z rotations, have no names here and are reached as kXRotation + a,
  // so the three must stay consecutive.
  kXRotation = 16,
  kSpacing = 19,
  kColorIndex = 29,
};

constexpr int kHistory = 31;  // record 0 is the current frame, record k the one k frames ago
constexpr int kMaxSides = 20;
constexpr float kWaveRateScale = 0.005f;
constexpr float kTurnRateScale = 0.0033333334f;
// Keeps the divisor in sin(i / flux) away from zero: the Flux range 1 to 50 becomes 4 to 53.
constexpr float kFluxOffset = 3.0f;
constexpr double kRotationScale = 0.001;
constexpr int32_t kSpacingScale = 20;
constexpr double kEyeZ = -500.0;
constexpr double kFocal = 400.0;
constexpr float kFullTurn = 6.2831855f;
constexpr float kTubeRadiusShare = 0.33333334f;
constexpr int32_t kProjectedLimit = 8192;

// The values needed to redraw one frame's stack later. A zeroed record has depth 0, so DrawStacks
// draws nothing for it and never divides by its zero flux or depth.
struct FlowFrame {
  int32_t xTiling, yTiling, thickness, tileType, sides, depth;
  float xPhase, yPhase, xRate, yRate;
  float turnPhase, turnRate;
  float flux;
  float xSpan, ySpan;  // pixels
  float angle[3];      // 3D angles about x, y, z
  int32_t spacing;     // depth units between polygons
};

// InitializeFlow sets these for a whole run; besides history[0], RefreshFlowControls changes only
// colour and speed. The camera is owned here and survives restarts.
struct FlowState {
  int32_t colour;
  int32_t lag;  // T, 1..30 frames
  Point centre;
  int32_t width, height;
  uint32_t deadline;
  int32_t threeD;
  int32_t clipTiles;
  CameraPtr camera;
  FlowFrame history[kHistory];
  float extent;     // E
  double speed[3];  // 3D turn speeds about x, y, z, radians per frame
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

void DrawPolygonInTiles(gfx::DrawContext& dc, const FlowState& s, const FlowFrame& f,
                        std::span<const Point> corners) {
  // A 1 by 1 grid draws the corners as they are, with no mirroring, clipping or scratch copy.
  if (f.xTiling == 1 && f.yTiling == 1) {
    dc.Polygon(corners);
    return;
  }
  Point placed[kMaxSides];
  const TileGrid grid{f.xTiling, f.yTiling, f.tileType, TileMirroring::kByTileType,
                      s.clipTiles == 1 ? TileClipping::kClipThenReset : TileClipping::kNone};
  ReplicateInTiles(dc, grid, corners, placed,
                   [&](std::span<const Point> q, const TileCell&) { dc.Polygon(q); });
}

// Polygon i of the stack of record f, in a stack of `stackSize` polygons.
void DrawStackPolygon(gfx::DrawContext& dc, FlowState& s, const FlowFrame& f, int32_t i,
                      int32_t stackSize) {
  const float fi = static_cast<float>(i);
  // The same rate is the phase step from polygon to polygon and from frame to frame. With steady
  // rates and spans, polygon i gets the centre that polygon i + 1 had a frame earlier, so the wave
  // travels towards polygon 0. An X Rate of 15 gives 0.075 radians per step.
  const Point centre{
      s.centre.x + static_cast<int32_t>(std::sin(fi * f.xRate + f.xPhase) * f.xSpan),
      s.centre.y + static_cast<int32_t>(std::sin(fi * f.yRate + f.yPhase) * f.ySpan)};
  // The sine term adds a twist of at most one radian along the stack; a larger flux spreads its
  // swing over more polygons. The other two terms turn the stack evenly.
  const float turn = std::sin(fi / f.flux) + fi * f.turnRate + f.turnPhase;
  // The upper bound protects the fixed corner arrays here and in DrawPolygonInTiles; the lower one
  // keeps at least a triangle.
  const int32_t n = std::clamp(f.sides, 3, kMaxSides);
  const float step = kFullTurn / static_cast<float>(n);
  // With an extent of 960 and a depth of 32, flat polygon 16 has radius 480 and polygon 0 shrinks
  // to a point. In 3D each polygon has radius 320.
  const float radius =
      s.threeD ? s.extent * kTubeRadiusShare : fi * s.extent / static_cast<float>(f.depth);
  Point corners[kMaxSides];
  float a = turn;
  for (int32_t k = 0; k < n; ++k) {
    corners[k] = {centre.x + static_cast<int32_t>(std::sin(a) * radius),
                  centre.y + static_cast<int32_t>(std::cos(a) * radius)};
    a += step;
  }
  if (s.threeD) {
    // Centres the stack on depth 0. With spacing 500 and 32 polygons, z runs from -8000 for
    // polygon 0 to 7500 for polygon 31.
    const int64_t z = int64_t{i} * f.spacing - int64_t{stackSize} * f.spacing / 2;
    for (int32_t k = 0; k < n; ++k) {
      Vec3 q{static_cast<double>(corners[k].x - s.centre.x),
             static_cast<double>(corners[k].y - s.centre.y), static_cast<double>(z)};
      RotateXYZ(q, f.angle[0], f.angle[1], f.angle[2]);
      Point& p = corners[k];
      // A corner that fails to project, lands on exactly (0, 0) or lies more than 8192 out on
      // either axis drops the whole polygon. The return comes before any drawing, so no partial
      // outline appears.
      if (ProjectToPoint(s.camera.get(), &p, q) != 0) return;
      if (p.x == 0 && p.y == 0) return;
      if (std::abs(p.x) > kProjectedLimit || std::abs(p.y) > kProjectedLimit) return;
    }
  }
  DrawPolygonInTiles(dc, s, f, std::span<const Point>(corners, static_cast<size_t>(n)));
}

// Erases the stack of record `old` polygon by polygon and, when drawing, draws the stack of
// record `current` in the module's colour between them.
void DrawStacks(gfx::DrawContext& dc, FlowState& s, const FlowFrame& current, const FlowFrame& old,
                bool drawing) {
  // The loop follows the deeper of the two stacks. If the depth went from 32 to 20, steps 20 to 31
  // only erase.
  const int32_t stackSize = std::max(current.depth, old.depth);
  for (int32_t i = 0; i < stackSize; ++i) {
    // The old polygon goes first, so where both outlines coincide the new one is left on top. Its
    // pen uses the old record's thickness to cover the width that was drawn.
    if (i < old.depth) {
      dc.SelectPen(gfx::Pen::Solid(old.thickness, 0));
      DrawStackPolygon(dc, s, old, i, stackSize);
    }
    if (drawing && i < current.depth) {
      dc.SelectPen(gfx::Pen::Solid(current.thickness, static_cast<gfx::Color>(s.colour)));
      DrawStackPolygon(dc, s, current, i, stackSize);
    }
    dc.SelectPen(gfx::Pen::Solid(1, 0));
  }
}

int32_t DefineFlowControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kSides, 0, "Sides", 3, 20, 3, 20, 5, 0, 10, 1},
      {kThickness, 1, "Thickness", 1, 50, 1, 50, 1, 0, 10, 1},
      {kXRate, 2, "X Rate", -100, 100, -100, 100, 15, 0, 10, 1},
      {kYRate, 3, "Y Rate", -100, 100, -100, 100, 11, 0, 10, 1},
      {kRotateRate, 4, "Rotate Rate", -100, 100, -100, 100, 1, 0, 10, 1},
      {kDepth, 8, "Depth", 1, 198, 1, 198, 32, 0, 10, 1},
      {kXSpan, 6, "X Span", 1, 50, 1, 50, 20, 0, 10, 1},
      {kYSpan, 7, "Y Span", 1, 50, 1, 50, 20, 0, 10, 1},
      DurationControl(5, 30),
      StrengthControl(9),
      XTilingControl(kXTiling, 10),
      YTilingControl(kYTiling, 11),
      TileTypeControl(kTileType, 12),
      {kClipTiles, -1, "Clip Tiles", 0, 1, 0, 1, 1, 0, 10, 0},
      {kFlux, 14, "Flux", 1, 50, 1, 50, 25, 0, 10, 1},
      {kTrailLength, 15, "Trail Length", 1, 30, 1, 30, 1, 0, 10, 0},
      {kXRotation, 16, "X Rotation", -100, 100, -100, 100, 0, 0, 10, 1},
      {17, 17, "Y Rotation", -100, 100, -100, 100, 0, 0, 10, 1},
      {18, 18, "Z Rotation", -100, 100, -100, 100, 0, 0, 10, 1},
      {kSpacing, 19, "Spacing", 0, 100, 0, 100, 25, 0, 10, 1},
      {kColorIndex, 29, "Color Index", 0, 235, 0, 235, 235, 0, 10, 1},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

// The camera is made once here and only reconfigured by InitializeFlow. A failed state allocation
// still returns 0, so the methods that use the state test it for null.
int32_t AllocateFlow(ModuleRecord* r) {
  auto* s = MakeState<FlowState>(r);
  if (s == nullptr) return 0;
  s->camera.reset(CreateCamera(nullptr));
  const PlaneSize plane = PlaneSizeOf(r);
  SetCameraViewport(s->camera.get(), ViewRect{0, 0, plane.width, plane.height});
  return 0;
}

int32_t InitializeFlow(ModuleRecord* r) {
  FlowState* s = r->State<FlowState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  const PlaneSize plane = PlaneSizeOf(r);

  // Empties the history so that the eraser finds depth 0 until `lag` new frames have been drawn.
  for (FlowFrame& f : s->history) f = FlowFrame{};
  FlowFrame& f = s->history[0];
  f.xTiling = Value(r, kXTiling);
  f.yTiling = Value(r, kYTiling);
  f.thickness = Value(r, kThickness);
  f.tileType = Value(r, kTileType);
  f.sides = Value(r, kSides);
  f.depth = Value(r, kDepth);
  f.xRate = static_cast<float>(Value(r, kXRate)) * kWaveRateScale;
  f.yRate = static_cast<float>(Value(r, kYRate)) * kWaveRateScale;
  f.turnRate = static_cast<float>(Value(r, kRotateRate)) * kTurnRateScale;
  f.flux = static_cast<float>(Value(r, kFlux)) + kFluxOffset;
  // The span is the wave's amplitude to either side of the centre: 20 on a plane 800 wide gives
  // 160 pixels.
  f.xSpan = static_cast<float>(plane.width * (Value(r, kXSpan) * 0.01));
  f.ySpan = static_cast<float>(plane.height * (Value(r, kYSpan) * 0.01));
  f.spacing = Value(r, kSpacing) * kSpacingScale;

  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  s->clipTiles = Value(r, kClipTiles);
  // The largest lag, 30, is the index of the last record. The lag holds until the next restart,
  // since changing it midway would skip or repeat records in the erasing.
  s->lag = std::clamp(Value(r, kTrailLength), 1, kHistory - 1);
  // Any nonzero whole rotation value passes the test, as 1 already gives 0.001. The mode is chosen
  // only here, so the old and new stacks of a run are both flat or both 3D.
  s->threeD = 0;
  for (int a = 0; a < 3; ++a) {
    s->speed[a] = Value(r, kXRotation + a) * kRotationScale;
    if (std::fabs(s->speed[a]) > 0.0001) s->threeD = 1;
  }
  s->colour = Value(r, kColorIndex);
  s->centre = {plane.width >> 1, plane.height >> 1};
  s->width = plane.width;
  s->height = plane.height;
  SetCameraViewport(s->camera.get(), ViewRect{0, 0, plane.width, plane.height});
  s->camera->eye.z = kEyeZ;
  s->camera->focal = kFocal;
  // For an 800 by 600 plane with both spans at 20 this is max(960, 720) = 960. Later changes of
  // the spans leave it alone.
  s->extent = static_cast<float>(std::max(plane.width + static_cast<int32_t>(f.xSpan),
                                          plane.height + static_cast<int32_t>(f.ySpan)));
  return 0;
}

// Writes only to history[0], which is not drawn yet, so older records keep the values they were
// drawn with. Tile type, tile clipping and trail length are not refreshed and hold until the next
// restart.
void RefreshFlowControls(ModuleRecord* r, FlowState& s) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  auto animated = [&](int slot) { return host.ControlIsAnimated(c.source[slot]) != 0; };
  auto update = [&](int slot) {
    UpdateAnimatedSlot(r, slot);
    return c.value[slot];
  };
  auto evaluate = [&](int slot) { return SlotEvaluate(r, slot); };
  FlowFrame& f = s.history[0];
  if (animated(kSides)) f.sides = update(kSides);
  if (animated(kThickness)) f.thickness = update(kThickness);
  if (animated(kDepth)) f.depth = update(kDepth);
  if (animated(kXTiling)) f.xTiling = update(kXTiling);
  if (animated(kYTiling)) f.yTiling = update(kYTiling);
  if (animated(kSpacing)) f.spacing = update(kSpacing) * kSpacingScale;
  // From here on the scaled values come straight from SlotEvaluate, with the same factors as in
  // InitializeFlow; the counts above take the integer stored in the slot.
  if (animated(kXRate)) f.xRate = static_cast<float>(evaluate(kXRate) * kWaveRateScale);
  if (animated(kYRate)) f.yRate = static_cast<float>(evaluate(kYRate) * kWaveRateScale);
  if (animated(kRotateRate))
    f.turnRate = static_cast<float>(evaluate(kRotateRate) * kTurnRateScale);
  if (animated(kXSpan)) f.xSpan = static_cast<float>(evaluate(kXSpan) * 0.01 * s.width);
  if (animated(kYSpan)) f.ySpan = static_cast<float>(evaluate(kYSpan) * 0.01 * s.height);
  if (animated(kFlux)) f.flux = static_cast<float>(evaluate(kFlux) + kFluxOffset);
  for (int a = 0; a < 3; ++a)
    if (animated(kXRotation + a)) s.speed[a] = evaluate(kXRotation + a) * kRotationScale;
  if (animated(kColorIndex)) s.colour = update(kColorIndex);
}

void ShiftHistory(FlowState& s) {
  // Runs from the oldest record down; the other direction would copy record 0 into all of them.
  // Record 0 stays in place as the start of the next frame, so controls that are not animated
  // carry over.
  for (int k = kHistory - 1; k >= 1; --k) s.history[k] = s.history[k - 1];
}

// Has to follow ShiftHistory. Advancing first would store phases that were never drawn, and the
// eraser would miss the outlines.
void AdvanceFrame(FlowState& s) {
  FlowFrame& f = s.history[0];
  f.xPhase += f.xRate;
  f.yPhase += f.yRate;
  f.turnPhase += f.turnRate;
  for (int a = 0; a < 3; ++a) f.angle[a] = static_cast<float>(f.angle[a] + s.speed[a]);
}

int32_t DrawFlow(ModuleRecord* r) {
  FlowState* s = r->State<FlowState>();
  if (s == nullptr) return 0;
  if (!RecordInDrawWindow(r)) return kOutsideDrawWindow;
  RefreshFlowControls(r, *s);
  PlaneCanvas canvas = PlaneCanvasOf(r);
  gfx::DrawContext& dc = canvas.dc;
  // With no brush the polygons are outlines only and do not cover the ones inside them.
  dc.SelectBrush(gfx::Brush::Null());
  DrawStacks(dc, *s, s->history[0], s->history[s->lag], true);
  ShiftHistory(*s);
  AdvanceFrame(*s);
  // After the shift, history[lag] is the record following the one just erased; with a lag of 1 it
  // is the frame just drawn. It must be erased before InitializeFlow clears the history.
  if (ModuleHost(r).DeadlinePassed(s->deadline)) {
    DrawStacks(dc, *s, s->history[0], s->history[s->lag], false);
    InitializeFlow(r);
  }
  return 0;
}

int32_t FreeFlow(ModuleRecord* r) {
  FlowState* s = r->State<FlowState>();
  // The last erase needs a running host with open surfaces; the state is freed in either case.
  if (s != nullptr && ModuleHost(r).Running() && ModuleHost(r).SurfacesOpen()) {
    PlaneCanvas canvas = PlaneCanvasOf(r);
    canvas.dc.SelectBrush(gfx::Brush::Null());
    DrawStacks(canvas.dc, *s, s->history[0], s->history[s->lag], false);
  }
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Flow, ModuleOps{DefineFlowControls, DrawFlow, AllocateFlow, InitializeFlow,
                                      FreeFlow});

}  // namespace velmo
