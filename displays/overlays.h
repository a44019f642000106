// Overlays over the running display: four message panels (track information, display title,
// surface information, frame rate) and the clock. The frame steps decide what each panel says
// and until when (ShowTrackInfo, ShowDisplayTitle, ShowSurfaceInfo, DoFrameCountMessage);
// PaintOverlays, called on the finished frame just before it is flushed, hides and shows the
// panels by their hide times and draws them and the clock into the frame memory. Everything
// here runs on the animation thread except the toggles, which the window thread flips.
#pragma once

#include "platform/export.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "engine/surface.h"
#include "platform/gfx/coverage_mask.h"
#include "platform/gfx/surface.h"
#include "platform/output_device.h"

namespace velmo {

struct Context;
namespace gfx {
class FontLibrary;
class Font;
}  // namespace gfx

// A hide time that keeps a panel up until further notice.
constexpr uint32_t kShownForever = 0xFFFFFFFEu;
// How long a track's text shows without the track toggle (ms).
constexpr uint32_t kTrackShowMs = 4146;
// Panel styles: textured (true-colour screens), framed (8-bit screens).
constexpr int32_t kTexturedPanel = 1;
constexpr int32_t kFramedPanel = 2;
// Built-in textures of PaintTexturedPanel.
constexpr int32_t kFrameTexture = 1;
constexpr int32_t kMessageTexture = 2;

struct InfoWindow {
  int32_t position = 0;   // 0 top left, 2 bottom left, 3 top centre, 4 centre, 5 bottom
                          // centre, 6 top right, 8 bottom right; 1 and 7 stay where they are
  uint32_t hideTime = 0;  // hidden once the tick count exceeds it; kShownForever: stays
  int32_t update = 0;     // the text changed: measure, place and show it
  int32_t visible = 0;
  int32_t style = kTexturedPanel;
  char text[1024] = {};
  // Placement in output pixels, set when an update is served.
  int32_t x = 0, y = 0, width = 5, height = 5;
  gfx::Bitmap panel;  // the background made for the current size (32-bit B, G, R, X)
  uint32_t textColour = 0;
};

// A panel record at a position code.
inline InfoWindow Positioned(int32_t position) {
  InfoWindow w;
  w.position = position;
  return w;
}

// The shading ramp of textured panels, made once with the border of its first use.
struct PanelRamp {
  int32_t border = 0;  // 0: not made yet
  uint8_t r[256] = {};
};

struct VELMO_EXPORT OverlayState {
  OverlayState();
  ~OverlayState();
  OverlayState(const OverlayState&) = delete;
  OverlayState& operator=(const OverlayState&) = delete;

  OutputRect area;  // where the panels sit (the output rectangle)
  bool fullScreen = false;
  bool countedFullScreen = false;  // this process added itself to fullScreenCount
  InfoWindow track = Positioned(5), title = Positioned(3), frameRate = Positioned(6),
             surface = Positioned(0);
  // Toggles of the saver's keys: Esc, R, I, T.
  std::atomic<int32_t> frameRateToggle{0};
  std::atomic<int32_t> surfaceToggle{0};
  std::atomic<int32_t> trackToggle{0};
  std::atomic<int32_t> titleToggle{0};
  uint32_t lastTrackChange = 0xFFFFFFFFu;
  char lastTitle[128] = {};
  uint32_t frameCounter = 0;
  uint32_t frameCountStart = 0;
  uint32_t framesPerSecond = 0;
  uint32_t lastRateShown = 0;
  bool rateSaved = false;
  bool clockDrawn = false;
  int32_t dotsPerInch = 96;
  PanelRamp ramp;
  // The clock's cached mask: remade only when the text or the rectangle changes.
  std::string clockText;
  OutputRect clockRect;
  gfx::CoverageMask clockMask;
  // The local time the clock shows; empty: the system's.
  std::function<std::tm()> localTime;
  // Fonts, opened on the animation thread at first use.
  std::unique_ptr<gfx::FontLibrary> fonts;
  std::unique_ptr<gfx::Font> infoFont;
};

// Sets the panel area; the first time in the context that it covers the whole screen
// (screenWidth x screenHeight), fullScreenCount += 1 in the sound block.
VELMO_EXPORT void SetOverlayArea(Context& ctx, OverlayState& s, const OutputRect& area,
                                 int32_t screenWidth, int32_t screenHeight);
// Panel style for a screen of `bitsPerPixel`.
VELMO_EXPORT void CreateOverlayWindows(OverlayState& s, int32_t bitsPerPixel);

// The frame steps, in this order each frame.
void ShowTrackInfo(Context& ctx, OverlayState& s);
void ShowDisplayTitle(Context& ctx, OverlayState& s);
void ShowSurfaceInfo(Context& ctx, OverlayState& s);
VELMO_EXPORT void DoFrameCountMessage(Context& ctx, OverlayState& s, int32_t restart);
// All four steps.
VELMO_EXPORT void UpdateOverlays(Context& ctx, OverlayState& s);
// The steps a render takes: track, title and surface information (no frame rate, which
// would measure the virtual clock and store "FPS").
void UpdateRenderOverlays(Context& ctx, OverlayState& s);
// A time of day `ms` milliseconds after midnight (renders show the virtual clock).
std::tm VirtualTimeOfDay(uint32_t ms);

// Hides and shows the panels by their times and draws the visible ones and (with "ShowTime")
// the clock into `frame`. An 8-bit frame gets the framed panels, each colour drawn as the
// nearest colour of the screen palette.
void PaintOverlays(Context& ctx, OverlayState& s, const gfx::Surface& frame);

// "%lu:%02lu AM" / "%lu:%02lu PM" for a local time of hour 0..23 and minute 0..59.
std::string ClockText(int32_t hour, int32_t minute);
// Draws the clock for the local time centred in `rect`, in colour 0x00BBGGRR (its nearest
// screen-palette colour on an 8-bit frame).
void DrawClock(Context& ctx, OverlayState& s, const gfx::Surface& frame, const OutputRect& rect,
               uint32_t timeColor);

// The 32-bit panel image width x height: `texture` (kFrameTexture, kMessageTexture, or any
// other value for plain white) tiled from the top-left corner, black beyond the border,
// shaded by the ramp within it. *textColour gets the light tint of the texture (0x00RRGGBB).
gfx::Bitmap MakeTexturedPanel(PanelRamp& ramp, int32_t width, int32_t height, int32_t border,
                              int32_t texture, uint32_t* textColour);
// The built-in textures (64 x 64, 32-bit), made by the program.
gfx::Bitmap MakePanelTexture(int32_t texture);

// An output that paints the overlays over every frame before handing it on.
class VELMO_EXPORT OverlayOutput final : public OutputDevice {
 public:
  OverlayOutput(Context& ctx, OverlayState& state, OutputDevice& inner)
      : ctx_(ctx), state_(state), inner_(inner) {}
  int32_t Width() const override { return inner_.Width(); }
  int32_t Height() const override { return inner_.Height(); }
  int32_t BitsPerPixel() const override { return inner_.BitsPerPixel(); }
  gfx::Surface Frame() override { return inner_.Frame(); }
  bool FrameIsBlack() const override { return inner_.FrameIsBlack(); }
  void SetPalette(const OutputColour* colours, int count) override {
    inner_.SetPalette(colours, count);
  }
  void Flush() override;

 private:
  Context& ctx_;
  OverlayState& state_;
  OutputDevice& inner_;
};

}  // namespace velmo
