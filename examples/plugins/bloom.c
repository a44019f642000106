/* Bloom: a flower of curved petals that turns, breathes and changes colour, drawn over its
 * own past so the petals leave spiralling trails. Each petal is two Bezier curves, flattened
 * and filled as one polygon with an outline; the petal count, the breathing depth and the spin are controls. */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "velmo/plugin.h"

/* The exported functions share a fixed table of per-module state, looked up by module pointer, and
   call out through four function pointers that RegisterCallbacks stores, so that call has to come
   first. DoInitialize resets a module's angle, phase and colour; DoDrawFrame then advances them
   one step, reads the controls afresh and hands the canvas one polygon per petal. Nothing here
   clears the canvas between frames. DoClose gives the slot back. */
enum { kSlotPetals = 0, kSlotBreath = 1, kSlotSpin = 2, kSlotSize = 3 };
enum { kMaxModules = 32, kMaxPetals = 16, kCurveSteps = 16 };

typedef struct {
  VelmoModule *module;
  double angle;
  double phase;
  int32_t colour;
} Flower;

static Flower flowers[kMaxModules];
static VelmoDefineControl defineControl;
static VelmoGetValue getValue;
static VelmoPlaneContext planeContext;
static VelmoPaletteColour paletteColour;

/* Searches the whole table for m before claiming a free slot; otherwise a slot freed earlier in
   the table could give m a second entry. NULL means m is unknown (make 0) or all 32 slots are
   taken (make 1). */
static Flower *FlowerOf(VelmoModule *m, int32_t make) {
  int i;
  for (i = 0; i < kMaxModules; ++i)
    if (flowers[i].module == m) return &flowers[i];
  if (!make) return NULL;
  for (i = 0; i < kMaxModules; ++i)
    if (flowers[i].module == NULL) {
      memset(&flowers[i], 0, sizeof flowers[i]);
      flowers[i].module = m;
      return &flowers[i];
    }
  return NULL;
}

VELMO_PLUGIN_EXPORT void RegisterCallbacks(VelmoIsRunning isRunning, VelmoDefineControl define,
                                           VelmoControlIsAnimated isAnimated,
                                           VelmoControlValue controlValue,
                                           VelmoEvaluateControl evaluate,
                                           VelmoRestartControls restart, VelmoGetValue get,
                                           VelmoPlaneContext plane, VelmoSurfaceWidth width,
                                           VelmoSurfaceHeight height, VelmoPaletteColour colour) {
  (void)isRunning, (void)isAnimated, (void)controlValue, (void)evaluate, (void)restart;
  (void)width, (void)height;
  defineControl = define;
  getValue = get;
  planeContext = plane;
  paletteColour = colour;
}

VELMO_PLUGIN_EXPORT int32_t DoPreInitializeControls(VelmoModule *m) {
  defineControl(m, kSlotPetals, "Petals", 3, kMaxPetals, 3, kMaxPetals, 7, 0, 10, 1);
  defineControl(m, kSlotBreath, "Breathing", 0, 100, 0, 100, 35, 0, 10, 1);
  defineControl(m, kSlotSpin, "Spin", -50, 50, -50, 50, 12, 0, 10, 1);
  defineControl(m, kSlotSize, "Size", 10, 100, 10, 100, 85, 0, 10, 1);
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoPreInitialize(VelmoModule *m) {
  return FlowerOf(m, 1) != NULL;
}

VELMO_PLUGIN_EXPORT int32_t DoInitialize(VelmoModule *m) {
  Flower *f = FlowerOf(m, 1);
  if (f == NULL) return 0;
  f->angle = 0.0;
  f->phase = 0.0;
  f->colour = 1;
  return 1;
}

static VelmoPoint At(double cx, double cy, double radius, double angle) {
  VelmoPoint p;
  p.x = (int32_t)(cx + radius * cos(angle));
  p.y = (int32_t)(cy + radius * sin(angle));
  return p;
}

/* The points of the cubic curve p[0..3] at kCurveSteps + 1 even steps. */
static void Flatten(const VelmoPoint *p, VelmoPoint *out) {
  int32_t i;
  for (i = 0; i <= kCurveSteps; ++i) {
    const double t = (double)i / kCurveSteps, u = 1.0 - t;
    /* The four weights add up to 1, and t = 0 and t = 1 give exactly p[0] and p[3]. */
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out[i].x = (int32_t)(a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x);
    out[i].y = (int32_t)(a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y);
  }
}

VELMO_PLUGIN_EXPORT int32_t DoDrawFrame(VelmoModule *m) {
  Flower *f = FlowerOf(m, 0);
  VelmoCanvas *c = planeContext(m);
  const double pi = 3.14159265358979323846;
  double cx, cy, reach, width;
  int32_t petals, k;
  if (f == NULL || c == NULL) return VELMO_NOTHING_DRAWN;
  petals = getValue(m, kSlotPetals);
  /* The lower bound also keeps the divisions by petals below away from zero. */
  if (petals < 3) petals = 3;
  if (petals > kMaxPetals) petals = kMaxPetals;
  f->angle += getValue(m, kSlotSpin) * 0.002;
  f->phase += 0.05;
  cx = c->width / 2.0;
  cy = c->height / 2.0;
  reach = (c->width < c->height ? c->width : c->height) * 0.5 * getValue(m, kSlotSize) / 100.0;
  /* The factor swings between 1 and 1 - Breathing / 100. On a 640 x 480 canvas with Size 85, reach
     is 204 pixels; Breathing 35 takes it down to about 133 and back in roughly 126 frames. */
  reach *= 1.0 - getValue(m, kSlotBreath) / 100.0 * 0.5 * (1.0 + sin(f->phase));
  /* Control points lie at most this angle either side of the petal's axis, so a petal's span is
     80% of the spacing between axes. */
  width = pi / petals * 0.8;
  /* Runs 1..255 and back to 1, so index 0 is never used. The outline stays 129 steps ahead on the
     same ring: fill 1 goes with outline 130. */
  f->colour = f->colour % 255 + 1;
  c->selectPen(c, 1, paletteColour((f->colour + 128) % 255 + 1));
  c->selectBrush(c, 1, paletteColour(f->colour));
  for (k = 0; k < petals; ++k) {
    const double a = f->angle + 2.0 * pi * k / petals;
    VelmoPoint curve[7];
    VelmoPoint outline[2 * kCurveSteps + 1];
    curve[0] = At(cx, cy, 0.0, a);
    curve[1] = At(cx, cy, reach * 0.6, a - width);
    curve[2] = At(cx, cy, reach, a - width * 0.5);
    curve[3] = At(cx, cy, reach, a);
    curve[4] = At(cx, cy, reach, a + width * 0.5);
    curve[5] = At(cx, cy, reach * 0.6, a + width);
    curve[6] = curve[0];
    Flatten(curve, outline);
    /* Overwrites outline[16], the first curve's end, with the same point, since both curves meet
       at curve[3]; hence 33 points, not 34. */
    Flatten(curve + 3, outline + kCurveSteps);
    c->polygon(c, outline, 2 * kCurveSteps + 1);
  }
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoClose(VelmoModule *m) {
  Flower *f = FlowerOf(m, 0);
  /* Clearing the pointer is enough to free the slot: FlowerOf zeroes the rest when it is next
     claimed. */
  if (f != NULL) f->module = NULL;
  return 1;
}
