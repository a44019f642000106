// The Bitmap module on a plane surface of its own: the colour offset, trails, the alpha mask,
// the painted region and its tiles, the shared colour counter and the draw window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/controls.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "platform/bmp.h"
#include "raster/image_files.h"
#include "raster/raster_helpers.h"
#include "support/test_env.h"

namespace velmo {
namespace {

constexpr int kSlotTrails = 7;
constexpr int kSlotScale = 10;
constexpr int kSlotShift = 11;
constexpr int kSlotSmooth = 12;
constexpr int kSlotMirror = 13;
constexpr int kSlotXTiles = 27;
constexpr int kSlotYTiles = 28;
constexpr int kSlotTileType = 29;
constexpr int kSlotInvert = 43;

// A context with a virtual clock and a w x h plane 0. Modules get no picture file, so they
// paint the black fallback picture: every grey level is 0 and the painted value is the
// colour offset alone.
struct BitmapFixture {
  test::IsolatedEnv env;
  Context ctx;
  std::vector<ModuleRecord*> modules;

  BitmapFixture(int w, int h) {
    ctx.UseClock(std::make_unique<VirtualClock>(1000));
    ctx.output.planeSurface[0] = gfx::Bitmap(w, h, 8);
    ctx.output.width = w;
    ctx.output.height = h;
    ctx.output.stride = w;
  }
  ~BitmapFixture() {
    for (ModuleRecord* m : modules)
      if (m->state) m->ops.free(m);
    FreeAllModules(ctx.lists);
  }
  // A module with "Shift" fixed at 10 (one palette index per frame) and no picture file.
  ModuleRecord* Add() {
    ModuleRecord* m = AddModule(ctx, ModuleType::Bitmap);
    m->bitmapPath[0] = 0;
    m->alphaPath[0] = 0;
    m->controls.source[kSlotShift] = kSourceSet;
    m->controls.value[kSlotShift] = 10;
    modules.push_back(m);
    return m;
  }
  void Start(ModuleRecord* m) {
    m->ops.allocate(m);
    m->ops.initialize(m);
  }
  gfx::Surface& Plane() { return PlaneSurface(ctx, 0); }
  uint8_t& At(int x, int y) { return Plane().Row(y)[x]; }
  int32_t Counter() const { return ctx.rasterModules.colourCounter; }
};

// The painted value of a black picture: (offset * 255) >> 8 in 8 bits.
uint8_t Painted(int32_t offset) {
  return static_cast<uint8_t>((offset * 255) >> 8);
}

TEST(BitmapModuleTest, OneTilePaintsTheWholePlaneWithTheOffset) {
  BitmapFixture f(64, 48);
  ModuleRecord* m = f.Add();
  m->controls.value[kSlotXTiles] = 1;
  m->controls.value[kSlotYTiles] = 1;
  f.Start(m);
  ASSERT_EQ(m->ops.draw(m), 0);
  const uint8_t expected = Painted(f.Counter());
  int wrong = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) wrong += f.At(x, y) != expected;
  EXPECT_EQ(wrong, 0);
}

TEST(BitmapModuleTest, TrailsApproachTheTargetInSteps) {
  BitmapFixture f(16, 12);
  ModuleRecord* m = f.Add();
  m->controls.value[kSlotTrails] = 3;
  m->controls.value[kSlotXTiles] = 1;
  m->controls.value[kSlotYTiles] = 1;
  f.Start(m);
  f.At(5, 5) = 200;
  m->ops.draw(m);
  // n = (0 + 200 * 3 + offset) / 4, then (n * 255) >> 8.
  const int32_t n = (200 * 3 + f.Counter()) / 4;
  EXPECT_EQ(f.At(5, 5), static_cast<uint8_t>((n * 255) >> 8));
}

TEST(BitmapModuleTest, InvertedOpenMaskKeepsThePlaneFading) {
  BitmapFixture f(16, 12);
  ModuleRecord* m = f.Add();
  m->controls.value[kSlotInvert] = 1;  // no mask file: all 255, inverted all 0
  f.Start(m);
  f.At(3, 4) = 77;
  m->ops.draw(m);
  // a = 0: (n * 0 + p * 255) >> 8, the old pixel one step darker.
  EXPECT_EQ(f.At(3, 4), (77 * 255) >> 8);
  EXPECT_EQ(f.At(0, 0), 0);
}

TEST(BitmapModuleTest, TileTypeOnePaintsTheSecondColumnWithinThePlane) {
  // 800 wide, X Tiles 2: tw = 401, Tile Type 1 paints columns 401 .. 801, cut at 799.
  BitmapFixture f(800, 4);
  ModuleRecord* m = f.Add();
  m->controls.value[kSlotXTiles] = 2;
  m->controls.value[kSlotYTiles] = 1;
  m->controls.value[kSlotTileType] = 1;
  for (int x = 0; x < 800; ++x) f.At(x, 0) = 9;
  f.Start(m);
  m->ops.draw(m);
  const uint8_t expected = Painted(f.Counter());
  EXPECT_EQ(f.At(401, 0), expected);
  EXPECT_EQ(f.At(799, 0), expected);
  EXPECT_EQ(f.At(400, 0), 9);  // the first column is not a drawn tile of type 1
}

TEST(BitmapModuleTest, TileTypeOneWithOneColumnPaintsFromTheLeft) {
  BitmapFixture f(40, 20);
  ModuleRecord* m = f.Add();
  m->controls.value[kSlotXTiles] = 1;
  m->controls.value[kSlotYTiles] = 2;  // th = 11
  m->controls.value[kSlotTileType] = 1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) f.At(x, y) = 9;
  f.Start(m);
  m->ops.draw(m);
  const uint8_t expected = Painted(f.Counter());
  EXPECT_EQ(f.At(0, 0), expected);
  EXPECT_EQ(f.At(39, 10), expected);
  // Tiled as type 2 over 1 x 2 tiles of 11 rows: tile (0, 1) is not drawn, rows 11.. stay.
  EXPECT_EQ(f.At(0, 11), 9);
}

TEST(BitmapModuleTest, TwoModulesShareTheColourCounter) {
  BitmapFixture f(16, 12);
  ModuleRecord* a = f.Add();
  ModuleRecord* b = f.Add();
  f.Start(a);
  f.Start(b);
  const int32_t start = f.Counter();
  for (int frame = 0; frame < 3; ++frame) {
    a->ops.draw(a);
    b->ops.draw(b);
  }
  EXPECT_EQ(f.Counter(), start + 6);
  EXPECT_GE(start, 0);
  EXPECT_LT(start, 4096);
}

TEST(BitmapModuleTest, RestartsAfterDuration) {
  BitmapFixture f(16, 12);
  ModuleRecord* m = f.Add();
  f.Start(m);
  static_cast<VirtualClock*>(f.ctx.ticks)->Advance(30 * 1000 + 1);
  EXPECT_EQ(m->ops.draw(m), 0);  // restarts with a new counter
  EXPECT_EQ(m->ops.draw(m), 0);
}

TEST(BitmapModuleTest, PaintsTheNewCornerWithTheOffsetAfterASizeChange) {
  BitmapFixture f(16, 12);
  ModuleRecord* m = f.Add();
  m->controls.value[kSlotXTiles] = 1;
  m->controls.value[kSlotYTiles] = 1;
  f.Start(m);
  f.ctx.output.planeSurface[0] = gfx::Bitmap(40, 30, 8);
  f.ctx.output.stride = 40;
  ASSERT_EQ(m->ops.draw(m), 0);
  EXPECT_EQ(f.At(39, 29), Painted(f.Counter()));
}

// A grey picture of distinct levels, written as an 8-bit BMP.
std::string WriteGreyPicture(const test::TempDir& dir, int w, int h) {
  DibPtr dib = CreateDib8(true, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib->Row(y)[x] = static_cast<uint8_t>(5 * (y * w + x) + 3);
  std::string path = (dir / "grey.bmp").string();
  EXPECT_EQ(WriteDibFile(path.c_str(), *dib), 1);
  return path;
}

TEST(BitmapModuleTest, PaintsAWrappedShiftOfThePictureThroughTheColours) {
  BitmapFixture f(24, 16);
  test::TempDir dir;
  const int iw = 7, ih = 5;
  std::string path = WriteGreyPicture(dir, iw, ih);
  ModuleRecord* m = f.Add();
  std::snprintf(m->bitmapPath, kPathSize, "%s", path.c_str());
  m->controls.value[kSlotXTiles] = 1;
  m->controls.value[kSlotYTiles] = 1;
  m->controls.value[kSlotSmooth] = 0;
  m->controls.value[kSlotMirror] = 0;
  m->controls.value[kSlotScale] = 50;
  f.Start(m);
  DibPtr picture = LoadGreyImage(f.ctx, path.c_str(), false);
  ASSERT_TRUE(picture);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(m->ops.draw(m), 0);
    const int32_t offset = f.Counter();  // "Shift" 10: one index per count
    // Some origin (cx, cy) on the picture's path explains every pixel.
    bool found = false;
    for (int cy = 0; cy <= ih && !found; ++cy)
      for (int cx = 0; cx <= iw && !found; ++cx) {
        bool all = true;
        for (int y = 0; y < 16 && all; ++y)
          for (int x = 0; x < 24 && all; ++x) {
            int v = picture->Row((y + cy) % ih)[(x + cx) % iw];
            all = f.At(x, y) == static_cast<uint8_t>(((v * 50 / 100 + offset) * 255) >> 8);
          }
        found = all;
      }
    EXPECT_TRUE(found) << "frame " << frame;
  }
}

TEST(BitmapModuleTest, DefaultControlsOnARealPicture) {
  BitmapFixture f(64, 48);
  ModuleRecord* m = f.Add();
  std::snprintf(m->bitmapPath, kPathSize, "%s/bmpsuite/g/*.bmp", VELMO_TESTDATA_DIR);
  f.Start(m);
  std::vector<uint8_t> seen;
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_EQ(m->ops.draw(m), 0);
    seen.push_back(f.At(10, 10));
  }
  // Default 2 x 2 tiles of Tile Type 0: the painted quarter mirrored into the others.
  // tw = 33, th = 25.
  EXPECT_EQ(f.At(2, 3), f.At(33 + 33 - 1 - 2, 3));
  EXPECT_EQ(f.At(2, 3), f.At(2, 25 + 25 - 1 - 3));
}

}  // namespace
}  // namespace velmo
