/* Lissajous ribbons: a point runs along a slowly turning Lissajous figure and leaves a wide
 * ribbon behind it whose colour walks through the plane's palette. The frequency pair, the
 * ribbon width and the pace are controls, so a display can animate them like any other. */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "velmo/plugin.h"

/* Each frame moves a module's point one step along its figure and joins it to the previous point
   with a single line, so the ribbon builds up only because earlier lines are left on the canvas.
   The state between frames sits in a fixed table keyed by module pointer. RegisterCallbacks must
   run first, as the other functions call through the pointers it stores. */
enum { kSlotFreqX = 0, kSlotFreqY = 1, kSlotWidth = 2, kSlotPace = 3, kSlotTurn = 4 };
enum { kMaxModules = 32 };

typedef struct {
  VelmoModule *module;
  double t;
  double turn;
  int32_t colour;
  int32_t hasLast;
  int32_t lastX, lastY;
} Ribbon;

static Ribbon ribbons[kMaxModules];
static VelmoDefineControl defineControl;
static VelmoGetValue getValue;
static VelmoPlaneContext planeContext;
static VelmoPaletteColour paletteColour;

/* An existing entry wins over a free slot, so repeated calls for one module share the same state.
   With make 0 nothing is claimed, and drawing or closing an unknown module gets NULL. */
static Ribbon *RibbonOf(VelmoModule *m, int32_t make) {
  int i;
  for (i = 0; i < kMaxModules; ++i)
    if (ribbons[i].module == m) return &ribbons[i];
  if (!make) return NULL;
  for (i = 0; i < kMaxModules; ++i)
    if (ribbons[i].module == NULL) {
      memset(&ribbons[i], 0, sizeof ribbons[i]);
      ribbons[i].module = m;
      return &ribbons[i];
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

/* The slot numbers given here are the ones DoDrawFrame passes to getValue, so the two must stay in
   step. */
VELMO_PLUGIN_EXPORT int32_t DoPreInitializeControls(VelmoModule *m) {
  defineControl(m, kSlotFreqX, "X Frequency", 1, 9, 1, 9, 3, 0, 10, 1);
  defineControl(m, kSlotFreqY, "Y Frequency", 1, 9, 1, 9, 2, 0, 10, 1);
  defineControl(m, kSlotWidth, "Ribbon Width", 1, 40, 1, 40, 6, 0, 10, 1);
  defineControl(m, kSlotPace, "Pace", 1, 100, 1, 100, 20, 0, 10, 1);
  defineControl(m, kSlotTurn, "Turn", 0, 100, 0, 100, 10, 0, 10, 1);
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoPreInitialize(VelmoModule *m) {
  return RibbonOf(m, 1) != NULL;
}

VELMO_PLUGIN_EXPORT int32_t DoInitialize(VelmoModule *m) {
  Ribbon *r = RibbonOf(m, 1);
  if (r == NULL) return 0;
  r->t = 0.0;
  r->turn = 0.0;
  r->colour = 1;
  r->hasLast = 0;
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoDrawFrame(VelmoModule *m) {
  Ribbon *r = RibbonOf(m, 0);
  VelmoCanvas *c = planeContext(m);
  double fx, fy, ax, ay;
  int32_t x, y;
  if (r == NULL || c == NULL) return VELMO_NOTHING_DRAWN;
  fx = getValue(m, kSlotFreqX);
  fy = getValue(m, kSlotFreqY);
  /* Swinging 45% either side of the centre leaves a 5% margin for the line's width: on a
     640-pixel-wide canvas x stays within 32..608. */
  ax = c->width * 0.45;
  ay = c->height * 0.45;
  r->t += getValue(m, kSlotPace) * 0.002;
  /* Added to the x phase only, so the figure slowly changes shape. At Turn 10 it grows by 0.005 a
     frame, a full cycle in about 1257 frames. */
  r->turn += getValue(m, kSlotTurn) * 0.0005;
  x = (int32_t)(c->width / 2 + ax * sin(fx * r->t + r->turn));
  y = (int32_t)(c->height / 2 + ay * sin(fy * r->t));
  r->colour = r->colour % 255 + 1;
  /* The first frame after DoInitialize has no previous point, so it only records one and still
     returns 1; without this test a stray line would start at an old or zero position. */
  if (r->hasLast) {
    c->selectPen(c, getValue(m, kSlotWidth), paletteColour(r->colour));
    c->moveTo(c, r->lastX, r->lastY);
    c->lineTo(c, x, y);
  }
  r->lastX = x;
  r->lastY = y;
  r->hasLast = 1;
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoClose(VelmoModule *m) {
  Ribbon *r = RibbonOf(m, 0);
  if (r != NULL) r->module = NULL;
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoAbout(VelmoModule *m) {
  (void)m;
  return 1;
}
