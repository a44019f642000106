// Display modes through SDL's video subsystem, started only for the listing.
#include "setup/video_choice.h"

#include <SDL.h>

namespace velmo::setup {

namespace {

// SDL reports 24 bits for formats such as RGB888 that fill 4 bytes per pixel; these become 32,
// while packed 3-byte RGB24 stays 24.
uint32_t SdlBits(Uint32 format) {
  const uint32_t bits = SDL_BITSPERPIXEL(format);
  return bits == 24 && SDL_BYTESPERPIXEL(format) == 4 ? 32 : bits;
}

}  // namespace

// A display without readable modes still adds an empty list, so list d belongs to display d. SDL
// counts its subsystem starts, so the quit undoes only this one.
std::vector<std::vector<VideoMode>> ListDisplayModes() {
  std::vector<std::vector<VideoMode>> displays;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return displays;
  for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
    std::vector<VideoMode> modes;
    for (int i = 0; i < SDL_GetNumDisplayModes(d); ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(d, i, &m) == 0)
        modes.push_back(
            {SdlBits(m.format), static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), 0});
    }
    displays.push_back(std::move(modes));
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return displays;
}

}  // namespace velmo::setup
