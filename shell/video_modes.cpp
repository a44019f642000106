// SDL's display modes: listing them, storing the automatic pick, and the saver's switch.
#include "shell/video_modes.h"

#include "displays/context.h"
#include "displays/registry_settings.h"

namespace velmo {

namespace {

// Connects the stored video modes with what SDL offers. AutoConfigureVideoMode writes or deletes a
// record per display under its DeviceName, and SwitchVideoMode later reads that record and looks
// for a matching SDL mode. SaverMonitors gathers the displays with their bounds and that choice.
// No mode is changed here: the results only tell the window code what to switch.
uint32_t SdlBits(Uint32 format) {
  const uint32_t bits = SDL_BITSPERPIXEL(format);
  // A format with 24 colour bits in four bytes counts as 32, while packed three-byte pixels stay
  // 24.
  return bits == 24 && SDL_BYTESPERPIXEL(format) == 4 ? 32 : bits;
}

// True when `r` overlaps a monitor already listed: the displays of separate X screens all
// start at (0, 0), and SDL places every window on the first of them.
bool OverlapsAny(const SDL_Rect& r, const std::vector<SaverMonitor>& monitors) {
  // Monitors that merely touch do not intersect: one spanning x 0 to 1919 and the next starting at
  // 1920 are both kept.
  for (const SaverMonitor& m : monitors)
    if (SDL_HasIntersection(&r, &m.bounds)) return true;
  return false;
}

}  // namespace

std::vector<VideoMode> DisplayModes(int display) {
  std::vector<VideoMode> modes;
  const int n = SDL_GetNumDisplayModes(display);
  // SDL reports an error as a negative count, which leaves the list empty.
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
    modes.push_back(VideoMode{SdlBits(m.format), static_cast<uint32_t>(m.w),
                              static_cast<uint32_t>(m.h), static_cast<uint32_t>(m.refresh_rate)});
  }
  return modes;
}

VideoMode DesktopMode(int display) {
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(display, &m) != 0) return {};
  return VideoMode{SdlBits(m.format), static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h),
                   static_cast<uint32_t>(m.refresh_rate)};
}

void AutoConfigureVideoMode(Context& ctx, uint32_t bits) {
  if (bits == 64) return;
  const int displays = SDL_GetNumVideoDisplays();
  for (int d = 0; d < displays; ++d) {
    if (bits == 0) {
      DeleteStoredVideoMode(ctx, DeviceName(d));
      continue;
    }
    VideoMode best;
    // When nothing suitable is found, an earlier stored mode stays in place.
    if (PickAutoMode(DisplayModes(d), bits, &best)) WriteStoredVideoMode(ctx, DeviceName(d), best);
  }
}

bool SwitchVideoMode(Context& ctx, bool coversScreen, int display, SDL_DisplayMode* mode) {
  if (IsPreviewCommandLine(ctx) != 0 || !coversScreen) return false;
  VideoMode stored;
  if (!ReadStoredVideoMode(ctx, DeviceName(display), &stored)) return false;
  SDL_DisplayMode want{};
  want.w = static_cast<int>(stored.width);
  want.h = static_cast<int>(stored.height);
  // SDL takes a zero refresh rate, like the format left at zero here, to mean the desktop's own.
  // The stored bit depth is not part of the search.
  want.refresh_rate = stored.frequency > 1 ? static_cast<int>(stored.frequency) : 0;
  SDL_DisplayMode closest;
  if (SDL_GetClosestDisplayMode(display, &want, &closest) == nullptr) return false;
  // SDL may answer with a larger mode, such as 1024x768 for 1000x700; only the exact size is
  // accepted.
  if (closest.w != want.w || closest.h != want.h) return false;
  *mode = closest;
  return true;
}

std::vector<SaverMonitor> SaverMonitors(Context& ctx, bool coversScreen) {
  std::vector<SaverMonitor> monitors;
  const int displays = SDL_GetNumVideoDisplays();
  for (int d = 0; d < displays; ++d) {
    SaverMonitor m;
    m.display = d;
    // The first display at a place wins, so the order of SDL's indices decides which is kept.
    if (SDL_GetDisplayBounds(d, &m.bounds) != 0 || OverlapsAny(m.bounds, monitors)) continue;
    m.switchMode = SwitchVideoMode(ctx, coversScreen, d, &m.mode);
    monitors.push_back(m);
  }
  // Keeps the list from being empty, since OpenFullScreen reads its first and last entries. This
  // entry is display 0 without a switch, and its bounds stay zero if the desktop mode cannot be
  // read either.
  if (monitors.empty()) {
    SaverMonitor m;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
      m.bounds = SDL_Rect{0, 0, desktop.w, desktop.h};
    monitors.push_back(m);
  }
  return monitors;
}

int32_t MonitorCountOfSdl() {
  // Makes the call usable before SDL's video is started.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 1;
  const int displays = SDL_GetNumVideoDisplays();
  return displays > 0 ? displays : 1;
}

}  // namespace velmo
