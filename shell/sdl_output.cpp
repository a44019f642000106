// SDL2 window output. The renderer prefers acceleration and falls back to software, so the
// window works on plain X servers (Xvfb) too.
#include "shell/sdl_output.h"

#include <cstring>

namespace velmo {

// Shows frames drawn in memory in an SDL window. Open creates window, renderer, texture and
// buffers; then Flush converts the drawing surface into shown_, and PresentPending uploads that
// copy and displays it. The two share shown_ and pending_ under shownMutex_, so drawing and
// presenting can run on different threads. Teardown goes from texture to renderer to window, since
// each depends on the next, and a foreign window is left alone.
SdlOutput::~SdlOutput() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr && ownsWindow_) SDL_DestroyWindow(window_);
}

bool SdlOutput::Open(Kind kind, const char* title, int32_t width, int32_t height,
                     int32_t bitsPerPixel, uint64_t foreignId, std::string* error) {
  if (kind == Kind::kForeign) {
    window_ =
        SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(foreignId)));
    ownsWindow_ = false;
    // A foreign window dictates the frame size, so the passed width and height are overwritten.
    if (window_ != nullptr) SDL_GetWindowSize(window_, &width, &height);
  } else {
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (kind == Kind::kFullScreen) {
      SDL_DisplayMode mode;
      // If the desktop mode cannot be read, the passed size stays in force.
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) width = mode.w, height = mode.h;
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
      flags |= SDL_WINDOW_RESIZABLE;
    }
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               flags);
  }
  if (window_ == nullptr) {
    *error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  // A foreign window may report a size of zero, which would make the texture creation fail.
  width = width > 0 ? width : 1;
  height = height > 0 ? height : 1;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width, height);
  if (texture_ == nullptr) {
    *error = std::string("cannot make the frame texture: ") + SDL_GetError();
    return false;
  }
  // Any depth other than 8 is drawn as 32 bits per pixel.
  frame_ = gfx::Bitmap(width, height, bitsPerPixel == 8 ? 8 : 32, true);
  // Starts opaque black and pending, so the first present has a defined picture even before a
  // Flush.
  shown_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  pending_ = true;
  return true;
}

// Packs red 255, green 128, blue 0 as 0x00FF8000; Flush adds the alpha. Entries past the palette
// size are ignored, and those beyond count keep their colour.
void SdlOutput::SetPalette(const OutputColour* colours, int count) {
  for (int i = 0; i < count && i < kOutputPaletteSize; ++i)
    palette_[i] = static_cast<uint32_t>(colours[i].red) << 16 |
                  static_cast<uint32_t>(colours[i].green) << 8 | colours[i].blue;
}

void SdlOutput::Flush() {
  const gfx::Surface& f = frame_.surface();
  std::lock_guard<std::mutex> lock(shownMutex_);
  for (int32_t y = 0; y < f.height; ++y) {
    const uint8_t* src = f.Row(y);
    uint32_t* dst = &shown_[static_cast<size_t>(y) * f.width];
    if (f.bitsPerPixel == 8) {
      for (int32_t x = 0; x < f.width; ++x) dst[x] = 0xFF000000u | palette_[src[x]];
    } else {
      std::memcpy(dst, src, static_cast<size_t>(f.width) * 4);
      // The drawn pixels need not carry alpha, so it is forced to opaque.
      for (int32_t x = 0; x < f.width; ++x) dst[x] |= 0xFF000000u;
    }
  }
  pending_ = true;
  flushed_.fetch_add(1);
}

bool SdlOutput::PresentPending() {
  if (renderer_ == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(shownMutex_);
    if (!pending_) return false;
    // The pitch is in bytes: a width of 800 gives 3200. The lock ends after the upload, so a Flush
    // does not wait for the display.
    SDL_UpdateTexture(texture_, nullptr, shown_.data(), frame_.surface().width * 4);
    pending_ = false;
  }
  SDL_RenderClear(renderer_);
  // Null rectangles stretch the fixed-size frame over the whole window, whatever size it has been
  // given.
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  return true;
}

}  // namespace velmo
