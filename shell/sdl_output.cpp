// SDL2 window output through the window surface: no renderer, so no OpenGL context and none
// of the worker threads a software OpenGL driver starts; the frame reaches the X server with
// one copy (frame memory into the shared-memory image), converted or scaled on the way when
// the frame and the window differ.
#include "shell/sdl_output.h"

#include <chrono>
#include <cstring>

namespace velmo {

namespace {

// Wakes the window thread's event wait when a frame has been flushed.
Uint32 FrameEventType() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

bool TickReached(uint32_t now, uint32_t due) {
  return static_cast<int32_t>(now - due) >= 0;
}

}  // namespace

SdlOutput::~SdlOutput() {
  Close();
  if (window_ != nullptr && ownsWindow_) SDL_DestroyWindow(window_);
}

bool SdlOutput::Open(Kind kind, const char* title, int32_t width, int32_t height,
                     int32_t bitsPerPixel, uint64_t foreignId, std::string* error,
                     const SDL_DisplayMode* mode) {
  FrameEventType();
  if (kind == Kind::kForeign) {
    window_ =
        SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(foreignId)));
    ownsWindow_ = false;
  } else {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    SDL_DisplayMode desktop;
    if (kind == Kind::kFullScreen) {
      if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) width = desktop.w, height = desktop.h;
      if (mode != nullptr) width = mode->w, height = mode->h;
      flags |= mode != nullptr ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
      flags |= SDL_WINDOW_RESIZABLE;
    }
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               flags);
    if (window_ != nullptr && mode != nullptr && SDL_SetWindowDisplayMode(window_, mode) != 0)
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window_ != nullptr) SDL_ShowWindow(window_);
  }
  if (window_ == nullptr) {
    *error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  SDL_GetWindowSize(window_, &width, &height);
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  SDL_DisplayMode current;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &current) == 0 &&
      current.refresh_rate > 0)
    refreshMs_ = static_cast<uint32_t>(1000 / current.refresh_rate);
  width = width > 0 ? width : 1;
  height = height > 0 ? height : 1;
  frame_ = gfx::Bitmap(width, height, bitsPerPixel == 8 ? 8 : 32, true);
  ShowBlack();
  return true;
}

void SdlOutput::SetPalette(const OutputColour* colours, int count) {
  for (int i = 0; i < count && i < kOutputPaletteSize; ++i)
    palette_[i] = static_cast<uint32_t>(colours[i].red) << 16 |
                  static_cast<uint32_t>(colours[i].green) << 8 | colours[i].blue;
}

void SdlOutput::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return;
  pending_ = true;
  flushed_.fetch_add(1);
  SDL_Event e{};
  e.type = FrameEventType();
  SDL_PushEvent(&e);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  taken_.wait_until(lock, deadline, [&] { return !pending_ || closed_; });
  pending_ = false;
  while (suspended_.load() && !closed_) taken_.wait_for(lock, std::chrono::milliseconds(100));
}

int32_t SdlOutput::MsUntilPresent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending_) return -1;
  const uint32_t due = lastShownTick_ + refreshMs_;
  const uint32_t now = SDL_GetTicks();
  return TickReached(now, due) ? 0 : static_cast<int32_t>(due - now);
}

bool SdlOutput::PresentPending() {
  if (window_ == nullptr) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!pending_ || closed_) return false;
  const uint32_t now = SDL_GetTicks();
  if (!TickReached(now, lastShownTick_ + refreshMs_)) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface != nullptr) CopyFrameTo(surface);
  pending_ = false;
  lock.unlock();
  taken_.notify_all();
  lastShownTick_ = now;
  if (surface != nullptr) SDL_UpdateWindowSurface(window_);
  shown_.fetch_add(1);
  return true;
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

void SdlOutput::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  taken_.notify_all();
}

void SdlOutput::Reopen() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = false;
  pending_ = false;
}

void SdlOutput::SetSuspended(bool suspended) {
  suspended_.store(suspended);
  taken_.notify_all();
}

// The one copy: frame rows into the window surface, through the palette for 8-bit frames,
// by nearest pixel when the window is not the frame's size. The caller holds the mutex, and
// the animation thread waits in Flush, so the frame and the palette stay still.
void SdlOutput::CopyFrameTo(SDL_Surface* target) {
  const gfx::Surface& f = frame_.surface();
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  const SDL_PixelFormat* fmt = target->format;
  const bool native = fmt->BytesPerPixel == 4 && fmt->Rmask == 0x00FF0000u &&
                      fmt->Gmask == 0x0000FF00u && fmt->Bmask == 0x000000FFu;
  const int32_t w = target->w;
  const int32_t h = target->h;
  const bool sameSize = w == f.width && h == f.height;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t sy = sameSize ? y : static_cast<int32_t>(static_cast<int64_t>(y) * f.height / h);
    const uint8_t* src = f.Row(sy);
    uint8_t* row =
        static_cast<uint8_t*>(target->pixels) + static_cast<ptrdiff_t>(y) * target->pitch;
    if (native && sameSize && f.bitsPerPixel == 32) {
      std::memcpy(row, src, static_cast<size_t>(w) * 4);
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = sameSize ? x : static_cast<int32_t>(static_cast<int64_t>(x) * f.width / w);
      uint32_t rgb = 0;
      if (f.bitsPerPixel == 8) {
        rgb = palette_[src[sx]];
      } else {
        std::memcpy(&rgb, src + 4 * static_cast<size_t>(sx), 4);
        rgb &= 0x00FFFFFFu;
      }
      if (native) {
        std::memcpy(row + 4 * static_cast<size_t>(x), &rgb, 4);
      } else {
        const Uint32 pixel = SDL_MapRGB(fmt, static_cast<Uint8>(rgb >> 16),
                                        static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
        std::memcpy(row + static_cast<size_t>(x) * fmt->BytesPerPixel, &pixel, fmt->BytesPerPixel);
      }
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

}  // namespace velmo
