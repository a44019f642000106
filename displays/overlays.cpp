// The overlay steps of a frame, the panels' show-and-hide timing, the textured and framed
// panel backgrounds and the clock with its cached text mask.
#include "displays/overlays.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "displays/context.h"
#include "displays/registry_settings.h"
#include "platform/gfx/draw_context.h"
#include "platform/gfx/font.h"
#include "platform/text.h"

namespace velmo {

namespace {

// Both the width of the shaded edge and the inset of the text, so the text box lies inside the
// black middle of a textured panel.
constexpr int32_t kPanelBorder = 12;
constexpr int32_t kTextureSize = 64;

// True when tick a lies after tick b (tick counts wrap at 2^32).
bool TickAfter(uint32_t a, uint32_t b) {
  // The wrapped difference is read as signed: a = 5 and b = 0xFFFFFFFB differ by 10, so a is later
  // although it is the smaller number. This holds while the two are less than 2^31 ms apart.
  return static_cast<int32_t>(a - b) > 0;
}

// Exceeds the hide time; kShownForever and a time ahead never do.
bool PastHideTime(uint32_t now, uint32_t hideTime) {
  // Has to come before the tick comparison: at tick 100 the difference to 0xFFFFFFFE is 102, which
  // would hide a panel meant to stay.
  if (hideTime == kShownForever) return false;
  if (hideTime == 0) return true;
  return TickAfter(now, hideTime);
}

// A zero hide time counts as past, so ServePanelTimer keeps the panel down even if an update is
// still pending.
void Hide(InfoWindow& w) {
  w.hideTime = 0;
  w.visible = 0;
}

gfx::Font* InfoFont(OverlayState& s) {
  if (!s.fonts) s.fonts = std::make_unique<gfx::FontLibrary>();
  // Opened once and kept even when invalid, so a missing font is not searched for again on each
  // frame; callers then get null. At 96 dots per inch the size is 10 * 96 / 72 = 13 pixels.
  if (!s.infoFont) {
    s.infoFont = std::make_unique<gfx::Font>(
        s.fonts->Open("Arial", 10 * s.dotsPerInch / 72 > 0 ? 10 * s.dotsPerInch / 72 : 1));
  }
  return s.infoFont->Valid() ? s.infoFont.get() : nullptr;
}

std::string DisplayName(const Context& ctx) {
  return std::string(FieldText(ctx.Sound().displayName));
}

// The timer tick of one panel: hide it when its time is past, else measure and place a
// changed text.
void ServePanelTimer(Context& ctx, OverlayState& s, InfoWindow& w) {
  if (PastHideTime(ctx.Now(), w.hideTime)) {
    w.visible = 0;
    return;
  }
  // Without new text the panel keeps its size, place and background, which saves measuring and
  // rebuilding on each frame.
  if (w.update == 0) return;
  gfx::Font* font = InfoFont(s);
  const gfx::TextSize size = font != nullptr ? gfx::MeasureText(*font, w.text) : gfx::TextSize{};
  const OutputRect& a = s.area;
  // The margins are twice the border, plus 24 spare pixels across. A text of 100 x 16 gives a
  // panel of 148 x 40; centred at the bottom of an 800 x 600 area it sits at x = 400 - 74 = 326, y
  // = 560. Without a font the text measures zero and the panel is 48 x 24.
  w.width = std::min(size.width + 48, a.Width());
  w.height = std::min(size.height + 24, a.Height());
  w.update = 0;
  w.visible = 1;
  const int32_t cx = a.left + a.Width() / 2;
  const int32_t cy = a.top + a.Height() / 2;
  switch (w.position) {
    case 0:
      w.x = a.left, w.y = a.top;
      break;
    case 2:
      w.x = a.left, w.y = a.bottom - w.height;
      break;
    case 3:
      w.x = cx - w.width / 2, w.y = a.top;
      break;
    case 4:
      w.x = cx - w.width / 2, w.y = cy - w.height / 2;
      break;
    case 5:
      w.x = cx - w.width / 2, w.y = a.bottom - w.height;
      break;
    case 6:
      w.x = a.right - w.width, w.y = a.top;
      break;
    case 8:
      w.x = a.right - w.width, w.y = a.bottom - w.height;
      break;
    default:
      break;
  }
  // Made after the size is settled, since the background is built for exactly this width and
  // height; the call also picks the text colour that goes with it.
  if (w.style == kTexturedPanel)
    w.panel =
        MakeTexturedPanel(s.ramp, w.width, w.height, kPanelBorder, kMessageTexture, &w.textColour);
}

// The colour a frame pixel takes for 0x00RRGGBB: itself on a true-colour frame, the nearest
// colour of the screen palette (lowest index on a tie) on an 8-bit one.
class FrameColours {
 public:
  // A null palette marks a true-colour frame. Otherwise the context's palette is used by pointer,
  // so this object must not outlive the context.
  FrameColours(const Context& ctx, const gfx::Surface& frame)
      : palette_(frame.bitsPerPixel == 8 ? &ctx.palette.screenPalette : nullptr) {}
  gfx::Color Of(uint32_t rgb) const {
    if (palette_ == nullptr) return rgb;
    const int32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    int32_t best = 0, bestDistance = INT32_MAX;
    for (int32_t i = 0; i < kPaletteEntries; ++i) {
      const PaletteEntry& e = (*palette_)[i];
      const int32_t dr = e.red - r, dg = e.green - g, db = e.blue - b;
      // At most 3 * 255 * 255 = 195075, well inside 32 bits.
      const int32_t distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) best = i, bestDistance = distance;
    }
    return static_cast<gfx::Color>(best);
  }

 private:
  const PlanePalette* palette_;
};

// A framed panel: a raised edge, a grey middle, an etched line 4 pixels inside.
void DrawFramedPanel(gfx::DrawContext& dc, const gfx::Rect& r, const FrameColours& colours) {
  const gfx::Color face = colours.Of(0xC0C0C0), light = colours.Of(0xFFFFFF),
                   dark = colours.Of(0x404040), etched = colours.Of(0x808080);
  dc.FillRect(r, face);
  // Light on the top and left and dark on the bottom and right makes the panel look raised. The
  // dark edges are drawn last and so take the two corners they share with the light ones.
  dc.FillRect(gfx::Rect{r.left, r.top, r.right, r.top + 1}, light);
  dc.FillRect(gfx::Rect{r.left, r.top, r.left + 1, r.bottom}, light);
  dc.FillRect(gfx::Rect{r.left, r.bottom - 1, r.right, r.bottom}, dark);
  dc.FillRect(gfx::Rect{r.right - 1, r.top, r.right, r.bottom}, dark);
  const gfx::Rect e{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
  // A panel of 8 pixels or less in either direction has no room for the inner line.
  if (e.Empty()) return;
  // The shades are the other way round here, which makes the line look sunken. The light strokes
  // start one pixel in, so the grey top and left strokes keep their full length.
  dc.FillRect(gfx::Rect{e.left, e.top, e.right, e.top + 1}, etched);
  dc.FillRect(gfx::Rect{e.left, e.top, e.left + 1, e.bottom}, etched);
  dc.FillRect(gfx::Rect{e.left + 1, e.bottom - 1, e.right, e.bottom}, light);
  dc.FillRect(gfx::Rect{e.right - 1, e.top + 1, e.right, e.bottom}, light);
}

void PaintPanel(OverlayState& s, InfoWindow& w, const gfx::Surface& frame,
                const FrameColours& colours) {
  gfx::DrawContext dc(frame);
  const gfx::Rect r{w.x, w.y, w.x + w.width, w.y + w.height};
  uint32_t textColour = 0;
  // The prepared background is 32-bit and can be copied only into a 32-bit frame. In other cases
  // the framed panel is drawn, with black text.
  if (w.style == kTexturedPanel && w.panel.size() != 0 && frame.bitsPerPixel == 32) {
    const gfx::Surface& p = w.panel.surface();
    for (int32_t y = 0; y < p.height; ++y) {
      const int32_t fy = w.y + y;
      if (fy < 0 || fy >= frame.height) continue;
      // Cuts the row to the frame. With w.x = -10, a panel 100 wide and a frame 800 wide, x0 is 10
      // and x1 is 100, so 90 pixels go to the left edge of the frame.
      const int32_t x0 = std::max(0, -w.x);
      const int32_t x1 = std::min(p.width, frame.width - w.x);
      if (x1 <= x0) continue;
      std::memcpy(frame.Row(fy) + 4 * static_cast<size_t>(w.x + x0),
                  p.Row(y) + 4 * static_cast<size_t>(x0), 4 * static_cast<size_t>(x1 - x0));
    }
    textColour = w.textColour;
  } else {
    DrawFramedPanel(dc, r, colours);
  }
  gfx::Font* font = InfoFont(s);
  if (font == nullptr) return;
  const gfx::Rect box{r.left + kPanelBorder, r.top + kPanelBorder, r.right - kPanelBorder,
                      r.bottom - kPanelBorder};
  gfx::DrawTextCentred(dc, *font, w.text, box, colours.Of(textColour));
}

// Swaps the outer bytes and leaves green in place: 0x00FF8000 becomes 0x000080FF.
uint32_t BgrToRgb(uint32_t bgr) {
  return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

}  // namespace

// Defined here, where the font classes are complete; the header only declares them, and the
// unique_ptr members need the full types to delete their objects.
OverlayState::OverlayState() = default;
OverlayState::~OverlayState() = default;

void SetOverlayArea(Context& ctx, OverlayState& s, const OutputRect& area, int32_t screenWidth,
                    int32_t screenHeight) {
  s.area = area;
  s.fullScreen = area.right == screenWidth && area.bottom == screenHeight;
  // The flag keeps later area changes from counting the same process twice in the shared block.
  if (s.fullScreen && !s.countedFullScreen) {
    ctx.Sound().fullScreenCount += 1;
    s.countedFullScreen = true;
  }
}

// Resets the four panels to hidden with nothing pending; the next frame steps decide afresh what
// to show.
void CreateOverlayWindows(OverlayState& s, int32_t bitsPerPixel) {
  const int32_t style = bitsPerPixel > 8 ? kTexturedPanel : kFramedPanel;
  for (InfoWindow* w : {&s.track, &s.title, &s.frameRate, &s.surface}) {
    w->style = style;
    Hide(*w);
    w->update = 0;
  }
}

void ShowTrackInfo(Context& ctx, OverlayState& s) {
  const SoundBlock& block = ctx.Sound();
  if (block.soundActive == 0) return;
  InfoWindow& w = s.track;
  const bool toggle = s.trackToggle.load() != 0;
  if (ctx.settings.showInfo == 0 && !toggle) {
    // Takes down a panel that the toggle had pinned. A timed one is left to run out by itself.
    if (w.hideTime == kShownForever) Hide(w);
    return;
  }
  // Goes on for a new track, or when the toggle is on and the panel is not pinned yet.
  // lastTrackChange starts at 0xFFFFFFFF, so a count of zero is also taken as a change at first.
  if (block.trackChangeCount == s.lastTrackChange && (!toggle || w.hideTime == kShownForever))
    return;
  // The third field leads, followed by the first and second, with empty ones skipped: "A", "" and
  // "B" give two lines, A and B.
  std::string text(FieldText(block.trackText3));
  for (std::string_view line : {FieldText(block.trackText1), FieldText(block.trackText2)}) {
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  if (!text.empty()) {
    CopyText(w.text, text);
    w.hideTime = toggle ? kShownForever : ctx.Now() + kTrackShowMs;
    w.update = 1;
  }
  // Noted even when the track has no text, so an empty track is not looked at again on each frame;
  // the panel then stays as it was.
  s.lastTrackChange = block.trackChangeCount;
}

void ShowDisplayTitle(Context& ctx, OverlayState& s) {
  InfoWindow& w = s.title;
  const bool toggle = s.titleToggle.load() != 0;
  const int32_t showName = ctx.settings.showName;
  // Two cases hide the title: names are off and the toggle is off, or names are on and the toggle
  // was released while the panel was pinned. After the second, the unchanged name keeps the panel
  // down until another display is loaded.
  if ((showName == 0 && !toggle) || (showName != 0 && !toggle && w.hideTime == kShownForever)) {
    Hide(w);
    return;
  }
  const std::string name = DisplayName(ctx);
  // A name is announced once. If the toggle comes on while the timed panel is still up, nothing
  // changes until that panel runs out; the next frame then pins it.
  if (name == s.lastTitle && !(toggle && w.visible == 0)) return;
  CopyText(w.text, name);
  CopyText(s.lastTitle, name);
  // The setting is in seconds: 5 keeps the title up for 5000 ms.
  w.hideTime = toggle ? kShownForever : ctx.Now() + static_cast<uint32_t>(showName) * 1000u;
  w.update = 1;
}

void ShowSurfaceInfo(Context& ctx, OverlayState& s) {
  InfoWindow& w = s.surface;
  if (s.surfaceToggle.load() == 0) {
    Hide(w);
    return;
  }
  const std::string name = DisplayName(ctx);
  if (w.visible != 0 && name == s.lastTitle) return;
  // The buffer line reports 24 or 8, while the window line reports the screen's own depth, so a
  // 32-bit screen shows 24 in the first and 32 in the second.
  const int32_t depth = ctx.output.screenBits > 8 ? 24 : 8;
  std::snprintf(w.text, sizeof w.text, "Buffer: %lu x %lu x %lu BPP\nWindow: %lu x %lu x %lu BPP",
                static_cast<unsigned long>(ctx.output.width),
                static_cast<unsigned long>(ctx.output.height), static_cast<unsigned long>(depth),
                static_cast<unsigned long>(s.area.Width()),
                static_cast<unsigned long>(s.area.Height()),
                static_cast<unsigned long>(ctx.output.screenBits));
  w.hideTime = kShownForever;
  w.update = 1;
  // This is the field ShowDisplayTitle compares with, so a name stored here counts as known there
  // too.
  CopyText(s.lastTitle, name);
}

// The rate is the average since the last restart, not that of the latest second. A non-zero
// restart clears the count and starts the measured time again.
void DoFrameCountMessage(Context& ctx, OverlayState& s, int32_t restart) {
  const uint32_t now = ctx.Now();
  if (restart != 0) {
    s.frameCounter = 0;
    s.frameCountStart = now;
  } else if (now != s.frameCountStart) {
    // The counter is raised afterwards, so the current frame is not included: 50 earlier frames in
    // 2000 ms give 25. The product is 64-bit because it would pass 32 bits after some 4.29 million
    // frames, and the test above rules out a division by zero.
    s.framesPerSecond = static_cast<uint32_t>(static_cast<uint64_t>(s.frameCounter) * 1000u /
                                              (now - s.frameCountStart));
  }
  s.frameCounter += 1;
  // Stored once per state, after more than 20 seconds, when start-up weighs little in the average.
  if (!s.rateSaved && now - s.frameCountStart > 20000u) {
    WriteDwordSetting(ctx, "FPS", s.framesPerSecond);
    s.rateSaved = true;
  }
  InfoWindow& w = s.frameRate;
  if (s.frameRateToggle.load() != 0) {
    // The hide time is tested as well, so that switching the panel on shows it even if the rate
    // has not changed.
    if (s.framesPerSecond != s.lastRateShown || w.hideTime != kShownForever) {
      std::snprintf(w.text, sizeof w.text, "%lu frames/second",
                    static_cast<unsigned long>(s.framesPerSecond));
      w.hideTime = kShownForever;
      w.update = 1;
    }
    s.lastRateShown = s.framesPerSecond;
  } else {
    Hide(w);
    s.lastRateShown = 0;
  }
}

void UpdateOverlays(Context& ctx, OverlayState& s) {
  ShowTrackInfo(ctx, s);
  ShowDisplayTitle(ctx, s);
  ShowSurfaceInfo(ctx, s);
  DoFrameCountMessage(ctx, s, 0);
}

void UpdateRenderOverlays(Context& ctx, OverlayState& s) {
  ShowTrackInfo(ctx, s);
  ShowDisplayTitle(ctx, s);
  ShowSurfaceInfo(ctx, s);
}

std::tm VirtualTimeOfDay(uint32_t ms) {
  std::tm t{};
  // Whole minutes are enough for the clock text. 5,400,000 ms is 90 minutes and gives 1:30; hours
  // start again at 0 after 23.
  const uint32_t minutes = ms / 60000u;
  t.tm_hour = static_cast<int>(minutes / 60 % 24);
  t.tm_min = static_cast<int>(minutes % 60);
  return t;
}

void PaintOverlays(Context& ctx, OverlayState& s, const gfx::Surface& frame) {
  if ((frame.bitsPerPixel != 32 && frame.bitsPerPixel != 8) || frame.Empty()) return;
  // Read atomically, so a change of the setting from another thread is seen as a whole value. The
  // clock is drawn before the panels and so lies under them.
  if (std::atomic_ref<int32_t>(ctx.settings.showTime).load() != 0) {
    s.clockDrawn = true;
    DrawClock(ctx, s, frame, s.area, ctx.settings.timeColor);
  } else {
    s.clockDrawn = false;
  }
  const FrameColours colours(ctx, frame);
  for (InfoWindow* w : {&s.track, &s.title, &s.surface, &s.frameRate}) {
    // Has to precede the drawing: it drops an expired panel and gives a changed one its size and
    // place. Where panels overlap, the later in the list covers the earlier.
    ServePanelTimer(ctx, s, *w);
    if (w->visible != 0) PaintPanel(s, *w, frame, colours);
  }
}

std::string ClockText(int32_t hour, int32_t minute) {
  char text[32];
  // Hour 0 reads 12 AM, 12 reads 12 PM and 13 reads 1 PM.
  if (hour < 12)
    std::snprintf(text, sizeof text, "%lu:%02lu AM",
                  static_cast<unsigned long>(hour == 0 ? 12 : hour),
                  static_cast<unsigned long>(minute));
  else
    std::snprintf(text, sizeof text, "%lu:%02lu PM",
                  static_cast<unsigned long>(hour > 12 ? hour - 12 : hour),
                  static_cast<unsigned long>(minute));
  return text;
}

void DrawClock(Context& ctx, OverlayState& s, const gfx::Surface& frame, const OutputRect& rect,
               uint32_t timeColor) {
  std::tm local{};
  // A caller's clock replaces the system time here, which lets a render show its virtual time.
  if (s.localTime) {
    local = s.localTime();
  } else {
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &local);
  }
  const std::string text = ClockText(local.tm_hour, local.tm_min);
  const bool sameRect = rect.left == s.clockRect.left && rect.top == s.clockRect.top &&
                        rect.right == s.clockRect.right && rect.bottom == s.clockRect.bottom;
  // Fitting and rasterising the text is the costly part, so the mask is reused until the displayed
  // minute or the rectangle changes.
  if (text != s.clockText || !sameRect) {
    if (!s.fonts) s.fonts = std::make_unique<gfx::FontLibrary>();
    // The largest of the sizes 1, 21, 41, ... whose text still fits the width.
    int32_t size = 401;
    gfx::Font font;
    // Sizes 1 to 381 are measured in turn. If 21 fits and 41 is too wide, 21 is used; if none is
    // too wide, 401 stands. If even 1 is too wide, the size becomes -19, no font is opened and the
    // clock is left out.
    for (int32_t sz = 1; sz < 400; sz += 20) {
      gfx::Font f = s.fonts->Open("Arial", std::max(1, sz * s.dotsPerInch / 72));
      if (!f.Valid()) break;
      if (gfx::MeasureText(f, text).width > rect.Width()) {
        size = sz - 20;
        break;
      }
    }
    if (size >= 1) font = s.fonts->Open("Arial", std::max(1, size * s.dotsPerInch / 72));
    s.clockMask = font.Valid()
                      ? gfx::TextMaskCentred(
                            font, text, gfx::Rect{rect.left, rect.top, rect.right, rect.bottom})
                      : gfx::CoverageMask{};
    // Stored even when the mask is empty, so a failed font is not tried again on each frame.
    s.clockText = text;
    s.clockRect = rect;
  }
  if (s.clockMask.Empty()) return;
  gfx::DrawContext dc(frame);
  // The colour is applied at drawing time and is not part of the mask, so a new colour needs no
  // new mask.
  dc.BlendMask(s.clockMask, FrameColours(ctx, frame).Of(BgrToRgb(timeColor)));
}

gfx::Bitmap MakePanelTexture(int32_t texture) {
  gfx::Bitmap bitmap(kTextureSize, kTextureSize, 32, true);
  const gfx::Surface& s = bitmap.surface();
  for (int32_t y = 0; y < kTextureSize; ++y) {
    uint8_t* row = s.Row(y);
    for (int32_t x = 0; x < kTextureSize; ++x) {
      // Two seamless wave patterns: warm marble for frames, cool brushed steel for messages.
      const double u = x * 6.2832 / kTextureSize;
      const double v = y * 6.2832 / kTextureSize;
      double b = 0, g = 0, r = 0;
      if (texture == kFrameTexture) {
        // Runs from 0 to 1, as does the m of the other pattern, so the channels stay within a byte
        // without clamping; red, for example, lies between 150 and 240 here.
        const double m = 0.5 + 0.5 * std::sin(u + 2 * std::sin(v) + std::cos(2 * u + v));
        r = 150 + 90 * m, g = 110 + 80 * m, b = 60 + 50 * m;
      } else {
        const double m = 0.5 + 0.25 * std::sin(3 * u + std::sin(2 * v)) + 0.25 * std::cos(5 * v);
        r = 60 + 70 * m, g = 80 + 80 * m, b = 120 + 110 * m;
      }
      row[4 * x + 0] = static_cast<uint8_t>(b);
      row[4 * x + 1] = static_cast<uint8_t>(g);
      row[4 * x + 2] = static_cast<uint8_t>(r);
      row[4 * x + 3] = 0xFF;
    }
  }
  return bitmap;
}

gfx::Bitmap MakeTexturedPanel(PanelRamp& ramp, int32_t width, int32_t height, int32_t border,
                              int32_t texture, uint32_t* textColour) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The ramp has 256 entries, so the limit keeps its indices in range; a width and height of at
  // least 1 keep the averages below from dividing by zero.
  border = std::clamp(border, 1, 255);
  // Made for the first border and then kept; a later call with another border still reads this
  // ramp.
  if (ramp.border == 0) {
    ramp.border = border;
    // Half a sine wave across the border gives a rounded edge. With a border of 12, entry 0 is 0,
    // entry 6 is 254 and entry 11 is 65.
    for (int32_t d = 0; d < border; ++d)
      ramp.r[d] =
          static_cast<uint8_t>(std::min(255.0, std::trunc(std::sin(d * 3.145 / border) * 255.0)));
  }
  gfx::Bitmap tex;
  const bool textured = texture == kFrameTexture || texture == kMessageTexture;
  if (textured) tex = MakePanelTexture(texture);
  gfx::Bitmap panel(width, height, 32, true);
  const gfx::Surface& p = panel.surface();
  uint64_t sum[3] = {0, 0, 0};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = p.Row(y);
    const uint8_t* src = textured ? tex.surface().Row(y % kTextureSize) : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = row + 4 * static_cast<size_t>(x);
      // Distance to the nearest edge: in a 100 x 40 panel, the pixel at (95, 20) gives min(95, 20,
      // 4, 19) = 4.
      const int32_t d = std::min({x, y, width - 1 - x, height - 1 - y});
      if (d >= border) {
        px[0] = px[1] = px[2] = 0;
        px[3] = 0xFF;
        continue;
      }
      const uint8_t* t = textured ? src + 4 * static_cast<size_t>(x % kTextureSize) : nullptr;
      for (int c = 0; c < 3; ++c) {
        const uint8_t value = t != nullptr ? t[c] : 255;
        // Adds up the texture before shading, so the ramp does not darken the text colour.
        sum[c] += value;
        px[c] = static_cast<uint8_t>(value * ramp.r[std::min(d, 255)] / 255);
      }
      px[3] = 0xFF;
    }
  }
  // Divides by the whole panel, black middle included, then goes halfway to white. An average of
  // 100 gives (100 + 255) / 2 = 177, and no channel falls below 127, so the text stands out from
  // the black.
  const uint64_t area = static_cast<uint64_t>(width) * height;
  const uint32_t blue = static_cast<uint32_t>((sum[0] / area + 255) / 2);
  const uint32_t green = static_cast<uint32_t>((sum[1] / area + 255) / 2);
  const uint32_t red = static_cast<uint32_t>((sum[2] / area + 255) / 2);
  if (textColour != nullptr) *textColour = red << 16 | green << 8 | blue;
  return panel;
}

void OverlayOutput::Flush() {
  // The overlays go into the inner output's own frame memory and so must be painted before that
  // output is flushed.
  PaintOverlays(ctx_, state_, inner_.Frame());
  inner_.Flush();
}

}  // namespace velmo
