// Video modes: the mode text of the lists, the stored mode record, and the automatic pick of
// the speed and colour buttons.
#include "shell/video_modes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmo {
namespace {

TEST(VideoModes, ModeText) {
  struct Case {
    VideoMode mode;
    const char* text;
  };
  const Case cases[] = {
      {{16, 800, 600, 75}, "   65536 colors at 800x600 75Hz"},
      {{8, 640, 480, 0}, "     256 colors at 640x480 (default refresh)"},
      {{24, 1024, 768, 1}, "  16777216 colors at 1024x768 (default refresh)"},
      {{32, 1920, 1080, 60}, " 4294967295 colors at 1920x1080 60Hz"},
      {{15, 320, 200, 70}, "    32768 colors at 320x200 70Hz"},
      {{4, 640, 480, 0}, "16 colors at 640x480 (default refresh)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ModeText(c.mode), c.text);
}

TEST(VideoModes, RecordKeepsTheFieldsInUse) {
  const std::vector<uint8_t> r = ModeRecord(VideoMode{24, 640, 480, 0});
  ASSERT_EQ(r.size(), 156u);
  uint16_t size = 0;
  std::memcpy(&size, r.data() + kModeSizeOffset, 2);
  EXPECT_EQ(size, 156);
  const VideoMode back = ModeFromRecord(r.data());
  EXPECT_EQ(back.bitsPerPixel, 24u);
  EXPECT_EQ(back.width, 640u);
  EXPECT_EQ(back.height, 480u);
}

TEST(VideoModes, AutomaticPick) {
  const std::vector<VideoMode> modes{{24, 1024, 768, 60}, {24, 800, 600, 60}, {24, 640, 480, 60},
                                     {24, 320, 240, 60},  {8, 640, 400, 70},  {8, 512, 384, 70},
                                     {32, 640, 480, 60}};
  VideoMode best;
  // 640 x 480 is kept once found; its frequency becomes the default.
  ASSERT_TRUE(PickAutoMode(modes, 24, &best));
  EXPECT_EQ(best.width, 640u);
  EXPECT_EQ(best.height, 480u);
  EXPECT_EQ(best.frequency, 0u);
  // 640 x 400 is kept against later modes.
  ASSERT_TRUE(PickAutoMode(modes, 8, &best));
  EXPECT_EQ(best.width, 640u);
  EXPECT_EQ(best.height, 400u);
  // Only 32-bit modes in range: the colour button takes one.
  const std::vector<VideoMode> only32{{32, 800, 600, 60}, {32, 1280, 1024, 60}};
  ASSERT_TRUE(PickAutoMode(only32, 24, &best));
  EXPECT_EQ(best.bitsPerPixel, 32u);
  EXPECT_EQ(best.width, 800u);
  EXPECT_FALSE(PickAutoMode(std::vector<VideoMode>{{16, 1920, 1080, 60}}, 24, &best));
}

}  // namespace
}  // namespace velmo
