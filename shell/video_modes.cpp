// SDL's display modes: listing them, storing the automatic pick, and the saver's switch.
#include "shell/video_modes.h"

#include "displays/context.h"
#include "displays/registry_settings.h"

namespace velmo {

namespace {

uint32_t SdlBits(Uint32 format) {
  const uint32_t bits = SDL_BITSPERPIXEL(format);
  return bits == 24 && SDL_BYTESPERPIXEL(format) == 4 ? 32 : bits;
}

}  // namespace

std::vector<VideoMode> DisplayModes(int display) {
  std::vector<VideoMode> modes;
  const int n = SDL_GetNumDisplayModes(display);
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
    if (PickAutoMode(DisplayModes(d), bits, &best)) WriteStoredVideoMode(ctx, DeviceName(d), best);
  }
}

bool SwitchVideoMode(Context& ctx, bool coversScreen, SDL_DisplayMode* mode) {
  if (IsPreviewCommandLine(ctx) != 0 || !coversScreen) return false;
  VideoMode stored;
  if (!ReadStoredVideoMode(ctx, DeviceName(0), &stored)) return false;
  SDL_DisplayMode want{};
  want.w = static_cast<int>(stored.width);
  want.h = static_cast<int>(stored.height);
  want.refresh_rate = stored.frequency > 1 ? static_cast<int>(stored.frequency) : 0;
  SDL_DisplayMode closest;
  if (SDL_GetClosestDisplayMode(0, &want, &closest) == nullptr) return false;
  if (closest.w != want.w || closest.h != want.h) return false;
  *mode = closest;
  return true;
}

}  // namespace velmo
