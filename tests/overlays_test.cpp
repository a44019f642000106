// The overlays' rules: the clock's text and its cached mask, the panels' timing (title, frame
// rate), the textured panel's shading and text colour, and screen captures (numbering, scale,
// mirrored tiles).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "displays/context.h"
#include "displays/overlays.h"
#include "displays/screen_capture.h"
#include "platform/bmp.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The first and the last tests check functions that need no overlay state; those between share a
// fixture whose virtual clock moves only when a test advances it, so hide times and frame rates
// come out exact. The title and frame rate calls store a text, a hide time and an update flag in
// the panel's state, and PaintOverlays later places the panels on a frame. Tests clear the update
// flag by hand, then call again to see whether the panel was really refreshed.
TEST(ClockText, TwelveHourTimes) {
  struct Case {
    int hour, minute;
    const char* text;
  };
  // Hours 0 and 12 both read as 12, and only the minutes are padded to two digits.
  const Case cases[] = {{0, 5, "12:05 AM"},  {12, 30, "12:30 PM"}, {13, 7, "1:07 PM"},
                        {11, 0, "11:00 AM"}, {23, 59, "11:59 PM"}, {1, 1, "1:01 AM"}};
  for (const Case& c : cases) EXPECT_EQ(ClockText(c.hour, c.minute), c.text) << c.hour;
}

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() {
    auto clock = std::make_unique<VirtualClock>(1000);
    // The raw pointer has to be taken before the move, since ctx owns the clock from then on;
    // clock_ is only borrowed.
    clock_ = clock.get();
    ctx.UseClock(std::move(clock));
    SetOverlayArea(ctx, s, OutputRect{0, 0, 640, 480}, 1024, 768);
    CreateOverlayWindows(s, 32);
  }
  void Name(const char* name) { CopyText(ctx.Sound().displayName, name); }

  // Declared first, so the isolated environment is in place before ctx is built and outlasts it.
  test::IsolatedEnv env;
  Context ctx;
  VirtualClock* clock_ = nullptr;
  OverlayState s;
};

TEST_F(OverlayTest, TitleShowsForShowNameSecondsAfterEachChange) {
  ctx.settings.showName = 5;
  Name("First");
  ShowDisplayTitle(ctx, s);
  EXPECT_STREQ(s.title.text, "First");
  EXPECT_EQ(s.title.update, 1);
  EXPECT_EQ(s.title.hideTime, 1000u + 5000u);
  // The same name again does not show it again.
  s.title.update = 0;
  // The time is now 7000, past the hide time of 6000, so even a title that has run out does not
  // come back for an unchanged name.
  clock_->Advance(6000);
  ShowDisplayTitle(ctx, s);
  EXPECT_EQ(s.title.update, 0);
  // The title toggle keeps it up.
  s.titleToggle.store(1);
  ShowDisplayTitle(ctx, s);
  EXPECT_EQ(s.title.hideTime, kShownForever);
}

TEST_F(OverlayTest, FrameRateTextChangesOnlyWithTheIntegerRate) {
  s.frameRateToggle.store(1);
  // This call at time 1000 starts the count; the ten calls below, 100 ms apart, then make 10
  // frames in 1000 ms.
  DoFrameCountMessage(ctx, s, 1);
  for (int i = 0; i < 10; ++i) {
    clock_->Advance(100);
    DoFrameCountMessage(ctx, s, 0);
  }
  EXPECT_EQ(s.framesPerSecond, 10u);
  EXPECT_STREQ(s.frameRate.text, "10 frames/second");
  EXPECT_EQ(s.frameRate.hideTime, kShownForever);
  s.frameRate.update = 0;
  clock_->Advance(100);
  DoFrameCountMessage(ctx, s, 0);  // 11 frames in 1100 ms: still 10
  EXPECT_EQ(s.frameRate.update, 0);
  s.frameRateToggle.store(0);
  DoFrameCountMessage(ctx, s, 0);
  // Switching the toggle off replaces kShownForever with 0, a time already past.
  EXPECT_EQ(s.frameRate.hideTime, 0u);
}

TEST_F(OverlayTest, PanelsSitByTheirPositionCodes) {
  gfx::Bitmap frame(640, 480, 32, true);
  s.surfaceToggle.store(1);
  s.titleToggle.store(1);
  Name("Some display");
  ShowDisplayTitle(ctx, s);
  ShowSurfaceInfo(ctx, s);
  PaintOverlays(ctx, s, frame.surface());
  EXPECT_EQ(s.surface.visible, 1);
  EXPECT_EQ(s.surface.x, 0);
  EXPECT_EQ(s.surface.y, 0);
  EXPECT_EQ(s.title.visible, 1);
  // Centred on the 640 pixel wide area, whereas the surface panel sits in the top left corner.
  EXPECT_EQ(s.title.x, 320 - s.title.width / 2);
  EXPECT_EQ(s.title.y, 0);
  EXPECT_GT(s.title.width, 48);
}

TEST_F(OverlayTest, TheClockMaskIsMadeOncePerText) {
  gfx::Bitmap frame(640, 480, 32, true);
  // A fixed local time of 13:07 keeps the text the same for both draws, whatever the real time is.
  s.localTime = [] {
    std::tm t{};
    t.tm_hour = 13, t.tm_min = 7;
    return t;
  };
  DrawClock(ctx, s, frame.surface(), OutputRect{0, 0, 640, 480}, 0x0000FF);
  ASSERT_FALSE(s.clockMask.Empty()) << "no font for the clock";
  EXPECT_EQ(s.clockText, "1:07 PM");
  // The address of the coverage buffer stands for the mask's identity, so it must be noted before
  // the second draw.
  const uint8_t* made = s.clockMask.coverage.data();
  DrawClock(ctx, s, frame.surface(), OutputRect{0, 0, 640, 480}, 0x0000FF);
  EXPECT_EQ(s.clockMask.coverage.data(), made) << "the mask was made again";
  // Red (0x00BBGGRR 0x0000FF) inside the text.
  size_t red = 0;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      // The colour value has red in its low byte, but a frame pixel stores blue first, so red is
      // found in p[2].
      const uint8_t* p = frame.surface().Row(y) + 4 * x;
      red += p[2] == 255 && p[1] == 0 && p[0] == 0;
    }
  EXPECT_GT(red, 1000u);
}

TEST(TexturedPanel, BorderShadingAndTextTint) {
  PanelRamp ramp;
  uint32_t tint = 0;
  // A border of 12 leaves a middle of 16 x 16, so 1600 - 256 = 1344 pixels belong to the border.
  gfx::Bitmap panel = MakeTexturedPanel(ramp, 40, 40, 12, 0, &tint);
  // A white picture: 1344 border pixels of 255 over 1600 pixels gives 214, tinted to 234.
  EXPECT_EQ(tint, 0xEAEAEAu);
  EXPECT_EQ(ramp.border, 12);
  EXPECT_EQ(ramp.r[0], 0);
  EXPECT_EQ(ramp.r[6], 254);  // sin(6 * 3.145 / 12) * 255, truncated
  const gfx::Surface& p = panel.surface();
  EXPECT_EQ(p.Row(20)[4 * 20], 0) << "the middle is black";
  // Row 20 lies clear of the top and bottom borders, so column 6 shows the left border's shading
  // alone.
  EXPECT_EQ(p.Row(20)[4 * 6], ramp.r[6]);
  EXPECT_EQ(p.Row(0)[0], 0);
  // The ramp stays as the first call made it.
  MakeTexturedPanel(ramp, 40, 40, 5, 0, &tint);
  EXPECT_EQ(ramp.border, 12);
}

TEST(ScreenCapture, CountsMatchingFilesWithoutRegardToCase) {
  test::TempDir dir;
  for (const char* name : {"VLM-0001.BMP", "vlm-0002.bmp", "VLM-0003.BMP", "BACK0001.BMP",
                           "VLM-0004.PNG", "other.bmp"})
    test::WriteFile(dir / name, "x");
  // The prefix and the extension must both match, which leaves out the PNG and other.bmp.
  EXPECT_EQ(CountMatchingFiles(dir.path().string(), "VLM-", ".BMP"), 3u);
  EXPECT_EQ(CountMatchingFiles(dir.path().string(), "BACK", ".BMP"), 1u);
  // A folder that does not exist counts as 0.
  EXPECT_EQ(CountMatchingFiles((dir / "none").string(), "VLM-", ".BMP"), 0u);
}

TEST(ScreenCapture, ScaleAndMirroredTiles) {
  test::TempDir dir;
  gfx::Bitmap frame(1024, 768, 32, true);
  const gfx::Surface& f = frame.surface();
  for (int32_t y = 0; y < 768; ++y)
    for (int32_t x = 0; x < 1024; ++x) {
      uint8_t* p = f.Row(y) + 4 * x;
      // Blue holds x and green holds y, each modulo 256, so a pixel in the saved file tells which
      // source pixel it came from.
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 0;
    }
  struct Case {
    int32_t tile;
    int32_t width, height;
  };
  // At 50 percent, tile 0 writes one half-size picture, while tile 1 fills the full size with four
  // half-size copies mirrored about the centre lines.
  for (const Case c : {Case{0, 512, 384}, Case{1, 1024, 768}}) {
    const std::string file = (dir / ("c" + std::to_string(c.tile) + ".bmp")).string();
    ASSERT_EQ(CaptureToBmp(f, file.c_str(), nullptr, 1024, 768, 50, c.tile), 1);
    DibPtr dib = ReadBmpFile(file.c_str());
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->width(), c.width);
    EXPECT_EQ(dib->rows(), c.height);
    EXPECT_EQ(dib->bitCount(), 24);
    if (c.tile == 0) continue;
    // Storage rows are bottom-up: picture row r is storage row 767 - r.
    const auto pixel = [&](int32_t x, int32_t y) {
      const uint8_t* p = dib->Row(767 - y) + 3 * x;
      return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16;
    };
    // The outer corner, an inner point and the last pixel before the centre lines: x 511 mirrors
    // to its neighbour 512, so a shift by one would show here.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{100, 50}, std::pair{511, 383}}) {
      EXPECT_EQ(pixel(x, y), pixel(1023 - x, y));
      EXPECT_EQ(pixel(x, y), pixel(x, 767 - y));
      EXPECT_EQ(pixel(x, y), pixel(1023 - x, 767 - y));
    }
    // At half scale, picture pixel (100, 50) comes from source pixel (200, 100), hence blue 200
    // and green 100.
    EXPECT_EQ(pixel(100, 50), 200u | 100u << 8 | 7u << 16);
  }
}

}  // namespace
}  // namespace velmo
