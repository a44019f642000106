// Surface geometry: strides and the drawing row of each memory row.
#include <gtest/gtest.h>

#include "platform/gfx/surface.h"

namespace velmo::gfx {
namespace {

TEST(SurfaceTest, StridesAndOrientation) {
  EXPECT_EQ(DibStride(100, 8), 100);
  EXPECT_EQ(DibStride(101, 8), 104);
  EXPECT_EQ(DibStride(3, 24), 12);
  EXPECT_EQ(DibStride(5, 1), 4);
  Bitmap down(10, 4, 24, false);
  EXPECT_EQ(down.surface().stride, 32);
  EXPECT_EQ(down.surface().Row(0), down.data() + 3 * 32);
  Bitmap up(10, 4, 8, true);
  EXPECT_EQ(up.surface().Row(1), up.data() + 12);
  Bitmap moved = std::move(up);
  EXPECT_TRUE(up.surface().Empty());
  EXPECT_EQ(moved.surface().Row(0), moved.data());
}

}  // namespace
}  // namespace velmo::gfx
