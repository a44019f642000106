// The Star module: a field of stars flying toward the viewer. Every frame each star steps
// toward the eye, revolves a little about the world axes and is projected through the
// module's camera; the streak from its previous to its new screen position is stamped with
// the shape brush, in rotational copies over a full turn and in tiles. Stars that pass the eye
// are reborn far away. There is no eraser and no Duration timer: streaks stay until something
// else paints over them.
#include <cmath>
#include <cstdint>
#include <span>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "lineart/camera.h"
#include "lineart/line_art.h"
#include "lineart/replication.h"
#include "lineart/shape_brush.h"

namespace velmo {
namespace {

// Keeps an array of 3D stars whose last screen points persist between frames, so a streak can be
// drawn from the old point to the new one. Initialization reads the controls, sets up the shape
// brush, places the stars and projects them once to give the first frame its starting points. A
// frame selects the colours, refreshes animated controls, moves and projects each star, and sends
// its streak through the rotational copies and the tiles to the brush. Plane sizes and the ring
// mode must be in the state before a star is placed, because placement reads them.
enum StarSlot : int {
  kStars = 0,
  kSpeed = 2,
  kXRevolve = 3,
  kYRevolve = 4,
  kZRevolve = 5,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kSymmetry = 14,
  kColorIndex = 19,
  kShapeType = 20,
  kDiameter = 21,
  kRotation = 22,
  kSides = 23,
};
// The three shape controls repeat per brush level: Diameter sits in slots 21, 24 and 27, with
// Rotation and Sides in the two slots after each.
constexpr int kLevelSlotStride = 3;

// Must stay above the largest star count, which is 99 from the control or 20 in ring mode.
constexpr int kStarRoom = 101;
constexpr int32_t kRingStars = 20;
constexpr double kRevolveScale = 0.0004;
// Radians per stamped shape for one unit of Rotation: the default 10 gives 0.07.
constexpr double kRotationScale = 0.007;
constexpr float kTurn = 6.2832f;
constexpr double kRingRadius = 90.0;

struct Star {
  Vec3 position;
  Point projected;  // last projected screen point
};

struct StarState {
  Star stars[kStarRoom];
  double revolve[3];  // radians per frame about x, y, z
  int32_t starCount;
  int32_t diameters[3];
  int32_t speed;
  int32_t colour;
  int32_t xTiling, yTiling, tileType;
  int32_t width, halfWidth, height, halfHeight;
  int32_t symmetry;
  uint8_t sides[3];
  float rates[3];
  // Derived from symmetry, so it has to be recomputed wherever symmetry is assigned.
  float symmetryStep;
  // 1 when the Stars control is 0: the stars are then born on a circle instead of across a wide
  // box.
  int32_t ringMode;
  ShapeBrush brush;
  CameraPtr camera;
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

double Unit(Random& random) {
  return static_cast<double>(random.Next()) / 32767.0;
}

// Picks a new position and leaves the projected point alone, so callers follow it with Project;
// otherwise the next streak would start from the star's previous place.
void PlaceStar(Random& random, const StarState& s, Vec3& p) {
  if (s.ringMode) {
    const double a = Unit(random) * 6.28;
    p.x = std::sin(a) * kRingRadius;
    p.y = std::cos(a) * kRingRadius;
    // Ring stars start at depths from 200 to 350, all at radius 90 around the z axis.
    p.z = Unit(random) * 150.0 + 200.0;
    return;
  }
  // Spans four plane widths centred on the axis: with a width of 640, x runs from -1280 to 1280
  // and z, below, from 0 to 2560.
  p.x = Unit(random) * 4 * s.width - 4 * s.halfWidth;
  p.y = Unit(random) * 4 * s.height - 4 * s.halfHeight;
  p.z = Unit(random) * 4 * s.width;
}

void Project(StarState& s, Star& star) {
  ProjectToPoint(s.camera.get(), &star.projected, star.position);
}

// One streak in every drawn tile, stamped from the old toward the new point with a brush
// whose diameters shrink with the tiles.
void DrawStreakInTiles(gfx::DrawContext& dc, const StarState& s, Point newPoint, Point oldPoint) {
  const TileGrid grid{s.xTiling, s.yTiling, s.tileType};
  // A private copy, so the division below starts from the full diameters for the next streak too.
  ShapeBrush brush = s.brush;
  // Average of the two tilings, rounded down: 3 and 2 give 2, so a diameter of 12 becomes 6. Both
  // tilings must be at least 1 to keep the divisor above zero. The pen was selected earlier from
  // the undivided brush, so its width is not affected.
  const int32_t shrink = (s.xTiling + s.yTiling) >> 1;
  for (float& d : brush.diameter) d /= static_cast<float>(shrink);
  // New point first: ShapeSegment stamps from its second point toward its first and leaves out the
  // end. The new point is thus left for the next frame's streak, which starts there.
  const Point ends[2] = {newPoint, oldPoint};
  Point placed[2];
  ReplicateInTiles(dc, grid, ends, placed, [&](std::span<const Point> q, const TileCell&) {
    ShapeSegment(dc, q[0].x, q[0].y, q[1].x, q[1].y, brush);
  });
}

void DrawStreak(gfx::DrawContext& dc, const StarState& s, Point newPoint, Point oldPoint) {
  if (s.symmetry < 2) {
    DrawStreakInTiles(dc, s, newPoint, oldPoint);
    return;
  }
  // Both ends turn by the same angle about the plane's centre, so a copy keeps the streak's shape
  // up to rounding. Symmetry 4 gives steps of about 1.5708 radians, a quarter turn each.
  const Point centre{s.halfWidth, s.halfHeight};
  for (int32_t k = 0; k < s.symmetry; ++k) {
    const float angle = static_cast<float>(k) * s.symmetryStep;
    DrawStreakInTiles(dc, s, RotateAbout(newPoint, centre, angle),
                      RotateAbout(oldPoint, centre, angle));
  }
}

int32_t DefineStarControls(ModuleRecord* r) {
  // Stars may be 0, which selects ring mode, while Symmetry starts at 1 because the full turn is
  // divided by it.
  static constexpr ControlSpec kControls[] = {
      {kStars, 0, "Stars", 0, 99, 0, 99, 20, 0, 10, 0},
      {kSpeed, 2, "Speed", 1, 60, 1, 60, 4, 0, 10, 1},
      {kXRevolve, 3, "X Revolve", -99, 99, -99, 99, 0, 0, 10, 1},
      {kYRevolve, 4, "Y Revolve", -99, 99, -99, 99, 0, 0, 10, 1},
      {kZRevolve, 5, "Z Revolve", -99, 99, -99, 99, 0, 0, 10, 1},
      StrengthControl(9),
      XTilingControl(kXTiling, 10),
      YTilingControl(kYTiling, 11),
      TileTypeControl(kTileType, 12),
      {kSymmetry, 13, "Symmetry", 1, 128, 1, 128, 1, 0, 10, 1},
      {kColorIndex, -1, "Color Index", 0, 235, 0, 235, 235, 0, 10, 1},
      {kShapeType, 8, "Type", 0, 17, 0, 17, 0, 0, 10, 0},
      {kDiameter, 1, "Diameter", 1, 320, 1, 320, 1, 0, 10, 1},
      {kRotation, 6, "Rotation", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides, 7, "Sides", 1, 10, 1, 10, 1, 0, 10, 0},
      {kDiameter + kLevelSlotStride, 14, "Diameter (2)", 1, 320, 1, 320, 1, 0, 10, 1},
      {kRotation + kLevelSlotStride, 15, "Rotation  (2)", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides + kLevelSlotStride, 16, "Sides (2)", 1, 10, 1, 10, 1, 0, 10, 0},
      {kDiameter + 2 * kLevelSlotStride, 17, "Diameter (3)", 1, 320, 1, 320, 1, 0, 10, 1},
      {kRotation + 2 * kLevelSlotStride, 18, "Rotation  (3)", -100, 100, -100, 100, 10, 0, 10, 1},
      {kSides + 2 * kLevelSlotStride, 19, "Sides (3)", 1, 10, 1, 10, 1, 0, 10, 0},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

ViewRect PlaneRect(ModuleRecord* r) {
  const PlaneSize plane = PlaneSizeOf(r);
  return ViewRect{0, 0, plane.width, plane.height};
}

int32_t AllocateStar(ModuleRecord* r) {
  auto* s = MakeState<StarState>(r);
  if (s == nullptr) return 0;
  s->camera.reset(CreateCamera(nullptr));
  SetCameraViewport(s->camera.get(), PlaneRect(r));
  return 0;
}

int32_t InitializeStar(ModuleRecord* r) {
  StarState* s = r->State<StarState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  const PlaneSize plane = PlaneSizeOf(r);

  s->starCount = Value(r, kStars);
  s->speed = Value(r, kSpeed);
  for (int i = 0; i < 3; ++i) s->revolve[i] = Value(r, kXRevolve + i) * kRevolveScale;
  s->xTiling = Value(r, kXTiling);
  s->yTiling = Value(r, kYTiling);
  s->tileType = Value(r, kTileType);
  s->symmetry = Value(r, kSymmetry);
  s->colour = Value(r, kColorIndex);

  for (int i = 0; i < 3; ++i) {
    // The added 1 keeps the diameter above zero. With a stride of 640, a control of 10 gives 10 *
    // 213 / 100 = 21, then 22; the default 1 gives 3, which is below 4, so SetupShapeBrush turns a
    // drawn level of that size into a dot.
    s->diameters[i] = StrideScale(Value(r, kDiameter + kLevelSlotStride * i), plane.stride) + 1;
    s->rates[i] = static_cast<float>(Value(r, kRotation + kLevelSlotStride * i) * kRotationScale);
    s->sides[i] = static_cast<uint8_t>(Value(r, kSides + kLevelSlotStride * i));
  }
  // Faster stars get sparser stamps: speed 4 gives spacing 4, a stamp on every fifth pixel, and
  // speed 60 gives 23, every 24th. An animated speed does not alter the spacing until the next
  // initialization.
  SetupShapeBrush(host, s->sides, Value(r, kShapeType), s->speed / 3 + 3, s->diameters, s->rates,
                  &s->brush);
  s->symmetryStep = kTurn / static_cast<float>(s->symmetry);

  // Tested before the next line overwrites the count that carries the choice.
  s->ringMode = s->starCount == 0 ? 1 : 0;
  if (s->ringMode) s->starCount = kRingStars;

  SetCameraViewport(s->camera.get(), ViewRect{0, 0, plane.width, plane.height});
  s->width = plane.width;
  s->halfWidth = plane.width >> 1;
  s->height = plane.height;
  s->halfHeight = plane.height >> 1;
  // Projecting here gives each star a valid old point, so the first frame does not draw streaks
  // from leftover coordinates.
  for (int32_t i = s->starCount - 1; i >= 0; --i) {
    PlaceStar(host.random(), *s, s->stars[i].position);
    Project(*s, s->stars[i]);
  }
  return 0;
}

void RefreshStarControls(ModuleRecord* r, StarState& s, int32_t stride) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  auto animated = [&](int slot) { return host.ControlIsAnimated(c.source[slot]) != 0; };
  auto update = [&](int slot) {
    UpdateAnimatedSlot(r, slot);
    return c.value[slot];
  };
  if (animated(kSpeed)) s.speed = update(kSpeed);
  for (int i = 0; i < 3; ++i)
    if (animated(kXRevolve + i)) s.revolve[i] = SlotEvaluate(r, kXRevolve + i) * kRevolveScale;
  if (animated(kXTiling)) s.xTiling = update(kXTiling);
  if (animated(kYTiling)) s.yTiling = update(kYTiling);
  if (animated(kSymmetry)) {
    s.symmetry = update(kSymmetry);
    s.symmetryStep = kTurn / static_cast<float>(s.symmetry);
  }
  if (animated(kColorIndex)) s.colour = update(kColorIndex);
  for (int i = 0; i < 3; ++i) {
    const int slot = kDiameter + kLevelSlotStride * i;
    if (!animated(slot)) continue;
    s.diameters[i] = StrideScale(update(slot), stride) + 1;
    // Writes straight into the brush, replacing a diameter that SetupShapeBrush may have derived
    // from another level. The number of sides is not reconsidered here.
    s.brush.diameter[i] = static_cast<float>(s.diameters[i]);
  }
  for (int i = 0; i < 3; ++i) {
    const int slot = kRotation + kLevelSlotStride * i;
    if (animated(slot))
      s.brush.rate[i] = static_cast<float>(SlotEvaluate(r, slot) * kRotationScale);
  }
}

// Advances each star by one frame and draws its streak. Positions are changed in place, so the
// revolving accumulates from frame to frame.
void MoveStars(ModuleRecord* r, StarState& s, gfx::DrawContext& dc, int32_t stride) {
  RefreshStarControls(r, s, stride);
  Random& random = ModuleHost(r).random();
  for (int32_t i = 0; i < s.starCount; ++i) {
    Star& star = s.stars[i];
    star.position.z -= s.speed;
    // Saved before the projection below overwrites it.
    const Point old = star.projected;
    RotateXYZ(star.position, s.revolve[0], s.revolve[1], s.revolve[2]);
    // A nonzero result means the star can no longer be shown. It is placed and projected afresh,
    // and the streak is skipped, since it would join two unrelated places.
    if (ProjectToPoint(s.camera.get(), &star.projected, star.position) != 0) {
      PlaceStar(random, s, star.position);
      Project(s, star);
      continue;
    }
    // Just the starting point has to lie strictly inside the plane, so a star leaving the screen
    // still gets its last streak, while one coming in waits a frame.
    if (old.x > 0 && old.x < s.width && old.y > 0 && old.y < s.height)
      DrawStreak(dc, s, star.projected, old);
  }
}

int32_t DrawStar(ModuleRecord* r) {
  StarState* s = r->State<StarState>();
  if (s == nullptr) return 0;
  PlaneCanvas canvas = PlaneCanvasOf(r);
  gfx::DrawContext& dc = canvas.dc;
  return LineArtDrawWithoutTrail(
      r, nullptr, InitializeStar, [] {},
      [&] {
        // Runs before that refresh, so an animated colour reaches the pen one frame later.
        SelectShapeColours(dc, s->brush, static_cast<uint8_t>(s->colour));
        MoveStars(r, *s, dc, canvas.stride);
        // ShapeSegment turns a private copy of the brush, so this is what carries the rotation on,
        // by one rate per frame however many shapes were stamped.
        for (int i = 0; i < 3; ++i) s->brush.rotation[i] += s->brush.rate[i];
        ReleaseShapeColours(dc);
      });
}

int32_t FreeStar(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Star, ModuleOps{DefineStarControls, DrawStar, AllocateStar, InitializeStar,
                                      FreeStar});

}  // namespace velmo
