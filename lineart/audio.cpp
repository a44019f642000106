// The Audio module: the music's spectrum as line art, either a ring whose radius follows the
// frequency bands around the circle (type 0) or two mirrored traces on either side of a
// centre line, one per channel (type 1). Levels come from the sound block's two band arrays;
// with no sound feed active the module draws random levels, smoothed more heavily. The figure
// is rotated, replicated into rotational copies and tiles and stroked with the module's pen;
// nothing is erased.
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "engine/sound_block.h"
#include "lineart/line_art.h"
#include "lineart/replication.h"
#include "platform/numeric.h"

namespace velmo {
namespace {

// Slot numbers index the record's control table directly. 8 and 9 are left out here because the
// shared Duration and Strength rows take them in DefineAudioControls.
enum AudioSlot : int {
  kOctaves = 0,
  kWidth = 1,
  kType = 2,
  kMaxAmplitude = 3,
  kMinAmplitude = 4,
  kXCenter = 5,
  kYCenter = 6,
  kRotation = 7,
  kXTiling = 10,
  kYTiling = 11,
  kTileType = 12,
  kSymmetry = 14,
  kSweep = 15,
  kSmoothing = 17,
  kColorIndex = 19,
};

constexpr int32_t kBands = 16;
constexpr int32_t kQuietExtraPasses = 3;
constexpr float kRingRandomScale = 0.33333334f;
// 3.1415 / 180, built on the same rounded pi as kHalfTurn, so a rotation of 180 degrees cancels
// the half turn almost exactly in RotateFigure.
constexpr float kDegreesToRadians = 0.017452778f;
constexpr float kHalfTurn = 3.1415f;
constexpr float kRingTurn = 6.283f;
// Band levels beyond this (a feed with a zero or tiny normaliser) are held here, so that the
// figure's coordinates stay far inside 32-bit range.
constexpr double kLevelLimit = 1000.0;

// Working copy of the control values. InitializeAudio fills all of it; between restarts
// RefreshAudioControls updates just the fields listed in kFramed.
struct AudioState {
  int32_t octaves;
  int32_t penWidth;
  // Both amplitudes hold the control value after StrideScale plus 1, not the raw control value.
  int32_t maxAmplitude;  // pixels
  int32_t minAmplitude;  // pixels
  int32_t xCenter;       // percent of W
  int32_t yCenter;       // percent of H
  int32_t colour;
  int32_t smoothing;
  int32_t symmetry, sweep, xTiling, yTiling, tileType;
  int32_t rotation;  // degrees
  int32_t type;      // 0 ring, 1 two traces
  uint32_t deadline;
};

int32_t Value(const ModuleRecord* r, int slot) {
  return r->controls.value[slot];
}

// Band indices 0, 1, ..., 15, 14, ..., 1, 0, 1, ... along the figure.
struct BandWalk {
  int32_t band = 0;
  int32_t direction = 1;
  // The direction flips on reaching either end, so bands 0 and 15 come up once per sweep and the
  // pattern repeats every 30 steps. With 64 points the walk makes two full rounds and stops at
  // band 3.
  void Advance() {
    band += direction;
    if (band == kBands - 1 || band == 0) direction = -direction;
  }
};

double Unit(Random& random) {
  return static_cast<double>(random.Next()) / 32767.0;
}

// A band value over the normalising level, held to a finite range.
double Normalised(double value, float normaliser) {
  // A zero normaliser gives infinity or NaN here, and the next line turns both into level 0 rather
  // than the limit. A tiny one is clamped instead: 5 / 0.001 = 5000 is held at 1000. Negative
  // levels stay negative.
  const double level = value / static_cast<double>(normaliser);
  if (!std::isfinite(level)) return 0.0;
  return std::fmax(-kLevelLimit, std::fmin(kLevelLimit, level));
}

// In-place circular three-point mean of the y values, each point seeing its left neighbour's
// new value.
void Smooth(std::vector<Point>& points, int32_t passes) {
  // One pass over 0, 30, 60 gives 30, 40, 43: the first point wraps round to the last (60 + 30 +
  // 0), and the later ones already use the new values on their left. Zero passes leave the points
  // unchanged.
  const int32_t n = static_cast<int32_t>(points.size());
  for (int32_t pass = 0; pass < passes; ++pass)
    for (int32_t i = 0; i < n; ++i) {
      const int32_t previous = i == 0 ? n - 1 : i - 1;
      const int32_t next = i == n - 1 ? 0 : i + 1;
      // The sum is formed in 64 bits so that three large coordinates cannot overflow, and the
      // division truncates toward zero.
      points[i].y =
          static_cast<int32_t>((int64_t{points[previous].y} + points[next].y + points[i].y) / 3);
    }
}

void RotateFigure(std::vector<Point>& points, Point centre, int32_t rotation) {
  // Rotation 0 gives an angle of -3.1415, not 0; the angle comes close to zero at 180 degrees and
  // to a full turn at -180.
  const float angle = static_cast<float>(rotation) * kDegreesToRadians - kHalfTurn;
  for (Point& p : points) p = RotateAbout(p, centre, angle);
}

void DrawFigure(gfx::DrawContext& dc, const AudioState& s, Point centre,
                const std::vector<Point>& points) {
  // Scratch buffers of the figure's size, allocated once and reused: one for the current
  // rotational copy, the other for its placement in the tiles.
  std::vector<Point> rotated(points.size());
  std::vector<Point> placed(points.size());
  const TileGrid grid{s.xTiling, s.yTiling, s.tileType, TileMirroring::kAlways};
  ForEachRotation(s.symmetry, s.sweep, centre, points, rotated, [&](std::span<const Point> copy) {
    ReplicateInTiles(dc, grid, copy, placed,
                     [&](std::span<const Point> q, const TileCell&) { dc.Polyline(q); });
  });
}

// Needs n above zero, since the angle step divides by it. Levels become radii first, are smoothed
// as radii, and are turned into plane points last, so smoothing acts along the radius and not on
// screen coordinates.
void DrawRing(ModuleHost host, gfx::DrawContext& dc, const AudioState& s, Point centre, int32_t n,
              bool active) {
  const SoundBlock& block = host.Sound();
  Random& random = host.random();
  std::vector<Point> radii(n);
  BandWalk walk;
  for (int32_t i = 0; i < n; ++i) {
    // The ring has a single trace, so it takes the mean of the two channels; widening to double
    // first keeps the sum of two floats from overflowing.
    const double level =
        active ? Normalised((double{block.bandsA[walk.band]} + block.bandsB[walk.band]) * 0.5,
                            block.bandScale)
               : Unit(random) * kRingRandomScale;
    // The radius travels in y with x unused, which lets Smooth serve the ring too. With maximum
    // 100, minimum 10 and level 0.5 the radius is 60.
    radii[i] = {0, TruncToInt(s.maxAmplitude * level + s.minAmplitude)};
    walk.Advance();
  }
  Smooth(radii, active ? s.smoothing : s.smoothing + kQuietExtraPasses);
  const float step = kRingTurn / static_cast<float>(n);
  float a = 0.0f;
  std::vector<Point> ring(n);
  for (int32_t i = 0; i < n; ++i) {
    // Sine drives x and cosine drives y, so point 0 lies at centre.y plus its radius before
    // RotateFigure turns the ring.
    ring[i] = {TruncToInt(std::sin(a) * radii[i].y) + centre.x,
               TruncToInt(std::cos(a) * radii[i].y) + centre.y};
    a += step;
  }
  RotateFigure(ring, centre, s.rotation);
  DrawFigure(dc, s, centre, ring);
}

// Points advance by width / n from half a width left of the centre: at width 640 and 64 points
// they are 10 pixels apart, the last one 630 from the first. The traces are smoothed before
// rotation, while y still holds nothing but the level offset from the centre line.
void DrawTraces(ModuleHost host, gfx::DrawContext& dc, const AudioState& s, Point centre, int32_t n,
                int32_t width, bool active) {
  const SoundBlock& block = host.Sound();
  Random& random = host.random();
  const float dx = static_cast<float>(width) / static_cast<float>(n);
  const int32_t x0 = centre.x - (width >> 1);
  std::vector<Point> upper(n), lower(n);
  BandWalk walk;
  for (int32_t i = 0; i < n; ++i) {
    double left, right;
    if (active) {
      left = Normalised(block.bandsA[walk.band], block.bandScale);
      right = Normalised(block.bandsB[walk.band], block.bandScale);
    } else {
      left = Unit(random);
      right = Unit(random);
    }
    const int32_t x = TruncToInt(static_cast<float>(i) * dx) + x0;
    // The minimum amplitude pushes the traces apart even at level 0. With centre 240, maximum 100,
    // minimum 10 and both levels 0.5, the upper point is at 180 and the lower at 300.
    upper[i] = {x, centre.y - TruncToInt(s.maxAmplitude * left) - s.minAmplitude};
    lower[i] = {x, TruncToInt(s.maxAmplitude * right) + s.minAmplitude + centre.y};
    walk.Advance();
  }
  const int32_t passes = active ? s.smoothing : s.smoothing + kQuietExtraPasses;
  Smooth(upper, passes);
  Smooth(lower, passes);
  RotateFigure(upper, centre, s.rotation);
  RotateFigure(lower, centre, s.rotation);
  DrawFigure(dc, s, centre, upper);
  DrawFigure(dc, s, centre, lower);
}

int32_t DefineAudioControls(ModuleRecord* r) {
  // Octaves must keep a minimum of at least 1, because the drawing code divides by 16 times its
  // value. The default of 4 gives 64 points.
  static constexpr ControlSpec kControls[] = {
      {kOctaves, -1, "Octaves", 1, 99, 1, 99, 4, 0, 10, 1},
      {kWidth, -1, "Width", 1, 30, 1, 30, 1, 0, 10, 1},
      {kType, -1, "Type", 0, 1, 0, 1, 1, 0, 10, 1},
      {kMaxAmplitude, -1, "Max Amplitude", 1, 500, 1, 500, 100, 0, 10, 1},
      {kMinAmplitude, -1, "Min Amplitude", 1, 100, 1, 100, 10, 0, 10, 1},
      {kXCenter, -1, "X Center", 0, 100, 0, 100, 50, 0, 10, 1},
      {kYCenter, -1, "Y Center", 0, 100, 0, 100, 50, 0, 10, 1},
      {kRotation, -1, "Rotation", -180, 180, -180, 180, 0, 0, 10, 1},
      DurationControl(8, 30),
      StrengthControl(9),
      XTilingControl(kXTiling, 10),
      YTilingControl(kYTiling, 11),
      TileTypeControl(kTileType, 12, 3),
      {kSymmetry, 4, "Symmetry", 1, 32, 1, 32, 1, 0, 10, 1},
      SweepControl(kSweep),
      {kSmoothing, -1, "Smoothing", 0, 30, 0, 30, 0, 0, 10, 1},
      {kColorIndex, -1, "Color Index", 0, 235, 0, 235, 235, 0, 10, 1},
      kDrawStartControl,
      kDrawStopControl,
  };
  DefineControls(r, kControls);
  return 0;
}

int32_t AllocateAudio(ModuleRecord* r) {
  MakeState<AudioState>(r);
  return 0;
}

// The slots re-read every frame when animated, and where each goes.
struct Framed {
  int slot;
  int32_t AudioState::*field;
  bool amplitude;  // through StrideScale + 1
};
// InitializeAudio and RefreshAudioControls share this table, so a slot is converted the same way
// at start and during animation. Width and Tile Type are absent and therefore change only when the
// module is initialized again.
constexpr Framed kFramed[] = {
    {kOctaves, &AudioState::octaves, false},
    {kType, &AudioState::type, false},
    {kMaxAmplitude, &AudioState::maxAmplitude, true},
    {kMinAmplitude, &AudioState::minAmplitude, true},
    {kXCenter, &AudioState::xCenter, false},
    {kYCenter, &AudioState::yCenter, false},
    {kRotation, &AudioState::rotation, false},
    {kXTiling, &AudioState::xTiling, false},
    {kYTiling, &AudioState::yTiling, false},
    {kSymmetry, &AudioState::symmetry, false},
    {kSweep, &AudioState::sweep, false},
    {kSmoothing, &AudioState::smoothing, false},
    {kColorIndex, &AudioState::colour, false},
};

int32_t InitializeAudio(ModuleRecord* r) {
  AudioState* s = r->State<AudioState>();
  if (s == nullptr) return 0;
  const ModuleHost host(r);
  // New random values and the start of animation come before the copy below; copying earlier would
  // leave the state with the previous values.
  RandomizeControls(r);
  AnimateControls(r);
  const int32_t stride = PlaneSizeOf(r).stride;
  for (const Framed& f : kFramed)
    s->*f.field = f.amplitude ? StrideScale(Value(r, f.slot), stride) + 1 : Value(r, f.slot);
  s->penWidth = Value(r, kWidth);
  s->tileType = Value(r, kTileType);
  s->deadline = host.DeadlineAfter(Value(r, kSlotDuration));
  return 0;
}

void RefreshAudioControls(ModuleRecord* r, AudioState& s, int32_t stride) {
  const ModuleHost host(r);
  const ControlTable& c = r->controls;
  for (const Framed& f : kFramed) {
    if (!host.ControlIsAnimated(c.source[f.slot])) continue;
    // The slot is updated before its value is read through c, which refers to the record's own
    // table, so the state receives this frame's value.
    UpdateAnimatedSlot(r, f.slot);
    s.*f.field = f.amplitude ? StrideScale(c.value[f.slot], stride) + 1 : c.value[f.slot];
  }
}

int32_t DrawAudio(ModuleRecord* r) {
  AudioState* s = r->State<AudioState>();
  if (s == nullptr) return 0;
  PlaneCanvas canvas = PlaneCanvasOf(r);
  gfx::DrawContext& dc = canvas.dc;
  const ModuleHost host(r);
  return LineArtDrawWithoutTrail(
      r, &s->deadline, InitializeAudio, [&] { RefreshAudioControls(r, *s, canvas.stride); },
      [&] {
        const gfx::Pen previous =
            dc.SelectPen(gfx::Pen::Solid(s->penWidth, static_cast<gfx::Color>(s->colour)));
        // 16 points per octave, so this is a point count and not a number of bands.
        const int32_t n = kBands * s->octaves;
        // Multiplying before dividing keeps the percentage in integer arithmetic: 640 * 50 / 100
        // is 320, whereas 50 / 100 alone would be 0.
        const Point centre{canvas.width * s->xCenter / 100, canvas.height * s->yCenter / 100};
        // Read once per frame, so that the choice of levels and the number of smoothing passes
        // agree across the whole figure.
        const bool active = host.Sound().soundActive != 0;
        if (s->type == 0)
          DrawRing(host, dc, *s, centre, n, active);
        else
          DrawTraces(host, dc, *s, centre, n, canvas.width, active);
        dc.SelectPen(previous);
      });
}

int32_t FreeAudio(ModuleRecord* r) {
  FreeState(r);
  return 0;
}

}  // namespace

// The functions are matched by position, and all five share one signature, so a swapped pair would
// still compile.
VELMO_REGISTER_MODULE(Audio, ModuleOps{DefineAudioControls, DrawAudio, AllocateAudio,
                                       InitializeAudio, FreeAudio});

}  // namespace velmo
