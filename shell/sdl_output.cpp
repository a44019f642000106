// SDL2 window output through the window surface: no renderer, so no OpenGL context and none
// of the worker threads a software OpenGL driver starts.
#include "shell/sdl_output.h"

#include <cstring>
#include <vector>

namespace velmo {

namespace {

// Wakes the window thread's event wait when a frame has been flushed.
Uint32 FrameEventType() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

}  // namespace

SdlOutput::~SdlOutput() {
  Close();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool SdlOutput::Open(Kind kind, const char* title, int32_t width, int32_t height,
                     int32_t bitsPerPixel, std::string* error, const SDL_DisplayMode* mode) {
  FrameEventType();
  Uint32 flags = SDL_WINDOW_HIDDEN;
  SDL_DisplayMode desktop;
  if (kind == Kind::kFullScreen) {
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) width = desktop.w, height = desktop.h;
    if (mode != nullptr) width = mode->w, height = mode->h;
    // Without a mode change the window starts as a borderless window over the screen and
    // turns full screen after its first frame: SDL waits up to 100 ms for a window manager
    // to confirm full-screen windows, which would delay that frame.
    flags |= mode != nullptr ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_BORDERLESS;
    fullScreenLater_ = mode == nullptr;
  } else {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  const int position = kind == Kind::kFullScreen ? 0 : SDL_WINDOWPOS_CENTERED;
  window_ = SDL_CreateWindow(title, position, position, width, height, flags);
  if (window_ != nullptr && mode != nullptr && SDL_SetWindowDisplayMode(window_, mode) != 0)
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (window_ == nullptr) {
    *error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  SDL_ShowWindow(window_);
  SDL_GetWindowSize(window_, &width, &height);
  if (SDL_GetWindowSurface(window_) == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  uint32_t refreshMs = 16;
  SDL_DisplayMode current;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &current) == 0 &&
      current.refresh_rate > 0)
    refreshMs = static_cast<uint32_t>(1000 / current.refresh_rate);
  MakeFrame(width, height, bitsPerPixel, refreshMs);
  ShowBlack();
  return true;
}

void SdlOutput::CompleteFullScreen() {
  if (!fullScreenLater_ || window_ == nullptr) return;
  fullScreenLater_ = false;
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlOutput::Wake() {
  SDL_Event e{};
  e.type = FrameEventType();
  SDL_PushEvent(&e);
}

void SdlOutput::Reshow() {
  if (window_ != nullptr && SDL_GetWindowSurface(window_) != nullptr)
    SDL_UpdateWindowSurface(window_);
}

void SdlOutput::ShowBlack() {
  if (window_ == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window_);
}

void SdlOutput::Show() {
  SDL_UpdateWindowSurface(window_);
}

// The one copy: frame rows into the window surface (its size may differ from the frame's
// after a resize; rows are then scaled by nearest pixel).
bool SdlOutput::CopyFrame(const gfx::Surface& frame, const uint32_t* palette) {
  SDL_Surface* target = window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr;
  if (target == nullptr) return false;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const SDL_PixelFormat* fmt = target->format;
  const bool native = fmt->BytesPerPixel == 4 && fmt->Rmask == 0x00FF0000u &&
                      fmt->Gmask == 0x0000FF00u && fmt->Bmask == 0x000000FFu;
  std::vector<uint8_t> converted(native ? 0 : static_cast<size_t>(target->w) * 4);
  for (int32_t y = 0; y < target->h; ++y) {
    uint8_t* row =
        static_cast<uint8_t*>(target->pixels) + static_cast<ptrdiff_t>(y) * target->pitch;
    if (native) {
      ScaledRow(frame, palette, y, target->w, target->h, row);
      continue;
    }
    ScaledRow(frame, palette, y, target->w, target->h, converted.data());
    for (int32_t x = 0; x < target->w; ++x) {
      uint32_t rgb;
      std::memcpy(&rgb, converted.data() + 4 * static_cast<size_t>(x), 4);
      const Uint32 pixel = SDL_MapRGB(fmt, static_cast<Uint8>(rgb >> 16),
                                      static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
      std::memcpy(row + static_cast<size_t>(x) * fmt->BytesPerPixel, &pixel, fmt->BytesPerPixel);
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  return true;
}

}  // namespace velmo
