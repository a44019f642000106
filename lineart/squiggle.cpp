// The Squiggle module: a tumbling 3D lathe curve. A fixed chain of points on a 3D Lissajous
// figure turns a little about all three axes every frame, is projected through the module's
// camera and stroked as one open polyline, replicated into rotational copies and clipped
// tiles. The trail eraser strokes the curve of an earlier frame in colour 0, so a ribbon of
// recent positions stays on screen.
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "lineart/camera.h"
#include "lineart/line_art.h"
#include "lineart/replication.h"
#include "lineart/trail_ring.h"

namespace velmo {
namespace {

// Builds a fixed chain of 3D points at initialization and redraws it at angles that grow from
// frame to frame. The control slots feed a state that lasts between frames and a small snapshot of
// the parameters that may vary per frame. The shared line-art driver is handed callbacks to
// initialize, refresh, stroke and erase. Stroke and erase take the same path of turning,
// projecting, rotating into copies and tiling, and differ in the pen colour and the snapshot they
// are given. Allocation must come first, because the points, ring and camera live in the state.
enum SquiggleSlot : int {
  kPoints = 0,
  kLatheX = 1,
  kLatheY = 2,
  kLatheZ = 3,
  kRadius = 4,
  kRotateX = 5,
  kRotateY = 6,
  kRotateZ = 7,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kSymmetry = 14,
  kSweep = 15,
  kColorIndex = 16,
  kWidth = 17,
  kTrailLength = 18,
};

// Restart is given three entries per unit of Trail Length, so the longest trail, 100, needs
// exactly these 300.
constexpr int32_t kRingSize = 300;
// Radians per frame for one unit of a Rotate control: 32 gives about 0.0107, a full turn in
// roughly 589 frames.
constexpr float kRotateScale = 0.00033333333f;
constexpr float kPhaseTurn = 6.28f;
constexpr double kEyeZ = -3000.0;
constexpr double kFocal = 3000.0;

// The parameters that shaped one frame, as the eraser replays them.
struct SquiggleSnapshot {
  int32_t symmetry;
  int32_t sweep;
  int32_t xTiling;
  int32_t yTiling;
  int32_t tileType;
  // Not wrapped at a full turn; initialization sets it back to zero.
  float angle[3];  // accumulated rotation about x, y, z, radians
};

// Whatever is kept here and not in the snapshot is shared by stroke and eraser. Points, pen width
// and centre must therefore stay the same while older snapshots wait to be erased, or the eraser
// would trace different pixels. They are set in InitializeSquiggle, which also restarts the ring.
// The colour is free to change, since erasing uses 0.
struct SquiggleState {
  int32_t pointCount;  // n
  int32_t penWidth;    // pixels
  Point centre;        // centre of the rotational copies
  int32_t colour;
  std::vector<Vec3> points;  // whole numbers, fixed between Initializes
  uint32_t deadline;
  TrailRing<SquiggleSnapshot, kRingSize> ring;
  SquiggleSnapshot snapshot;
  CameraPtr camera;
  float speed[3];  // radians per frame about x, y, z
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

// n points running Lathe radians of phase along each axis from random start phases.
void BuildLathePoints(Random& random, SquiggleState& s, const int32_t lathe[3], double amplitude) {
  float phase[3], step[3];
  for (int a = 0; a < 3; ++a) phase[a] = static_cast<float>(random.Next()) / 32767.0f * kPhaseTurn;
  const int32_t n = s.pointCount;
  // Lathe is spread over n steps, so Points changes how finely the curve is sampled, not how far
  // it winds. Lathe 9 with 40 points gives 0.225 radians a step, and the last point lies 39 steps,
  // 8.775 radians, after the first. n must not be 0; the control starts at 2.
  for (int a = 0; a < 3; ++a) step[a] = static_cast<float>(lathe[a]) / static_cast<float>(n);
  s.points.assign(static_cast<size_t>(n), Vec3{});
  for (Vec3& p : s.points) {
    p.x = std::trunc(std::sin(static_cast<double>(phase[0])) * amplitude);
    p.y = std::trunc(std::sin(static_cast<double>(phase[1])) * amplitude);
    p.z = std::trunc(std::sin(static_cast<double>(phase[2])) * amplitude);
    for (int a = 0; a < 3; ++a) phase[a] += step[a];
  }
}

void DrawPolylineInTiles(gfx::DrawContext& dc, std::span<const Point> list,
                         const SquiggleSnapshot& entry, std::span<Point> placed) {
  // Clipping keeps a point beyond the plane out of the neighbouring tile. With two columns on a
  // 640 pixel plane, x = 700 shrinks to 350, which is 30 pixels past the right edge of the first
  // tile.
  const TileGrid grid{entry.xTiling, entry.yTiling, entry.tileType, TileMirroring::kByTileType,
                      TileClipping::kClipThenReset};
  ReplicateInTiles(dc, grid, list, placed,
                   [&](std::span<const Point> q, const TileCell&) { dc.Polyline(q); });
}

// Turns and projects the chain with the snapshot's angles, then strokes every copy.
void DrawSquiggle(gfx::DrawContext& dc, SquiggleState& s, const SquiggleSnapshot& entry) {
  const size_t n = s.points.size();
  if (n == 0) return;
  // Three buffers, because each stage reads the one before it: every rotational copy starts again
  // from the projected points, and every tile from the rotated ones.
  std::vector<Point> projected(n), rotated(n), placed(n);
  for (size_t i = 0; i < n; ++i) {
    // Works on a copy and applies the total angle to the original point. Rounding does not build
    // up over the frames, and the eraser can rebuild an earlier curve from its angles alone.
    Vec3 p = s.points[i];
    RotateXYZ(p, entry.angle[0], entry.angle[1], entry.angle[2]);
    ProjectToPoint(s.camera.get(), &projected[i], p);
  }
  ForEachRotation(
      entry.symmetry, entry.sweep, s.centre, projected, rotated,
      [&](std::span<const Point> copy) { DrawPolylineInTiles(dc, copy, entry, placed); });
}

int32_t DefineSquiggleControls(ModuleRecord* r) {
  // The limits uphold rules elsewhere: at least 2 points for the phase division, at least 1
  // symmetry copy, and at most 100 for the trail so that it fits the ring.
  static constexpr ControlSpec kControls[] = {
      {kPoints, 0, "Points", 2, 400, 2, 400, 40, 0, 10, 0},
      {kLatheX, 1, "Lathe X", 2, 100, 2, 100, 9, 0, 10, 0},
      {kLatheY, 2, "Lathe Y", 2, 100, 2, 100, 25, 0, 10, 0},
      {kLatheZ, 3, "Lathe Z", 2, 100, 2, 100, 22, 0, 10, 0},
      {kRadius, 4, "Radius", 0, 100, 0, 100, 90, 0, 10, 0},
      {kRotateX, 5, "Rotate X", 0, 500, 0, 500, 32, 0, 10, 1},
      {kRotateY, 6, "Rotate Y", 0, 500, 0, 500, 27, 0, 10, 1},
      {kRotateZ, 7, "Rotate Z", 0, 500, 0, 500, 16, 0, 10, 1},
      DurationControl(16, 30),
      StrengthControl(9),
      XTilingControl(kXTiling, 10),
      YTilingControl(kYTiling, 11),
      TileTypeControl(kTileType, 12),
      {kSymmetry, 14, "Symmetry", 1, 20, 1, 20, 3, 0, 10, 1},
      SweepControl(kSweep),
      {kColorIndex, -1, "Color Index", 0, 235, 0, 235, 235, 0, 10, 1},
      {kWidth, 15, "Width", 1, 50, 1, 50, 1, 0, 10, 0},
      {kTrailLength, 8, "Trail Length", 1, 100, 1, 100, 100, 0, 10, 0},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t AllocateSquiggle(ModuleRecord* r) {
  // Without a state the other callbacks return early, so a failed allocation leaves the module
  // drawing nothing.
  auto* s = MakeState<SquiggleState>(r);
  if (s == nullptr) return 0;
  s->camera.reset(CreateCamera(nullptr));
  const PlaneSize plane = PlaneSizeOf(r);
  SetCameraViewport(s->camera.get(), ViewRect{0, 0, plane.width, plane.height});
  return 0;
}

int32_t InitializeSquiggle(ModuleRecord* r) {
  SquiggleState* s = r->State<SquiggleState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  // Both calls precede the first Value read, so the parameters below come from the table as these
  // leave it.
  RandomizeControls(r);
  AnimateControls(r);
  const PlaneSize plane = PlaneSizeOf(r);

  s->pointCount = Value(r, kPoints);
  // Relies on the three Rotate slots being consecutive, in x, y, z order.
  for (int a = 0; a < 3; ++a)
    s->speed[a] = static_cast<float>(Value(r, kRotateX + a)) * kRotateScale;
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  SquiggleSnapshot& snap = s->snapshot;
  snap.xTiling = Value(r, kXTiling);
  snap.yTiling = Value(r, kYTiling);
  snap.tileType = Value(r, kTileType);
  snap.symmetry = Value(r, kSymmetry);
  snap.sweep = Value(r, kSweep);
  s->colour = Value(r, kColorIndex);
  s->penWidth = Value(r, kWidth);
  s->centre = {plane.width >> 1, plane.height >> 1};

  // Radius is a percentage of half the plane's width, for all three axes: on a 640 pixel wide
  // plane, 90 gives 320 * 0.9 = 288.
  const double amplitude = s->centre.x * (Value(r, kRadius) * 0.01);
  const int32_t lathe[3] = {Value(r, kLatheX), Value(r, kLatheY), Value(r, kLatheZ)};
  BuildLathePoints(host.random(), *s, lathe, amplitude);
  s->camera->eye.z = kEyeZ;
  s->camera->focal = kFocal;
  for (float& a : snap.angle) a = 0.0f;
  // The chain has just been replaced, so snapshots of the old one could no longer be erased
  // correctly; the trail starts anew.
  s->ring.Restart(3 * Value(r, kTrailLength));
  return 0;
}

// Brings animated controls up to date, then advances the rotation. Points, Lathe, Radius, Width,
// Tile Type and Trail Length are not refreshed here and wait for the next initialization.
void RefreshSquiggleControls(ModuleRecord* r, SquiggleState& s) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  auto animated = [&](int slot) { return host.ControlIsAnimated(c.source[slot]) != 0; };
  for (int a = 0; a < 3; ++a)
    if (animated(kRotateX + a))
      s.speed[a] = static_cast<float>(SlotEvaluate(r, kRotateX + a)) * kRotateScale;
  struct Framed {
    int slot;
    int32_t SquiggleSnapshot::*field;
  };
  const Framed framed[] = {{kXTiling, &SquiggleSnapshot::xTiling},
                           {kYTiling, &SquiggleSnapshot::yTiling},
                           {kSymmetry, &SquiggleSnapshot::symmetry},
                           {kSweep, &SquiggleSnapshot::sweep}};
  for (const Framed& f : framed) {
    if (!animated(f.slot)) continue;
    // The update has to come before the read of c.value in the next statement.
    UpdateAnimatedSlot(r, f.slot);
    s.snapshot.*f.field = c.value[f.slot];
  }
  if (animated(kColorIndex)) {
    UpdateAnimatedSlot(r, kColorIndex);
    s.colour = c.value[kColorIndex];
  }
  // Comes after the speed refresh, so a changed speed already counts in this frame's angles.
  for (int a = 0; a < 3; ++a) s.snapshot.angle[a] += s.speed[a];
}

int32_t DrawSquiggleModule(ModuleRecord* r) {
  SquiggleState* s = r->State<SquiggleState>();
  if (s == nullptr) return 0;
  PlaneCanvas canvas = PlaneCanvasOf(r);
  gfx::DrawContext& dc = canvas.dc;
  return LineArtDraw(
      r, s->ring, s->snapshot, s->deadline, InitializeSquiggle,
      [&] { RefreshSquiggleControls(r, *s); },
      [&](SquiggleSnapshot& entry) {
        // The colour comes from the state, so an animated Color Index applies to the new curve
        // without being recorded in the trail.
        dc.SelectPen(gfx::Pen::Solid(s->penWidth, static_cast<gfx::Color>(s->colour)));
        DrawSquiggle(dc, *s, entry);
        dc.SelectPen(gfx::Pen::Solid(1, 0));
      },
      [&](SquiggleSnapshot& entry) {
        // Same width as the stroke, so the eraser covers the full thickness of the old line.
        dc.SelectPen(gfx::Pen::Solid(s->penWidth, 0));
        DrawSquiggle(dc, *s, entry);
        dc.SelectPen(gfx::Pen::Solid(1, 0));
      });
}

int32_t FreeSquiggle(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

// The five functions share one signature, so swapping two entries would still compile; the order
// here is what assigns the roles.
VELMO_REGISTER_MODULE(Squiggle, ModuleOps{DefineSquiggleControls, DrawSquiggleModule,
                                          AllocateSquiggle, InitializeSquiggle, FreeSquiggle});

}  // namespace velmo
