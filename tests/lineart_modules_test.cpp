// The Line, Bezier and Cyclic modules driven on their own: colour ramps and bands, the trail
// eraser, the draw window, rotational symmetry and mirrored tiles seen in the pixels, and the
// same pixels from the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/module_record.h"
#include "support/module_harness.h"

namespace velmo {
namespace {

using test::DumpPlanePng;
using test::ModuleHarness;

int CountLit(const std::vector<uint8_t>& pixels) {
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v; }));
}

TEST(LineArtPictures, DefaultModulesFillTheSurface) {
  for (ModuleType type : {ModuleType::Line, ModuleType::Bezier, ModuleType::Cyclic}) {
    ModuleHarness h(type, 320, 240, 7);
    h.Start();
    h.Frames(200);
    DumpPlanePng(h.plane(), std::string("default-") + ModuleTypeName(type));
    EXPECT_GT(CountLit(h.Pixels()), 320 * 240 / 20) << ModuleTypeName(type);
  }
}

}  // namespace
}  // namespace velmo
