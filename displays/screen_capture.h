// Screen captures while the saver runs: numbered bitmap files of what the output shows
// (key S, the shared block's capture and record-every-frame requests) and wallpaper
// captures (key W, the wallpaper request), scaled by "CaptureScale" and, with "CaptureTile",
// mirrored into a 2 x 2 tile that repeats without seams.
#pragma once

#include "platform/export.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/gfx/surface.h"
#include "raster/palette.h"

namespace velmo {

struct Context;

struct CaptureState {
  // The capture key is down: the key's request stays set (one capture per frame) until it is
  // released and one capture has been made.
  std::atomic<bool> keyHeld{false};
  uint32_t captureCounter = 0;    // number of the next screen capture, 0 until first needed
  uint32_t wallpaperCounter = 0;  // number of the next wallpaper capture
};

// Files in `folder` whose names match PREFIX*SUFFIX without regard to case.
uint32_t CountMatchingFiles(const std::string& folder, const std::string& prefix,
                            const std::string& suffix);

// Writes the area (0, 0, width, height) of `frame` as a bitmap file scaled to scale percent
// (1..100), mirrored into four quarters with `tile`. 8-bit frames are written with the
// palette as colour table, deeper ones as 24-bit pictures. 1 when the file was written.
int32_t CaptureToBmp(const gfx::Surface& frame, const char* file, const PlanePalette* palette,
                     int32_t width, int32_t height, int32_t scale, int32_t tile);

// Frame steps 12 and 13: capture the output into the capture folder ("VLM-0001.BMP", ...)
// or as wallpaper ("BACK0001.BMP", ... in the program's folder, then SetWallpaper).
VELMO_EXPORT void CaptureScreen(Context& ctx, CaptureState& s);
VELMO_EXPORT void CaptureWallpaper(Context& ctx, CaptureState& s);

// Makes `file` the desktop's wallpaper where a desktop setting can be reached (GNOME's
// through gsettings); otherwise the file stays as it is. True when a desktop took it.
bool SetWallpaper(const std::string& file, bool tile);

}  // namespace velmo
