// DisplayFrame: the cross-fade blend, then either the planes composed in true colour or one
// plane shown through the screen palette, stretched (nearest pixel, never blended) onto the
// output rectangle. A plane's first memory row is shown at the bottom of the output, on
// every path, because modules rely on that orientation.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/compose.h"
#include "engine/compose_paths.h"
#include "engine/engine.h"
#include "engine/frame_loop.h"
#include "engine/palette.h"
#include "platform/cpu_features.h"
#include "platform/output_device.h"

namespace velmo {

namespace {

uint64_t NowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A function of its own, with everything in its parameters: in the band lambda the byte stores
// could alias the captured pointers and weights, which were then read again for every byte.
void BlendBytes(const uint8_t* __restrict c, const uint8_t* __restrict p, uint8_t* __restrict b,
                size_t n, int32_t newWeight, int32_t oldWeight) {
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>((c[i] * newWeight + p[i] * oldWeight) >> 8);
}

// blend := (current x new + previous x old) >> 8 over one plane.
void BlendPlane(const gfx::Bitmap& current, const gfx::Bitmap& previous, gfx::Bitmap& blend,
                int32_t newWeight, int32_t oldWeight, BandPool& bands) {
  const uint8_t* c = current.surface().pixels;
  const uint8_t* p = previous.surface().pixels;
  uint8_t* b = blend.surface().pixels;
  const size_t n = std::min({current.size(), previous.size(), blend.size()});
  constexpr size_t kChunk = 4096;
  bands.Run(static_cast<int32_t>((n + kChunk - 1) / kChunk), [&](int32_t first, int32_t last) {
    const size_t begin = static_cast<size_t>(first) * kChunk;
    const size_t end = std::min(n, static_cast<size_t>(last) * kChunk);
    BlendBytes(c + begin, p + begin, b + begin, end - begin, newWeight, oldWeight);
  });
}

// Step 1 of DisplayFrame; true while a fade is in progress for this frame.
bool AdvanceCrossFade(Engine& ctx) {
  CrossFade& fade = ctx.output.fade;
  if (fade.newWeight >= 255) return false;
  fade.newWeight = std::min(255, fade.newWeight + fade.step);
  fade.oldWeight = std::max(0, fade.oldWeight - fade.step);
  for (int p = 0; p < kPlaneCount; ++p)
    if (ctx.planeInUse[p] != 0)
      BlendPlane(ctx.output.planeSurface[p], ctx.output.previousImage[p], ctx.output.blendBuffer[p],
                 fade.newWeight, fade.oldWeight, ctx.bands);
  return true;
}

// The part of rect inside the frame.
OutputRect ClipToFrame(const OutputRect& rect, const gfx::Surface& frame) {
  return OutputRect{std::max(rect.left, 0), std::max(rect.top, 0),
                    std::min(rect.right, frame.width), std::min(rect.bottom, frame.height)};
}

// Source column of each output column of the clipped rectangle.
std::vector<int32_t> ColumnMap(const OutputRect& rect, const OutputRect& clip, int32_t srcWidth) {
  std::vector<int32_t> map(static_cast<size_t>(std::max(0, clip.Width())));
  const int64_t w = rect.Width();
  for (int32_t x = clip.left; x < clip.right; ++x)
    map[x - clip.left] = static_cast<int32_t>((static_cast<int64_t>(x - rect.left) * srcWidth) / w);
  return map;
}

// Source drawing row (0 = top of the picture) of output row y.
int32_t SourceRow(const OutputRect& rect, int32_t y, int32_t srcHeight) {
  return static_cast<int32_t>((static_cast<int64_t>(y - rect.top) * srcHeight) / rect.Height());
}

// dst[i] = src[columns[i]] for a row of 32-bit pixels; columns are non-decreasing.
void StretchRow(const uint32_t* src, int32_t srcWidth, const int32_t* columns, int32_t count,
                uint32_t* dst) {
  if (CpuHasAvx2() && StretchRowAvx2(src, srcWidth, columns, count, dst)) return;
  for (int32_t i = 0; i < count; ++i) dst[i] = src[columns[i]];
}

// Copies a finished row into the frame. The frame is written once and read once by the
// output, so whole 16-byte groups go out as streaming stores, which do not read the
// destination lines first; the band ends with StreamFence.
void StreamRow(uint32_t* dst, const uint32_t* src, int32_t count) {
  int32_t x = 0;
#if defined(__x86_64__)
  for (; x < count && (reinterpret_cast<uintptr_t>(dst + x) & 15) != 0; ++x) dst[x] = src[x];
  if ((reinterpret_cast<uintptr_t>(dst + x) & 15) == 0)
    for (; x + 4 <= count; x += 4)
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
#endif
  for (; x < count; ++x) dst[x] = src[x];
}

void StreamFence() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

// Per-thread row buffers of the stretch: the output row being made and a source row looked
// up through the palette.
struct StretchBuffers {
  std::vector<uint32_t> row;
  std::vector<uint32_t> source;
};
StretchBuffers& ThreadStretchBuffers(int32_t rowWidth, int32_t sourceWidth) {
  thread_local StretchBuffers buffers;
  if (buffers.row.size() < static_cast<size_t>(rowWidth)) buffers.row.resize(rowWidth);
  if (buffers.source.size() < static_cast<size_t>(sourceWidth)) buffers.source.resize(sourceWidth);
  return buffers;
}

// The pixels the presentation leaves unpainted: the rectangle from the output rectangle's
// top-left corner to the point (1, 1), which is the top-left pixel for a rectangle at the
// origin and nothing otherwise.
bool Excluded(const OutputRect& rect, int32_t x, int32_t y) {
  return x < 1 && y < 1 && x >= rect.left && y >= rect.top;
}

// Streams the stretched row `row` (of the clip's width) into output row y of a 32-bit frame,
// leaving out what Excluded leaves unpainted.
void StreamClippedRow(const uint32_t* row, const OutputRect& rect, const OutputRect& clip,
                      const gfx::Surface& frame, int32_t y) {
  const int32_t x0 = Excluded(rect, clip.left, y) ? 1 : clip.left;
  if (x0 < clip.right)
    StreamRow(reinterpret_cast<uint32_t*>(frame.Row(y)) + x0, row + (x0 - clip.left),
              clip.right - x0);
}

// An 8-bit top-down plane onto the frame: indices on an 8-bit output, the screen palette's
// colours on a true-colour one. The plane's last memory row is the top output row.
// The view of the frame covering rect (inside the frame), rows counted from rect.top.
gfx::Surface FrameWindow(const gfx::Surface& frame, const OutputRect& rect) {
  gfx::Surface view = frame;
  const int32_t lastRow = rect.top + rect.Height() - 1;
  view.pixels = frame.Row(frame.topDown ? rect.top : lastRow) +
                static_cast<ptrdiff_t>(rect.left) * frame.BytesPerPixel();
  view.width = rect.Width();
  view.height = rect.Height();
  return view;
}

// True when rect is w x h and lies inside the frame: then a picture of that size is shown
// without a stretch.
bool UnstretchedInside(const OutputRect& rect, int32_t w, int32_t h, const gfx::Surface& frame) {
  return !rect.Empty() && rect.Width() == w && rect.Height() == h && rect.left >= 0 &&
         rect.top >= 0 && rect.right <= frame.width && rect.bottom <= frame.height;
}

// Runs show(window) on the frame's view of rect, the excluded pixel keeping what it had.
template <typename Show>
void ShowInWindow(const gfx::Surface& frame, const OutputRect& rect, const Show& show) {
  const size_t bytes = static_cast<size_t>(frame.BytesPerPixel());
  uint8_t* corner = frame.Row(rect.top) + bytes * static_cast<size_t>(rect.left);
  const bool excludes = Excluded(rect, rect.left, rect.top);
  uint8_t kept[4] = {};
  if (excludes) std::memcpy(kept, corner, bytes);
  gfx::Surface window = FrameWindow(frame, rect);
  show(window);
  if (excludes) std::memcpy(corner, kept, bytes);
}

// The common case: the rectangle is the plane's own size and lies inside the frame, so the
// presentation is a lookup (true colour) or a copy (indices) per pixel with no stretch.
bool PresentUnstretched(const gfx::Surface& plane, const OutputRect& rect, gfx::Surface frame,
                        const uint32_t* colours, BandPool& bands) {
  if (frame.bitsPerPixel != 32 && frame.bitsPerPixel != 8) return false;
  if (plane.bitsPerPixel != 8 || !UnstretchedInside(rect, plane.width, plane.height, frame))
    return false;
  ShowInWindow(frame, rect, [&](gfx::Surface& window) {
    // Plane memory row m is window drawing row height - 1 - m.
    const int32_t h = window.height;
    bands.Run(h, [&](int32_t first, int32_t last) {
      const gfx::Surface bandPlane = MemoryRows(plane, first, last);
      gfx::Surface bandWindow = DrawingRows(window, h - last, h - first);
      if (frame.bitsPerPixel == 32)
        PresentPlane(bandPlane, colours, bandWindow);
      else
        PresentPlaneIndices(bandPlane, bandWindow);
    });
  });
  return true;
}

// Output rows [y0, y1) of StretchPlane. An 8-bit frame takes the indices; a true-colour one
// gets each source row looked up once, stretched into a row buffer and streamed out, and a
// row repeated by the stretch is the same buffer streamed again.
void StretchPlaneRows(const gfx::Surface& plane, const OutputRect& rect, const OutputRect& clip,
                      const int32_t* columns, const gfx::Surface& frame, const uint32_t* colours,
                      int32_t y0, int32_t y1) {
  const int32_t width = clip.Width();
  if (frame.bitsPerPixel == 8) {
    int32_t lastSource = -1;
    for (int32_t y = y0; y < y1; ++y) {
      const int32_t sy = SourceRow(rect, y, plane.height);
      const int32_t x0 = Excluded(rect, clip.left, y) ? 1 : clip.left;
      uint8_t* dst = frame.Row(y);
      if (sy == lastSource && x0 == clip.left) {
        std::memcpy(dst + clip.left, frame.Row(y - 1) + clip.left, static_cast<size_t>(width));
        continue;
      }
      lastSource = x0 == clip.left ? sy : -1;
      const uint8_t* src =
          plane.pixels + static_cast<ptrdiff_t>(plane.height - 1 - sy) * plane.stride;
      for (int32_t x = x0; x < clip.right; ++x) dst[x] = src[columns[x]];
    }
    return;
  }
  StretchBuffers& buffers = ThreadStretchBuffers(width, plane.width);
  uint32_t* row = buffers.row.data();
  uint32_t* looked = buffers.source.data();
  int32_t lastSource = -1;
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t sy = SourceRow(rect, y, plane.height);
    if (sy != lastSource) {
      const uint8_t* src =
          plane.pixels + static_cast<ptrdiff_t>(plane.height - 1 - sy) * plane.stride;
      for (int32_t x = 0; x < plane.width; ++x) looked[x] = colours[src[x]];
      StretchRow(looked, plane.width, columns + clip.left, width, row);
      lastSource = sy;
    }
    StreamClippedRow(row, rect, clip, frame, y);
  }
  StreamFence();
}

void StretchPlane(const gfx::Surface& plane, const OutputRect& rect, gfx::Surface frame,
                  const uint32_t* colours, BandPool& bands) {
  if (plane.Empty() || rect.Empty()) return;
  if (PresentUnstretched(plane, rect, frame, colours, bands)) return;
  const OutputRect clip = ClipToFrame(rect, frame);
  if (clip.Empty()) return;
  const std::vector<int32_t> columnMap = ColumnMap(rect, clip, plane.width);
  const int32_t* columns = columnMap.data() - clip.left;  // indexed by output column
  bands.Run(clip.Height(), [&](int32_t first, int32_t last) {
    StretchPlaneRows(plane, rect, clip, columns, frame, colours, clip.top + first, clip.top + last);
  });
}

// Output rows [y0, y1) of StretchComposed: each source row stretched once into a row buffer
// (a 32-bit row without horizontal stretch is used as it is) and streamed into every output
// row that shows it.
void StretchComposedRows(const gfx::Surface& image, const OutputRect& rect, const OutputRect& clip,
                         const int32_t* columns, const gfx::Surface& frame, int32_t y0,
                         int32_t y1) {
  const int32_t width = clip.Width();
  const bool sameWidth = rect.Width() == image.width && image.bitsPerPixel == 32;
  StretchBuffers& buffers = ThreadStretchBuffers(width, 0);
  uint32_t* made = buffers.row.data();
  const uint32_t* row = made;  // output columns from clip.left
  int32_t lastSource = -1;
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t sy = SourceRow(rect, y, image.height);
    if (sy != lastSource) {
      lastSource = sy;
      const uint8_t* src = image.Row(sy);
      if (sameWidth) {
        row = reinterpret_cast<const uint32_t*>(src) + columns[clip.left];
      } else if (image.bitsPerPixel == 32) {
        StretchRow(reinterpret_cast<const uint32_t*>(src), image.width, columns + clip.left, width,
                   made);
        row = made;
      } else {
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = src + 3 * columns[clip.left + x];
          made[x] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                    static_cast<uint32_t>(p[2]) << 16 | 0xFF000000u;
        }
        row = made;
      }
    }
    StreamClippedRow(row, rect, clip, frame, y);
  }
  StreamFence();
}

// The compose surface (32-bit, or 24-bit B, G, R) onto a true-colour frame. A 32-bit
// surface holds finished frame pixels, so a row without horizontal stretch is one copy.
void StretchComposed(const gfx::Surface& image, const OutputRect& rect, gfx::Surface frame,
                     BandPool& bands) {
  if (image.Empty() || rect.Empty() || frame.bitsPerPixel != 32) return;
  if (image.bitsPerPixel != 32 && image.bitsPerPixel != 24) return;
  const OutputRect clip = ClipToFrame(rect, frame);
  if (clip.Empty()) return;
  const std::vector<int32_t> columnMap = ColumnMap(rect, clip, image.width);
  const int32_t* columns = columnMap.data() - clip.left;
  bands.Run(clip.Height(), [&](int32_t first, int32_t last) {
    StretchComposedRows(image, rect, clip, columns, frame, clip.top + first, clip.top + last);
  });
}

// Output rows [y0, y1) of the composition stretched onto the frame without the compose surface
// between: each source row is composed into a per-thread row when first needed, then stretched
// and streamed as StretchComposedRows does with the compose surface's rows.
void StretchComposingRows(const PlaneRowComposer& composer, const OutputRect& rect,
                          const OutputRect& clip, const int32_t* columns, const gfx::Surface& frame,
                          int32_t y0, int32_t y1) {
  const int32_t width = clip.Width();
  const int32_t w = composer.width(), h = composer.height();
  const bool sameWidth = rect.Width() == w;
  StretchBuffers& buffers = ThreadStretchBuffers(width, w);
  uint32_t* made = buffers.row.data();
  uint32_t* composed = buffers.source.data();
  gfx::Surface source{reinterpret_cast<uint8_t*>(composed), w, 1, 4 * w, 32, true};
  const uint32_t* row = made;
  int32_t lastSource = -1;
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t sy = SourceRow(rect, y, h);
    if (sy != lastSource) {
      lastSource = sy;
      composer.Row(h - 1 - sy, source);  // drawing row sy shows plane memory row h - 1 - sy
      if (sameWidth) {
        row = composed + columns[clip.left];
      } else {
        StretchRow(composed, w, columns + clip.left, width, made);
        row = made;
      }
    }
    StreamClippedRow(row, rect, clip, frame, y);
  }
  StreamFence();
}

// The composition stretched straight onto a 32-bit frame, which saves writing and reading the
// whole compose surface. Only when the planes cover the compose surface exactly, so that the
// frame gets the same pixels; false (nothing done) otherwise.
bool StretchWhileComposing(const Engine& ctx, const gfx::Surface images[kPlaneCount],
                           gfx::Surface frame, BandPool& bands) {
  const gfx::Surface& surface = ctx.output.composeSurface.surface();
  const OutputRect& rect = ctx.output.outputRect;
  if (frame.bitsPerPixel != 32 || surface.Empty() || rect.Empty()) return false;
  PlaneRowComposer composer;
  if (!composer.Prepare(ctx, images) || composer.width() != surface.width ||
      composer.height() != surface.height)
    return false;
  const OutputRect clip = ClipToFrame(rect, frame);
  if (clip.Empty()) return true;
  const std::vector<int32_t> columnMap = ColumnMap(rect, clip, surface.width);
  const int32_t* columns = columnMap.data() - clip.left;
  bands.Run(clip.Height(), [&](int32_t first, int32_t last) {
    StretchComposingRows(composer, rect, clip, columns, frame, clip.top + first, clip.top + last);
  });
  return true;
}

int CountPlanesInUse(const Engine& ctx) {
  int n = 0;
  for (int p = 0; p < kPlaneCount; ++p) n += ctx.planeInUse[p] != 0;
  return n;
}

// The plane the single-plane path shows: the first in use, plane 0 when none is.
int FirstPlaneInUse(const Engine& ctx) {
  for (int p = 0; p < kPlaneCount; ++p)
    if (ctx.planeInUse[p] != 0) return p;
  return 0;
}

// Composes the planes in use into the compose surface, or, when the output rectangle is the
// surface's own size inside a 32-bit frame, straight into the frame (the excluded pixel keeps
// what it had). *shown tells which: then there is nothing left to present.
bool ComposeFrame(Engine& ctx, bool fading, gfx::Surface frame, bool* shown) {
  OutputState& out = ctx.output;
  gfx::Surface images[kPlaneCount];
  for (int p = 0; p < kPlaneCount; ++p)
    images[p] = (fading ? out.blendBuffer[p] : out.planeSurface[p]).surface();
  const OutputRect& rect = out.outputRect;
  const gfx::Surface& surface = out.composeSurface.surface();
  *shown =
      frame.bitsPerPixel == 32 && UnstretchedInside(rect, surface.width, surface.height, frame);
  if (!*shown) {
    *shown = StretchWhileComposing(ctx, images, frame, ctx.bands);
    if (*shown) return true;
    return ComposePlanes(ctx, images, out.composeSurface.surface()) > 0;
  }
  bool composed = false;
  ShowInWindow(frame, rect,
               [&](gfx::Surface& window) { composed = ComposePlanes(ctx, images, window) > 0; });
  return composed;
}

}  // namespace

void GiveScreenColoursToOutput(Engine& ctx) {
  OutputDevice* device = ctx.output.windowContext;
  if (device == nullptr) return;
  OutputColour colours[kOutputPaletteSize] = {};
  const PlanePalette& screen = ctx.palette.screenPalette;
  for (int i = 0; i < kPaletteEntries; ++i)
    colours[i] = OutputColour{screen[i].red, screen[i].green, screen[i].blue};
  device->SetPalette(colours, kOutputPaletteSize);
}

void ServePaletteChange(Engine& ctx) {
  if (ctx.palette.paletteChanged.load(std::memory_order_relaxed) == 0) return;
  RealizeScreenPalette(ctx);
  ctx.palette.paletteChanged.store(0, std::memory_order_relaxed);
  GiveScreenColoursToOutput(ctx);
}

void DisplayFrame(Engine& ctx) {
  OutputState& out = ctx.output;
  AnimationState& a = ctx.animation;
  OutputDevice* device = out.windowContext;
  if (device == nullptr || !out.open) return;
  const uint64_t t0 = a.measureSteps ? NowNs() : 0;
  const bool fading = AdvanceCrossFade(ctx);
  bool shown = false;
  const bool composed = TrueColourOutput(ctx) && CountPlanesInUse(ctx) > 1 &&
                        ComposeFrame(ctx, fading, device->Frame(), &shown);
  const uint64_t t1 = a.measureSteps ? NowNs() : 0;
  if (composed) {
    if (!shown)
      StretchComposed(out.composeSurface.surface(), out.outputRect, device->Frame(), ctx.bands);
  } else {
    const int p = FirstPlaneInUse(ctx);
    const gfx::Bitmap& image = fading ? out.blendBuffer[p] : out.planeSurface[p];
    StretchPlane(image.surface(), out.outputRect, device->Frame(), ctx.palette.screenLookup,
                 ctx.bands);
  }
  if (a.measureSteps) {
    const uint64_t t2 = NowNs();
    a.times.composeNs += t1 - t0;
    a.times.presentNs += t2 - t1;
  }
}

}  // namespace velmo
