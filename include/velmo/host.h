/* Embedding Velmo: the four entry points libvelmo.so exports for a program that shows Velmo's
 * displays in its own window (a music player's visualiser, for example).
 *
 * Order of use:
 *   1. InitializeSaver(); stop if it returns 0.
 *   2. Either StartAnimationThread(target) once (Velmo then renders on its own thread, paced
 *      by its "Speed" setting), or DisplayAFrame(target) again and again from your thread:
 *      the first call sets up and draws nothing, every later call renders three frames into
 *      the target. A later call with another target (buffer, size, window) re-targets the
 *      output and keeps the picture size chosen at set-up. Never mix the two ways between
 *      one InitializeSaver and the next CleanUpSaver.
 *   3. CleanUpSaver() when the visualisation ends.
 *
 * Velmo reads its settings and the active display from the user's settings store, and the
 * music through the sound block the host (or its analyser) fills. Every entry point returns
 * a 32-bit integer (1 success, 0 failure) and never lets an error escape as anything else.
 * Link with -lvelmo or load libvelmo.so with dlopen and look the names up with dlsym.
 */
#ifndef VELMO_HOST_H
#define VELMO_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel formats of a host buffer. */
enum {
  /* 32 bits per pixel, bytes B, G, R, X in memory (0x00RRGGBB little-endian words). */
  VELMO_PIXELS_XRGB8888 = 1
};

/* What Velmo draws into: the host's pixel buffer, and where there is one, its X11 window.
 * The rectangle (left, top, right, bottom; right and bottom exclusive) is where in the
 * buffer the picture goes; an empty rectangle means the whole buffer. The buffer must stay
 * valid, and keep its size, until the next call that passes another target (or CleanUpSaver).
 * A target whose pixels are NULL draws nothing. */
typedef struct VelmoHostTarget {
  void *pixels;          /* first byte of the top row */
  int32_t width;         /* pixels */
  int32_t height;        /* pixels */
  int32_t stride;        /* bytes from one row to the next (at least 4 * width) */
  int32_t pixelFormat;   /* VELMO_PIXELS_XRGB8888 */
  unsigned long window;  /* X11 window id of the host's window, or 0 */
  int32_t left, top, right, bottom;
} VelmoHostTarget;

/* Opens the sound block, resets and reads the settings. 1 on success, 0 when the sound block
 * cannot be opened. Called again, it cleans up first. */
typedef int32_t (*VelmoInitializeSaver)(void);
/* Sets up (first call) or renders three frames into `target`. 1, or 0 when the target is
 * unusable (wrong pixel format or a stride too small) or the state is unknown. */
typedef int32_t (*VelmoDisplayAFrame)(const VelmoHostTarget *target);
/* Starts Velmo's own animation thread drawing into `target`, which must stay valid until
 * CleanUpSaver. 1, or 0 when the target is unusable. */
typedef int32_t (*VelmoStartAnimationThread)(const VelmoHostTarget *target);
/* Stops the animation, frees the display and releases the sound block. 1. */
typedef int32_t (*VelmoCleanUpSaver)(void);

#if defined(__GNUC__)
#define VELMO_HOST_API __attribute__((visibility("default")))
#else
#define VELMO_HOST_API
#endif

VELMO_HOST_API int32_t InitializeSaver(void);
VELMO_HOST_API int32_t DisplayAFrame(const VelmoHostTarget *target);
VELMO_HOST_API int32_t StartAnimationThread(const VelmoHostTarget *target);
VELMO_HOST_API int32_t CleanUpSaver(void);

#ifdef __cplusplus
}
#endif

#endif /* VELMO_HOST_H */
