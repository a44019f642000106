// SDL2 window output through the window surfaces: no renderer, so no OpenGL context and none
// of the worker threads a software OpenGL driver starts.
#include "shell/sdl_output.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmo {

namespace {

// Wakes the window thread's event wait when a frame has been flushed.
Uint32 FrameEventType() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

// The refresh interval of a display in milliseconds (16 when it says none).
uint32_t RefreshMs(int display) {
  SDL_DisplayMode current;
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &current) == 0 &&
      current.refresh_rate > 0)
    return static_cast<uint32_t>(1000 / current.refresh_rate);
  return 16;
}

OutputRect RectOf(const SDL_Rect& r) {
  return OutputRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

OutputRect Union(const OutputRect& a, const OutputRect& b) {
  if (a.Empty()) return b;
  return OutputRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

OutputRect Moved(const OutputRect& r, int32_t dx, int32_t dy) {
  return OutputRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The desktop all displays make together.
OutputRect DesktopOfDisplays() {
  OutputRect desktop;
  for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(d, &r) == 0) desktop = Union(desktop, RectOf(r));
  }
  return desktop;
}

}  // namespace

SdlOutput::~SdlOutput() {
  Close();
  for (Screen& s : screens_)
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
}

bool SdlOutput::OpenWindow(const char* title, int32_t width, int32_t height, int32_t bitsPerPixel,
                           std::string* error) {
  FrameEventType();
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    *error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  screens_.push_back(Screen{window, {}, false});
  SDL_ShowWindow(window);
  SDL_GetWindowSize(window, &width, &height);
  if (SDL_GetWindowSurface(window) == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  screens_[0].source = OutputRect{0, 0, width, height};
  const OutputRect desktop = DesktopOfDisplays();
  desktopWidth_ = desktop.Width();
  desktopHeight_ = desktop.Height();
  MakeFrame(width, height, bitsPerPixel, RefreshMs(SDL_GetWindowDisplayIndex(window)));
  ShowBlack();
  return true;
}

bool SdlOutput::OpenMonitorWindow(const char* title, const SaverMonitor& monitor,
                                  std::string* error) {
  // Without a mode change a window starts borderless over its monitor and turns full screen
  // after the first frame: SDL waits up to 100 ms for a window manager to confirm full-screen
  // windows, which would delay that frame.
  const SDL_Rect& b = monitor.bounds;
  SDL_Window* window = nullptr;
  if (monitor.switchMode) {
    const int at = SDL_WINDOWPOS_CENTERED_DISPLAY(monitor.display);
    window = SDL_CreateWindow(title, at, at, monitor.mode.w, monitor.mode.h,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN);
    if (window != nullptr && SDL_SetWindowDisplayMode(window, &monitor.mode) != 0)
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    window = SDL_CreateWindow(title, b.x, b.y, b.w, b.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  }
  if (window == nullptr) {
    *error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  screens_.push_back(Screen{window, {}, !monitor.switchMode && !monitor.switched});
  SDL_ShowWindow(window);
  if (SDL_GetWindowSurface(window) == nullptr) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  return true;
}

bool SdlOutput::OpenFullScreen(const char* title, const std::vector<SaverMonitor>& monitors,
                               bool primaryOnly, int32_t bitsPerPixel, std::string* error) {
  FrameEventType();
  for (const SaverMonitor& m : monitors)
    if (!OpenMonitorWindow(title, m, error)) return false;
  // Where each monitor lies once the switched ones run in their modes.
  std::vector<OutputRect> placed;
  OutputRect desktop;
  for (size_t i = 0; i < monitors.size(); ++i) {
    SDL_Rect r = monitors[i].bounds;
    if (monitors[i].switchMode) SDL_GetDisplayBounds(monitors[i].display, &r);
    placed.push_back(RectOf(r));
    desktop = Union(desktop, placed.back());
  }
  desktopWidth_ = desktop.Width();
  desktopHeight_ = desktop.Height();
  // "PrimaryOnly": the frame takes the last monitor's size and every monitor shows all of it;
  // otherwise one frame spans the desktop and each monitor shows its own part.
  const OutputRect frame = primaryOnly
                               ? OutputRect{0, 0, placed.back().Width(), placed.back().Height()}
                               : Moved(desktop, -desktop.left, -desktop.top);
  for (size_t i = 0; i < screens_.size(); ++i)
    screens_[i].source = primaryOnly ? frame : Moved(placed[i], -desktop.left, -desktop.top);
  MakeFrame(frame.Width(), frame.Height(), bitsPerPixel, RefreshMs(monitors[0].display));
  ShowBlack();
  return true;
}

void SdlOutput::CompleteFullScreen() {
  for (Screen& s : screens_) {
    if (!s.fullScreenLater) continue;
    s.fullScreenLater = false;
    SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

void SdlOutput::DesktopPoint(uint32_t windowId, int32_t x, int32_t y, int32_t* dx,
                             int32_t* dy) const {
  int wx = 0, wy = 0;
  for (const Screen& s : screens_)
    if (SDL_GetWindowID(s.window) == windowId) SDL_GetWindowPosition(s.window, &wx, &wy);
  *dx = x + wx;
  *dy = y + wy;
}

void SdlOutput::Wake() {
  SDL_Event e{};
  e.type = FrameEventType();
  SDL_PushEvent(&e);
}

void SdlOutput::Reshow() {
  for (const Screen& s : screens_)
    if (SDL_GetWindowSurface(s.window) != nullptr) SDL_UpdateWindowSurface(s.window);
}

void SdlOutput::FillBlack(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
}

void SdlOutput::ShowBlack() {
  for (const Screen& s : screens_) FillBlack(s.window);
}

void SdlOutput::Show() {
  for (const Screen& s : screens_) SDL_UpdateWindowSurface(s.window);
}

bool SdlOutput::CopyFrame(const gfx::Surface& frame, const uint32_t* palette) {
  bool copied = false;
  for (const Screen& s : screens_) copied = CopyInto(s.window, frame, palette, s.source) || copied;
  return copied;
}

// The one copy: the rows of the frame's source rectangle into the window surface (its size
// may differ from the rectangle's after a resize; rows are then scaled by nearest pixel).
bool SdlOutput::CopyInto(SDL_Window* window, const gfx::Surface& frame, const uint32_t* palette,
                         const OutputRect& source) {
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr || source.Empty()) return false;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const SDL_PixelFormat* fmt = target->format;
  const bool native = fmt->BytesPerPixel == 4 && fmt->Rmask == 0x00FF0000u &&
                      fmt->Gmask == 0x0000FF00u && fmt->Bmask == 0x000000FFu;
  std::vector<uint8_t> converted(native ? 0 : static_cast<size_t>(target->w) * 4);
  for (int32_t y = 0; y < target->h; ++y) {
    uint8_t* row =
        static_cast<uint8_t*>(target->pixels) + static_cast<ptrdiff_t>(y) * target->pitch;
    if (native) {
      ScaledRow(frame, palette, source, y, target->w, target->h, row);
      continue;
    }
    ScaledRow(frame, palette, source, y, target->w, target->h, converted.data());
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
