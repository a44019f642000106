// The off-screen surfaces of the running display: one 8-bit drawing surface per palette
// plane (modules draw palette indices into it), a previous-image and a blend buffer per
// plane for cross-fades, and the 32-bit compose surface used when a true-colour output shows
// more than one plane. Their size follows the "Detail" setting and the output rectangle.
#pragma once

#include <cstdint>

#include "engine/compose.h"
#include "engine/palette.h"
#include "platform/gfx/surface.h"
#include "platform/output_device.h"

namespace velmo {

struct Engine;
// A rectangle in output pixels; right and bottom are exclusive.
struct OutputRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
};

// The animation thread's parameter, owned by whoever starts the thread.
struct OutputTarget {
  OutputDevice* window = nullptr;  // the output to draw into; required
  OutputRect rectangle;            // empty: the whole output
};

// Cross-fade weights: newWeight 255 means no fade in progress.
struct CrossFade {
  int32_t newWeight = 255;  // 0..255
  int32_t oldWeight = 0;    // 0..255
  int32_t step = 0;         // added to newWeight (and taken from oldWeight) per frame
};

// The shared output variables, one set per program context.
struct OutputState {
  OutputDevice* windowContext = nullptr;  // the output the frames go to
  OutputRect outputRect;                  // where on it they go
  // Surface size in pixels (W is a multiple of 4) and row stride in bytes (equals W).
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  // Per plane: the drawing surface (top-down, 8-bit, zero-filled when made), the image kept
  // from before a cross-fade and the blend of both during one.
  gfx::Bitmap planeSurface[kPlaneCount];
  gfx::Bitmap previousImage[kPlaneCount];
  gfx::Bitmap blendBuffer[kPlaneCount];
  // 32-bit bottom-up W x H image the planes are composed into (B, G, R, 0xFF: the output's
  // own pixel format, so showing it unstretched is a row copy); made only on outputs of more
  // than 8 bits per pixel.
  gfx::Bitmap composeSurface;
  CrossFade fade;
  // The composition's pair tables, kept while the palettes stay as they are.
  mutable ComposeCache composeCache;
  // Bits per pixel of the output, taken once per context when it is first set (0 before).
  int32_t screenBits = 0;
  bool open = false;  // between OpenSurface and CloseSurface
};

// Surface width and height for an output of w x h pixels and a detail of d units: at most
// 4 x d wide, at most three quarters as high as wide, never larger than the output; the
// width rounded down to a multiple of 4.
void SurfaceSizeFor(int32_t w, int32_t h, int32_t detail, int32_t* width, int32_t* height);

// The "Detail" in effect: the setting, lowered to three quarters (not below 20) while syncing
// to an active sound feed with "SlowCPU" set.
int32_t EffectiveDetail(const Engine& ctx, int32_t detail, int32_t slowCpu);

// Makes the plane surfaces, their cross-fade buffers and (on true-colour outputs) the compose
// surface for the current output rectangle, and resets the cross-fade. Returns 1, or 0 when
// there is no output rectangle.
int32_t OpenSurface(Engine& ctx);
// Releases everything OpenSurface made.
void CloseSurface(Engine& ctx);

// The drawing surface of a plane (0..2; other values give plane 0), and the row stride.
gfx::Surface& PlaneSurface(Engine& ctx, uint32_t plane);
int32_t SurfaceStride(const Engine& ctx);

// Drawing rows [first, last) of a surface, as a surface of their own (same orientation).
gfx::Surface DrawingRows(const gfx::Surface& s, int32_t first, int32_t last);
// Memory rows [first, last) of a surface, as a surface of their own.
gfx::Surface MemoryRows(const gfx::Surface& s, int32_t first, int32_t last);

// True when the output shows more than 8 bits per pixel.
bool TrueColourOutput(const Engine& ctx);

}  // namespace velmo
