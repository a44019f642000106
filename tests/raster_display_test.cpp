// Displays of a Bitmap module (painting a picture made for the test) followed by a Stain, Pattern,
// Symmetry or Tile module, drawn in type order frame after frame: each renders the same pixels on
// every run, and the later module changes what the Bitmap module painted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "displays/context.h"
#include "engine/controls.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "support/gfx_png.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

constexpr int kWidth = 200, kHeight = 150;

// A grey picture of rings and bars, written as a PNG for the Bitmap module to load.
std::string WritePicture(const test::TempDir& dir) {
  gfx::Bitmap picture(120, 90, 8);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      const int d = static_cast<int>(std::hypot(x - 40, y - 30));
      picture.surface().Row(y)[x] = static_cast<uint8_t>((d / 5 % 2) * 150 + (x / 30) * 25);
    }
  const std::string path = (dir.path() / "picture.png").string();
  EXPECT_TRUE(gfx::test::WritePng(path, picture.surface()));
  return path;
}

std::vector<uint8_t> RenderDisplay(ModuleType second, const std::string& picture, int frames) {
  Context ctx;
  ctx.UseClock(std::make_unique<VirtualClock>(1000));
  ctx.random.Seed(9);
  ctx.output.planeSurface[0] = gfx::Bitmap(kWidth, kHeight, 8);
  ctx.output.width = kWidth;
  ctx.output.height = kHeight;
  ctx.output.stride = kWidth;
  // A Bitmap "second" module stands for none: the display of the Bitmap module alone.
  std::vector<ModuleRecord*> modules{AddModule(ctx, ModuleType::Bitmap)};
  if (second != ModuleType::Bitmap) modules.push_back(AddModule(ctx, second));
  std::snprintf(modules[0]->bitmapPath, kPathSize, "%s", picture.c_str());
  for (ModuleRecord* m : modules) {
    m->alphaPath[0] = 0;
    ClampControls(m);
    m->ops.allocate(m);
    m->ops.initialize(m);
  }
  for (int frame = 0; frame < frames; ++frame) {
    for (ModuleRecord* m : modules) m->ops.draw(m);
    ctx.ticks->Sleep(20);
  }
  const gfx::Surface& plane = PlaneSurface(ctx, 0);
  test::DumpPlanePng(plane, std::string("display_bitmap_") + ModuleTypeName(second));
  std::vector<uint8_t> pixels;
  for (int y = 0; y < plane.height; ++y)
    pixels.insert(pixels.end(), plane.Row(y), plane.Row(y) + plane.width);
  for (ModuleRecord* m : modules) m->ops.free(m);
  FreeAllModules(ctx.lists);
  return pixels;
}

TEST(RasterDisplayTest, BitmapFollowedByEachModuleRendersTheSameOnEveryRun) {
  test::IsolatedEnv env;
  test::TempDir dir;
  const std::string picture = WritePicture(dir);
  const std::vector<uint8_t> bitmapOnly = RenderDisplay(ModuleType::Bitmap, picture, 12);
  for (ModuleType type :
       {ModuleType::Stain, ModuleType::Pattern, ModuleType::Symmetry, ModuleType::Tile}) {
    SCOPED_TRACE(ModuleTypeName(type));
    const std::vector<uint8_t> first = RenderDisplay(type, picture, 12);
    EXPECT_EQ(RenderDisplay(type, picture, 12), first);
    EXPECT_NE(first, bitmapOnly);
  }
}

}  // namespace
}  // namespace velmo
