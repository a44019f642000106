// Making and releasing the plane surfaces. The surfaces are plain top-down 8-bit bitmaps whose
// pixel values are palette indices; the presentation (frame_loop.cpp) shows their first memory
// row at the bottom of the output.
#include "engine/surface.h"

#include <algorithm>

#include "engine/engine.h"
#include "platform/output_device.h"

namespace velmo {

void SurfaceSizeFor(int32_t w, int32_t h, int32_t detail, int32_t* width, int32_t* height) {
  const int32_t w0 = std::max(0, std::min(w, 4 * detail));
  *height = std::max(0, std::min(h, (3 * w0) / 4));
  *width = w0 - w0 % 4;
}

int32_t EffectiveDetail(const Engine& ctx, int32_t detail, int32_t slowCpu) {
  if (SoundActive(ctx) && SyncEnabled(ctx) && slowCpu != 0) {
    detail = (3 * detail) / 4;
    if (detail < 20) detail = 20;
  }
  return detail;
}

bool TrueColourOutput(const Engine& ctx) {
  return ctx.output.screenBits > 8;
}

int32_t OpenSurface(Engine& ctx) {
  OutputState& out = ctx.output;
  const LoopSettings settings = ReadLoopSettings(ctx);
  // "Detail" is 20..500; an unread (0) or damaged value is taken at the nearer end.
  const int32_t d = EffectiveDetail(ctx, std::clamp(settings.detail, 20, 500), settings.slowCpu);
  // "PrimaryOnly" picks a monitor rectangle; an output device is one monitor here.
  const OutputRect& r = out.outputRect;
  int32_t w = 0;
  int32_t h = 0;
  SurfaceSizeFor(r.Width(), r.Height(), d, &w, &h);
  if (w <= 0 || h <= 0) return 0;
  out.width = w;
  out.height = h;
  for (int p = 0; p < kPlaneCount; ++p) {
    out.planeSurface[p] = gfx::Bitmap(w, h, 8, true);
    out.previousImage[p] = gfx::Bitmap(w, h, 8, true);
    out.blendBuffer[p] = gfx::Bitmap(w, h, 8, true);
  }
  out.stride = gfx::DibStride(w, 8);
  if (TrueColourOutput(ctx)) out.composeSurface = gfx::Bitmap(w, h, 32, false);
  out.fade = CrossFade{};
  out.fade.oldWeight = 0;
  out.fade.newWeight = 255;
  out.open = true;
  return 1;
}

void CloseSurface(Engine& ctx) {
  OutputState& out = ctx.output;
  for (int p = 0; p < kPlaneCount; ++p) {
    out.planeSurface[p] = gfx::Bitmap();
    out.previousImage[p] = gfx::Bitmap();
    out.blendBuffer[p] = gfx::Bitmap();
  }
  out.composeSurface = gfx::Bitmap();
  out.open = false;
}

gfx::Surface& PlaneSurface(Engine& ctx, uint32_t plane) {
  return ctx.output.planeSurface[plane < kPlaneCount ? plane : 0].surface();
}

int32_t SurfaceStride(const Engine& ctx) {
  return ctx.output.stride;
}

gfx::Surface DrawingRows(const gfx::Surface& s, int32_t first, int32_t last) {
  gfx::Surface view = s;
  view.height = last - first;
  if (view.height > 0) view.pixels = s.Row(s.topDown ? first : last - 1);
  return view;
}

gfx::Surface MemoryRows(const gfx::Surface& s, int32_t first, int32_t last) {
  gfx::Surface view = s;
  view.height = last - first;
  view.pixels = s.pixels + static_cast<ptrdiff_t>(first) * s.stride;
  return view;
}

}  // namespace velmo
