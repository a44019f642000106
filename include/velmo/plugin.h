/* Velmo plug-in modules: what a plug-in library exports, the callbacks Velmo hands it, and the
 * drawing handle of its plane.
 *
 * A plug-in is a shared library (".so") in the plug-ins folder (the "PlugInDir" setting). A
 * display file names it in a [Plug-In] section ("PluginPath=NAME.so"). For each such module
 * Velmo loads the library once and looks up these exports, each taking the module's record:
 *
 *   int32_t DoPreInitializeControls(VelmoModule *m)  defines the controls (callback 2)
 *   int32_t DoDrawFrame(VelmoModule *m)              draws one step; 42 = nothing drawn
 *   int32_t DoPreInitialize(VelmoModule *m)          allocates what the module needs
 *   int32_t DoInitialize(VelmoModule *m)             starts (or restarts) the module
 *   int32_t DoClose(VelmoModule *m)                  releases what DoPreInitialize made
 *   void    RegisterCallbacks(the 11 callbacks below, in their order)
 *   int32_t DoAbout(VelmoModule *m)                  optional; never called
 *
 * RegisterCallbacks is called once, right after loading, before DoPreInitializeControls.
 * Velmo then defines "Strength" in slot 9 itself (range -10..10, default 1).
 *
 * The record is opaque: a plug-in only passes it back to the callbacks. A plug-in that can
 * appear more than once in a display keeps its own state per record pointer. Every call
 * arrives on the thread that runs the animation (or the configuration sheet's thread while
 * controls are defined). A crash inside a plug-in's call ends the animation with an
 * exception report; the plug-in is not called again after that.
 */
#ifndef VELMO_PLUGIN_H
#define VELMO_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A module record, as a plug-in sees it. */
typedef struct VelmoModule VelmoModule;

/* A point in plane pixels; (0, 0) is the top left corner. */
typedef struct VelmoPoint {
  int32_t x;
  int32_t y;
} VelmoPoint;

/* Colours are palette indices of the plane (0..255), or the form palette-colour returns
 * (0x10FF0000 | index). */
typedef uint32_t VelmoColour;

/* The drawing handle of a module's plane (callback 8): the 8-bit plane surface and the
 * drawing operations over it. Each plane-context call gives a fresh state: a solid thin pen
 * and a solid brush of colour 0, the clip covering the whole plane, position (0, 0). The
 * handle stays valid until the module's call returns. */
typedef struct VelmoCanvas VelmoCanvas;
struct VelmoCanvas {
  void *impl; /* Velmo's own; do not touch */
  int32_t width;  /* pixels */
  int32_t height; /* pixels */
  int32_t stride; /* bytes per row */
  uint8_t *pixels; /* row y starts at pixels + y * stride; one palette index per pixel */

  /* Pen for lines and outlines: width <= 0 selects no pen, 1 a thin pen, more a round one. */
  void (*selectPen)(VelmoCanvas *c, int32_t width, VelmoColour colour);
  /* Brush for filled shapes: solid != 0 fills with colour, 0 selects no brush. */
  void (*selectBrush)(VelmoCanvas *c, int32_t solid, VelmoColour colour);
  void (*moveTo)(VelmoCanvas *c, int32_t x, int32_t y);
  /* A line from the current position to (x, y), which becomes the current position. */
  void (*lineTo)(VelmoCanvas *c, int32_t x, int32_t y);
  /* Columns left .. right - 1, rows top .. bottom - 1. */
  void (*fillRect)(VelmoCanvas *c, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   VelmoColour colour);
  /* Filled with the brush (even-odd rule), outlined with the pen. */
  void (*polygon)(VelmoCanvas *c, const VelmoPoint *points, int32_t count);
  void (*polyline)(VelmoCanvas *c, const VelmoPoint *points, int32_t count);
  /* Start point, then two control points and an end point per curve (1 + 3n points). */
  void (*polyBezier)(VelmoCanvas *c, const VelmoPoint *points, int32_t count);
  void (*setPixel)(VelmoCanvas *c, int32_t x, int32_t y, VelmoColour colour);
  /* Inverts every bit of the pixels of the rectangle. */
  void (*invert)(VelmoCanvas *c, int32_t left, int32_t top, int32_t right, int32_t bottom);
  /* Shrinks the clip to the rectangle; resetClip makes it the whole plane again. */
  void (*intersectClip)(VelmoCanvas *c, int32_t left, int32_t top, int32_t right,
                        int32_t bottom);
  void (*resetClip)(VelmoCanvas *c);
};

/* The callbacks, in the order RegisterCallbacks receives them. */
/* 1: 1 while frames are being rendered. */
typedef int32_t (*VelmoIsRunning)(void);
/* 2: defines a control; slot -1 stands for 9 (Strength); 9 itself and slots outside 0..46
 * are refused (result 0). Source 0 is a fixed value ("Set"). */
typedef int32_t (*VelmoDefineControl)(VelmoModule *m, int32_t slot, const char *name,
                                      int32_t min, int32_t max, int32_t lo, int32_t hi,
                                      int32_t defaultValue, int32_t source, int32_t rate,
                                      int32_t animatable);
/* 3: 1 when the slot's source moves by itself. */
typedef int32_t (*VelmoControlIsAnimated)(VelmoModule *m, int32_t slot);
/* 4: the slot's source value now, as an integer in lo..hi. */
typedef int32_t (*VelmoControlValue)(VelmoModule *m, int32_t slot);
/* 5: the slot's source value now, as a floating-point number. */
typedef double (*VelmoEvaluateControl)(VelmoModule *m, int32_t slot);
/* 6: new random control values, then the animated ones set moving. */
typedef int32_t (*VelmoRestartControls)(VelmoModule *m);
/* 7: the slot's current value. */
typedef int32_t (*VelmoGetValue)(VelmoModule *m, int32_t slot);
/* 8: the drawing handle of the module's plane, or NULL when no surface is open. */
typedef VelmoCanvas *(*VelmoPlaneContext)(VelmoModule *m);
/* 9, 10: the plane surface's size in pixels (0 when none is open). */
typedef int32_t (*VelmoSurfaceWidth)(void);
typedef int32_t (*VelmoSurfaceHeight)(void);
/* 11: the colour that selects palette index `index` (16 bits used): 0x10FF0000 | index. */
typedef VelmoColour (*VelmoPaletteColour)(int32_t index);

/* The exports' types. */
typedef int32_t (*VelmoModuleEntry)(VelmoModule *m);
typedef void (*VelmoRegisterCallbacks)(VelmoIsRunning isRunning, VelmoDefineControl defineControl,
                                       VelmoControlIsAnimated controlIsAnimated,
                                       VelmoControlValue controlValue,
                                       VelmoEvaluateControl evaluateControl,
                                       VelmoRestartControls restartControls,
                                       VelmoGetValue getValue, VelmoPlaneContext planeContext,
                                       VelmoSurfaceWidth surfaceWidth,
                                       VelmoSurfaceHeight surfaceHeight,
                                       VelmoPaletteColour paletteColour);

/* DoDrawFrame's result when the module is outside its draw window. */
#define VELMO_NOTHING_DRAWN 42
/* The slot Velmo gives "Strength". */
#define VELMO_SLOT_STRENGTH 9
#define VELMO_SLOT_COUNT 47

/* Marks a plug-in's exports. */
#define VELMO_PLUGIN_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
}
#endif

#endif /* VELMO_PLUGIN_H */
