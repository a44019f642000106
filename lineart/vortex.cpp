// The Vortex module: a ring of vertices that starts at the farthest corner of the surface and
// spirals into its centre. Every frame the ring shrinks and turns a little, and the band each
// edge swept since the previous frame is filled as a quadrilateral in its own cycling colour,
// replicated into clipped tiles. Once the ring has collapsed the module waits "Duration"
// seconds and starts a new vortex. Draw answers 42 after every frame on which it did not
// start anew, so the frame loop never repeats it within a frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "lineart/line_art.h"
#include "lineart/replication.h"

namespace velmo {
namespace {

// Animates a shrinking ring of vertices held in VortexState and fills the strips it sweeps.
// InitializeVortex turns the controls into state, finds the starting radius and places the ring
// there with one MoveVertices call. Each DrawVortex call inside the draw window refreshes animated
// controls, moves the ring, paints the bands between old and new positions and renews the
// deadline. Once no vertex has a radius left, the alive flag drops and nothing moves until the
// deadline leads back into InitializeVortex.
enum VortexSlot : int {
  kVertices = 0,
  kSpasticity = 1,
  kAmplitude = 2,
  kReverses = 3,
  kType = 4,
  kCollapseRate = 5,
  kRadiusFlux = 6,
  kFluxAmplitude = 7,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kClipTiles = 13,
  kSides = 14,
  kChecker = 15,
  kXCenter = 17,
  kYCenter = 18,
};

constexpr int32_t kPaletteSize = 236;
// A Reverses setting of 100, the top of its row, switches reversal off, because the band loop asks
// for a period below this value.
constexpr int32_t kNeverReverses = 100;
constexpr float kAmplitudeScale = 0.0033333334f;
constexpr double kRadiusFluxScale = 0.031836993992;
constexpr float kRingTurn = 6.283184f;
constexpr int32_t kColourBias = 100000;
// Draw's answer after a frame that did not re-initialise: the frame loop does not repeat it.
constexpr int32_t kDrawnOnce = kOutsideDrawWindow;

struct Vertex {
  Point current;
  Point previous;
  int32_t colour;  // 0..235
  float angle;     // radians
};

struct VortexState {
  int32_t vertexCount;  // n
  int32_t colourType;
  int32_t xTiling, yTiling, tileType, sides;
  Point centre;
  int32_t colourPhase;
  int32_t reversePeriod;
  int32_t reverseCounter;
  uint32_t deadline;
  uint32_t durationMs;
  int32_t alive;
  int32_t clipTiles;  // stored; every copy is clipped
  int32_t checker;
  int32_t colourDirection;  // 0 or 1
  std::vector<Vertex> vertices;
  double wobbleDivisor;  // q
  float wobbleAmplitude;
  float xCenter, yCenter;  // percent
  float radius;            // base radius R
  float collapseRate;
  double fluxFrequency;
  double fluxAmplitude;
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

double Unit(Random& random) {
  return static_cast<double>(random.Next()) / 32767.0;
}

int32_t ModPalette(int64_t v) {
  // The remainder takes the sign of the dividend, so a negative one is lifted by 236: -1 becomes
  // 235.
  const int64_t m = v % kPaletteSize;
  return static_cast<int32_t>(m < 0 ? m + kPaletteSize : m);
}

void PlaceCentre(VortexState& s, int32_t w, int32_t h) {
  s.centre = {static_cast<int32_t>(w * s.xCenter * 0.01),
              static_cast<int32_t>(h * s.yCenter * 0.01)};
}

// The colour of vertex i in colour pattern `type` (odd vertices follow the pattern).
int32_t VertexColour(int32_t i, int32_t n, int32_t type) {
  // Even vertices, and odd ones in types 0 and 5, count down from 236 in rings of fewer than 236
  // vertices and up otherwise. With n = 60 and type 3, vertex 2 gets 234 and vertex 3 gets 9.
  int64_t c = n < kPaletteSize ? kPaletteSize - i : i;
  if (i & 1) {
    switch (type) {
      case 1:
        c = n - i;
        break;
      case 2:
        c = i + 20;
        break;
      case 3:
        c = int64_t{i} * i;
        break;
      case 4:
        c = i / 2;
        break;
      case 5:
        c = 2 * i;
        break;
      default:
        break;
    }
  }
  return ModPalette(c);
}

// Puts all vertices on the centre, with angles rising from the last vertex to the first; only the
// next MoveVertices applies the radius. The count must be above zero and match the vector's size.
void ResetVertices(VortexState& s) {
  const int32_t n = s.vertexCount;
  const float step = kRingTurn / static_cast<float>(n);
  float a = 0.0f;
  for (int32_t i = n - 1; i >= 0; --i) {
    Vertex& v = s.vertices[i];
    v.current = s.centre;
    v.angle = a;
    a += step;
    v.colour = VertexColour(i, n, s.colourType);
  }
  s.reverseCounter = 0;
  s.colourDirection = 0;
}

// Straightens the ring into `sides` runs, each interpolated between its end vertices.
void Straighten(VortexState& s) {
  const int32_t n = s.vertexCount;
  // With 60 vertices and 4 sides, g is 15 and the runs are 0-15, 15-30, 30-45 and 45-59; the last
  // stops at 59 because vertex 60 does not exist. With more sides than vertices g and every span
  // are 0, so the inner loop and its division never run.
  const int32_t g = n / s.sides;
  for (int32_t j = 0; j < s.sides; ++j) {
    const int32_t first = j * g;
    const int32_t last = first + g >= n ? n - 1 : first + g;
    const int32_t span = last - first;
    const Point a = s.vertices[first].current;
    const Point b = s.vertices[last].current;
    // The end vertex is left alone and the first maps onto itself at k = 0, so the next run still
    // reads an unaltered start point.
    for (int32_t v = first; v < last; ++v) {
      const int32_t k = v - first;
      s.vertices[v].current = {
          static_cast<int32_t>((int64_t{a.x} * (span - k) + int64_t{b.x} * k) / span),
          static_cast<int32_t>((int64_t{a.y} * (span - k) + int64_t{b.y} * k) / span)};
    }
  }
}

// The old position is saved first, the ring is placed with the present radius and angles, and only
// then do both change for the next call. Straightening touches current alone, so the next call
// saves the straightened shape as previous.
void MoveVertices(VortexState& s) {
  s.alive = 0;
  for (int32_t i = 0; i < s.vertexCount; ++i) {
    Vertex& v = s.vertices[i];
    v.previous = v.current;
    // The flux lays a sine wave around the ring, so vertices can reach the centre at different
    // times. One radius of zero or more keeps the whole ring alive; negative ones are held at the
    // centre instead of coming out on the opposite side.
    double radius = std::sin(i * s.fluxFrequency) * s.fluxAmplitude + s.radius;
    if (radius < 0)
      radius = 0;
    else
      s.alive = 1;
    v.current = {static_cast<int32_t>(std::sin(v.angle) * radius) + s.centre.x,
                 static_cast<int32_t>(std::cos(v.angle) * radius) + s.centre.y};
  }
  s.radius -= s.collapseRate;
  const float turn = static_cast<float>(std::sin(s.radius / s.wobbleDivisor) * s.wobbleAmplitude);
  for (Vertex& v : s.vertices) v.angle += turn;
  if (s.sides >= 2) Straighten(s);
}

void DrawBandsInTiles(gfx::DrawContext& dc, VortexState& s) {
  dc.SelectPen(gfx::Pen::Null());
  const int32_t n = s.vertexCount;
  const TileGrid grid{s.xTiling, s.yTiling, s.tileType};
  ForEachTile(grid, dc.target().width, dc.target().height, [&](const TileCell& cell) {
    dc.IntersectClipRect(gfx::Rect{cell.left, cell.top, cell.right, cell.bottom});
    for (int32_t j = 1; j <= n; ++j) {
      // The counter grows only after all tiles are done, and a reset to 0 cannot match a period of
      // 1 or more, so a flip happens once, at the first edge, and holds for the whole frame. A
      // period of 3 flips every third frame.
      if (s.reverseCounter == s.reversePeriod && s.reversePeriod < kNeverReverses) {
        s.reverseCounter = 0;
        s.colourDirection ^= 1;
      }
      // Drops every other edge; the dropped half swaps when the counter's parity changes, normally
      // from one frame to the next.
      if (s.checker && ((j - 1) & 1) == (s.reverseCounter & 1)) continue;
      const Vertex& a = s.vertices[j - 1];
      const Vertex& b = s.vertices[j % n];
      const int64_t base = int64_t{a.colour} + s.colourPhase;
      // With base 10 the index is 182 in direction 1 and 162 in direction 0. As the phase grows by
      // one a frame, the first climbs and the second falls through the palette.
      const int32_t colour =
          s.colourDirection == 1 ? ModPalette(base + kColourBias) : ModPalette(kColourBias - base);
      // The corners run along the new edge and back along the old one, so the outline does not
      // cross itself by pairing opposite ends.
      const Point quad[4] = {PlaceInTile(ShrinkToTile(a.current, grid), cell),
                             PlaceInTile(ShrinkToTile(b.current, grid), cell),
                             PlaceInTile(ShrinkToTile(b.previous, grid), cell),
                             PlaceInTile(ShrinkToTile(a.previous, grid), cell)};
      dc.SelectBrush(gfx::Brush::Solid(static_cast<gfx::Color>(colour)));
      dc.Polygon(quad);
      dc.SelectBrush(gfx::Brush::Null());
    }
    dc.RemoveClip();
  });
  ++s.reverseCounter;
  ++s.colourPhase;
}

int32_t DefineVortexControls(ModuleRecord* r) {
  static constexpr ControlSpec kControls[] = {
      {kVertices, 0, "Vertices", 2, 500, 2, 500, 60, 0, 10, 0},
      {kSpasticity, 1, "Spasticity", 1, 300, 1, 300, 300, 0, 10, 1},
      {kAmplitude, 2, "Amplitude", 1, 200, 1, 200, 20, 0, 10, 1},
      {kReverses, -1, "Reverses", 1, 100, 1, 100, 100, 0, 10, 0},
      {kType, 4, "Type", 0, 5, 0, 5, 1, 0, 10, 0},
      {kCollapseRate, 5, "Collapse Rate", 1, 50, 1, 50, 5, 0, 10, 1},
      {kRadiusFlux, 6, "Radius Flux", 0, 100, 0, 100, 34, 0, 10, 1},
      {kFluxAmplitude, 7, "Flux Amplitude", 0, 400, 0, 400, 0, 0, 10, 1},
      {kSlotDuration, -1, "Duration", 0, 1000, 0, 1000, 2, 0, 10, 0},
      StrengthControl(9),
      XTilingControl(kXTiling, 10),
      YTilingControl(kYTiling, 11),
      TileTypeControl(kTileType, 12),
      {kClipTiles, -1, "Clip Tiles", 0, 1, 0, 1, 1, 0, 10, 0},
      {kSides, -1, "Sides", 1, 20, 1, 20, 1, 0, 10, 1},
      {kChecker, -1, "Checker", 0, 1, 0, 1, 0, 0, 10, 0},
      {kXCenter, -1, "X Center", 0, 100, 0, 100, 50, 0, 10, 1},
      {kYCenter, -1, "Y Center", 0, 100, 0, 100, 50, 0, 10, 1},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t AllocateVortex(ModuleRecord* r) {
  MakeState<VortexState>(r);
  return 0;
}

int32_t InitializeVortex(ModuleRecord* r) {
  VortexState* s = r->State<VortexState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  RandomizeControls(r);
  AnimateControls(r);
  const PlaneSize plane = PlaneSizeOf(r);

  s->vertexCount = Value(r, kVertices);
  // With Unit in 0..1, Spasticity 300 gives a divisor of 3 to 4 and Spasticity 1 gives 900 to
  // 1200; a smaller divisor makes the turn change sign more often as the radius shrinks.
  s->wobbleDivisor = (Unit(host.random()) + 3.0) * (301 - Value(r, kSpasticity));
  s->wobbleAmplitude = static_cast<float>(Value(r, kAmplitude)) * kAmplitudeScale;
  s->reversePeriod = Value(r, kReverses);
  s->colourType = Value(r, kType);
  s->collapseRate = static_cast<float>(
      Unit(host.random()) + (StrideScale(Value(r, kCollapseRate), plane.stride) + 1) * 0.1);
  s->fluxFrequency = Value(r, kRadiusFlux) * kRadiusFluxScale;
  s->fluxAmplitude = Value(r, kFluxAmplitude) + Unit(host.random());

  s->durationMs = static_cast<uint32_t>(Value(r, kSlotDuration)) * 1000u;
  s->xTiling = Value(r, kXTiling);
  s->yTiling = Value(r, kYTiling);
  s->tileType = Value(r, kTileType);
  s->clipTiles = Value(r, kClipTiles);
  s->sides = Value(r, kSides);
  s->checker = Value(r, kChecker);
  s->xCenter = static_cast<float>(Value(r, kXCenter));
  s->yCenter = static_cast<float>(Value(r, kYCenter));
  PlaceCentre(*s, plane.width, plane.height);

  // The starting ring has to reach past the whole surface: at 800 by 600 a centre in the middle
  // gives a radius of 500, a centre in a corner gives 1000.
  double farthest = 0;
  const Point corners[4] = {
      {0, 0}, {plane.width, 0}, {0, plane.height}, {plane.width, plane.height}};
  for (const Point& c : corners)
    farthest = std::max(farthest, std::hypot(double(c.x - s->centre.x), double(c.y - s->centre.y)));
  s->radius = static_cast<float>(farthest);

  s->vertices.assign(static_cast<size_t>(s->vertexCount), Vertex{});
  ResetVertices(*s);
  // Needs the radius, flux, wobble and sides set above. It leaves previous on the centre, but the
  // first drawn frame moves again and overwrites that, so no band from the centre outwards is
  // painted. It also writes alive, which is therefore set afterwards.
  MoveVertices(*s);
  s->deadline = host.Now() + s->durationMs;
  s->colourPhase = 1;
  s->alive = 1;
  return 0;
}

// Runs before the move on each drawn frame. Vertices, Type, Reverses, Tile Type, Checker and
// Duration are not reread and hold until the next InitializeVortex; the vertex count must keep
// matching the vector.
void RefreshVortexControls(ModuleRecord* r, VortexState& s, const PlaneCanvas& canvas) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  auto animated = [&](int slot) { return host.ControlIsAnimated(c.source[slot]) != 0; };
  auto update = [&](int slot) {
    UpdateAnimatedSlot(r, slot);
    return c.value[slot];
  };
  if (animated(kSpasticity)) {
    const double value = SlotEvaluate(r, kSpasticity);
    s.wobbleDivisor = (301 - value) * (Unit(host.random()) + 3.0);
  }
  if (animated(kAmplitude))
    s.wobbleAmplitude = static_cast<float>(SlotEvaluate(r, kAmplitude) * kAmplitudeScale);
  if (animated(kCollapseRate)) {
    // Pixels of radius lost per frame: a value of 5 with a stride of 1920 gives (5 * 640 * 0.01 +
    // 1) * 0.1 = 3.3, plus a random part drawn anew each time, so an animated rate also jitters.
    const double value = SlotEvaluate(r, kCollapseRate);
    s.collapseRate =
        static_cast<float>((value * (canvas.stride / 3) * 0.01 + 1.0) * 0.1 + Unit(host.random()));
  }
  if (animated(kRadiusFlux)) s.fluxFrequency = SlotEvaluate(r, kRadiusFlux) * kRadiusFluxScale;
  if (animated(kFluxAmplitude)) {
    const double value = SlotEvaluate(r, kFluxAmplitude);
    s.fluxAmplitude = value + Unit(host.random());
  }
  if (animated(kXTiling)) s.xTiling = update(kXTiling);
  if (animated(kYTiling)) s.yTiling = update(kYTiling);
  if (animated(kSides)) s.sides = update(kSides);
  if (animated(kXCenter)) s.xCenter = static_cast<float>(SlotEvaluate(r, kXCenter));
  if (animated(kYCenter)) s.yCenter = static_cast<float>(SlotEvaluate(r, kYCenter));
  PlaceCentre(s, canvas.width, canvas.height);
}

int32_t DrawVortex(ModuleRecord* r) {
  VortexState* s = r->State<VortexState>();
  if (s == nullptr) return kDrawnOnce;
  if (!RecordInDrawWindow(r)) return kOutsideDrawWindow;
  PlaneCanvas canvas = PlaneCanvasOf(r);
  RefreshVortexControls(r, *s, canvas);
  const ModuleHost host(r);
  if (s->alive && !s->vertices.empty()) {
    MoveVertices(*s);
    // The frame on which alive drops to 0 is still painted, closing the last bands onto the
    // centre, and the waiting time counts from it.
    DrawBandsInTiles(canvas.dc, *s);
    s->deadline = host.Now() + s->durationMs;
  }
  if (host.DeadlinePassed(s->deadline)) {
    InitializeVortex(r);
    return 0;
  }
  return kDrawnOnce;
}

int32_t FreeVortex(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

VELMO_REGISTER_MODULE(Vortex, ModuleOps{DefineVortexControls, DrawVortex, AllocateVortex,
                                        InitializeVortex, FreeVortex});

}  // namespace velmo
