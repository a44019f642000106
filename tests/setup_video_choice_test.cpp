// The video mode the wizard's speed and colour choices store: which listed mode is picked,
// and the record the saver reads back.
#include <gtest/gtest.h>

#include <cstring>

#include "setup/video_choice.h"

namespace velmo::setup {
namespace {

// The bits field is what the case asks for; width, height and depth describe the expected mode and
// are compared only when found is true, so the zeros in the other rows are fillers.
struct PickCase {
  std::vector<VideoMode> modes;
  uint32_t bits;
  bool found;
  uint32_t width, height, depth;
};

// The first two rows show that list order does not decide: 640x480 wins from either place. A
// request for 24 takes the 32-bit mode over an 8-bit one, yet settles for 8 bits when nothing else
// is listed, while a request for 8 never accepts 32.
TEST(SetupVideoChoice, PicksBySpeedOrColourWithinTheSizeLimits) {
  const PickCase cases[] = {
      {{{8, 800, 600}, {8, 640, 480}, {8, 320, 200}}, 8, true, 640, 480, 8},
      {{{8, 640, 480}, {8, 800, 600}}, 8, true, 640, 480, 8},
      {{{8, 640, 400}, {8, 800, 600}}, 8, true, 640, 400, 8},
      {{{8, 800, 600}, {8, 720, 576}}, 8, true, 720, 576, 8},
      {{{32, 1920, 1080}, {32, 320, 200}}, 24, false, 0, 0, 0},
      {{{32, 800, 600}, {8, 640, 480}}, 24, true, 800, 600, 32},
      {{{8, 800, 600}}, 24, true, 800, 600, 8},
      {{{32, 800, 600}}, 8, false, 0, 0, 0},
  };
  for (const PickCase& c : cases) {
    VideoMode best;
    ASSERT_EQ(PickAutoMode(c.modes, c.bits, &best), c.found) << c.width << "x" << c.height;
    if (!c.found) continue;
    EXPECT_EQ(best.width, c.width);
    EXPECT_EQ(best.height, c.height);
    EXPECT_EQ(best.bitsPerPixel, c.depth);
  }
}

TEST(SetupVideoChoice, RecordHoldsSizeAndFields) {
  const std::vector<uint8_t> r = ModeRecord({8, 640, 480});
  ASSERT_EQ(r.size(), 156u);
  uint16_t size;
  uint32_t bits, width, height, frequency;
  // The fields are copied out because a byte vector promises no alignment for wider reads.
  std::memcpy(&size, r.data() + 36, 2);
  std::memcpy(&bits, r.data() + 104, 4);
  std::memcpy(&width, r.data() + 108, 4);
  std::memcpy(&height, r.data() + 112, 4);
  std::memcpy(&frequency, r.data() + 120, 4);
  EXPECT_EQ(size, 156);
  EXPECT_EQ(bits, 8u);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  EXPECT_EQ(frequency, 0u);
  EXPECT_EQ(DeviceName(0), "\\\\.\\Display1");
}

}  // namespace
}  // namespace velmo::setup
