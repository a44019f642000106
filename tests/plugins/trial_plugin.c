/* A plug-in for the loader's tests, built in several forms: CRASH_IN_DRAW writes through a
 * null pointer on its third frame, CRASH_IN_DEFINE while defining its controls, and
 * WITHOUT_CLOSE leaves out the DoClose export. It draws a bar so frames can be seen, and keeps
 * what the callbacks without a module returned during its last frame in trialSeen. */
#include <stdint.h>

#include "velmo/plugin.h"

static VelmoDefineControl defineControl;
static VelmoPlaneContext planeContext;
static VelmoPaletteColour paletteColour;
static VelmoIsRunning isRunning;
static VelmoSurfaceWidth surfaceWidth;
static VelmoSurfaceHeight surfaceHeight;
static int32_t frames;

/* isRunning(), surfaceWidth() and surfaceHeight() as the last DoDrawFrame saw them. */
VELMO_PLUGIN_EXPORT int32_t trialSeen[3];

VELMO_PLUGIN_EXPORT void RegisterCallbacks(VelmoIsRunning a, VelmoDefineControl define,
                                           VelmoControlIsAnimated b, VelmoControlValue c,
                                           VelmoEvaluateControl d, VelmoRestartControls e,
                                           VelmoGetValue f, VelmoPlaneContext plane,
                                           VelmoSurfaceWidth g, VelmoSurfaceHeight h,
                                           VelmoPaletteColour colour) {
  (void)b, (void)c, (void)d, (void)e, (void)f;
  isRunning = a;
  surfaceWidth = g;
  surfaceHeight = h;
  defineControl = define;
  planeContext = plane;
  paletteColour = colour;
}

VELMO_PLUGIN_EXPORT int32_t DoPreInitializeControls(VelmoModule* m) {
#ifdef CRASH_IN_DEFINE
  *(volatile int32_t*)0 = 1;
#endif
  defineControl(m, 0, "Bar", 0, 10, 0, 10, 5, 0, 10, 1);
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoPreInitialize(VelmoModule* m) {
  (void)m;
  frames = 0;
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoInitialize(VelmoModule* m) {
  (void)m;
  return 1;
}

VELMO_PLUGIN_EXPORT int32_t DoDrawFrame(VelmoModule* m) {
  VelmoCanvas* c = planeContext(m);
  trialSeen[0] = isRunning();
  trialSeen[1] = surfaceWidth();
  trialSeen[2] = surfaceHeight();
  ++frames;
#ifdef CRASH_IN_DRAW
  if (frames == 3) *(volatile int32_t*)0 = frames;
#endif
  if (c == 0) return VELMO_NOTHING_DRAWN;
  c->fillRect(c, 0, 0, (frames * 7) % c->width + 1, c->height / 2, paletteColour(200));
  return 1;
}

#ifndef WITHOUT_CLOSE
VELMO_PLUGIN_EXPORT int32_t DoClose(VelmoModule* m) {
  (void)m;
  return 1;
}
#endif
