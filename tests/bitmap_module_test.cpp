// The Bitmap module on a plane surface of its own: the colour offset, trails, the alpha mask,
// the painted region and its tiles, the shared colour counter and the draw window.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "displays/context.h"
#include "engine/controls.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "platform/bmp.h"
#include "raster/image_files.h"
#include "raster/raster_helpers.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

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
    test::SetControl(m, "Shift", 10);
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
  test::SetControl(m, "X Tiles", 1);
  test::SetControl(m, "Y Tiles", 1);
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
  test::SetControl(m, "Trails", 3);
  test::SetControl(m, "X Tiles", 1);
  test::SetControl(m, "Y Tiles", 1);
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
  test::SetControl(m, "Invert", 1);  // no mask file: all 255, inverted all 0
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
  test::SetControl(m, "X Tiles", 2);
  test::SetControl(m, "Y Tiles", 1);
  test::SetControl(m, "Tile Type", 1);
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
  test::SetControl(m, "X Tiles", 1);
  test::SetControl(m, "Y Tiles", 2);  // th = 11
  test::SetControl(m, "Tile Type", 1);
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

// Each Draw adds one to the shared colour counter; the Draw after the deadline restarts the
// module, which draws a new counter (rand() mod 4096) and a new deadline, so the counting
// goes on from there and the module does not restart again at once.
TEST(BitmapModuleTest, RestartsAfterDuration) {
  BitmapFixture f(16, 12);
  ModuleRecord* m = f.Add();
  test::SetControl(m, "Duration", 30);
  f.Start(m);
  const int32_t first = f.Counter();
  ASSERT_EQ(m->ops.draw(m), 0);
  EXPECT_EQ(f.Counter(), first + 1);
  static_cast<VirtualClock*>(f.ctx.ticks)->Advance(30 * 1000);
  ASSERT_EQ(m->ops.draw(m), 0);  // not yet past the deadline
  EXPECT_EQ(f.Counter(), first + 2);
  static_cast<VirtualClock*>(f.ctx.ticks)->Advance(1);
  ASSERT_EQ(m->ops.draw(m), 0);  // restarts after this frame
  const int32_t restarted = f.Counter();
  EXPECT_NE(restarted, first + 3) << "no restart: the counter only counted on";
  EXPECT_GE(restarted, 0);
  EXPECT_LT(restarted, 4096);
  ASSERT_EQ(m->ops.draw(m), 0);
  ASSERT_EQ(m->ops.draw(m), 0);
  EXPECT_EQ(f.Counter(), restarted + 2);
}

TEST(BitmapModuleTest, PaintsTheNewCornerWithTheOffsetAfterASizeChange) {
  BitmapFixture f(16, 12);
  ModuleRecord* m = f.Add();
  test::SetControl(m, "X Tiles", 1);
  test::SetControl(m, "Y Tiles", 1);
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

// Pictures narrower than a vector step and wider ones (runs with tails), scales across the
// control's range, and colour offsets across the 16-bit wrap.
TEST(BitmapModuleTest, PaintsAWrappedShiftOfThePictureThroughTheColours) {
  struct Case {
    int planeWidth, iw, ih, scale, counter;  // counter < 0: the module's own start
  };
  for (const Case c :
       {Case{24, 7, 5, 50, -1}, Case{80, 45, 5, 100, 65530}, Case{80, 45, 3, 37, 32760},
        Case{70, 23, 4, 1, 131066}, Case{96, 90, 2, 99, -1}, Case{80, 45, 5, 100, 254},
        Case{80, 45, 5, 100, 0}, Case{80, 60, 3, 100, 2000000}}) {
    SCOPED_TRACE(testing::Message() << c.planeWidth << " " << c.iw << "x" << c.ih << " scale "
                                    << c.scale << " counter " << c.counter);
    BitmapFixture f(c.planeWidth, 16);
    test::TempDir dir;
    std::string path = WriteGreyPicture(dir, c.iw, c.ih);
    ModuleRecord* m = f.Add();
    std::snprintf(m->bitmapPath, kPathSize, "%s", path.c_str());
    test::SetControl(m, "X Tiles", 1);
    test::SetControl(m, "Y Tiles", 1);
    test::SetControl(m, "Smooth", 0);
    test::SetControl(m, "Mirror", 0);
    test::SetControl(m, "Scale", c.scale);
    f.Start(m);
    if (c.counter >= 0) f.ctx.rasterModules.colourCounter = c.counter;
    DibPtr picture = LoadGreyImage(f.ctx, path.c_str(), false);
    ASSERT_TRUE(picture);
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_EQ(m->ops.draw(m), 0);
      const int32_t offset = f.Counter();  // "Shift" 10: one index per count
      // Some origin (cx, cy) on the picture's path explains every pixel.
      bool found = false;
      for (int cy = 0; cy <= c.ih && !found; ++cy)
        for (int cx = 0; cx <= c.iw && !found; ++cx) {
          bool all = true;
          for (int y = 0; y < 16 && all; ++y)
            for (int x = 0; x < c.planeWidth && all; ++x) {
              int v = picture->Row((y + cy) % c.ih)[(x + cx) % c.iw];
              all = f.At(x, y) == static_cast<uint8_t>(((v * c.scale / 100 + offset) * 255) >> 8);
            }
          found = all;
        }
      EXPECT_TRUE(found) << "frame " << frame;
    }
  }
}

// The default controls on a picture shipped with the tests: the plane shows the picture's
// detail (the black fallback would paint one value), the colours move from frame to frame, and
// the default 2 x 2 tiles of Tile Type 0 mirror the painted quarter into the others (tw = 33,
// th = 25).
TEST(BitmapModuleTest, DefaultControlsOnARealPicture) {
  BitmapFixture f(64, 48);
  ModuleRecord* m = f.Add();
  std::snprintf(m->bitmapPath, kPathSize, "%s/tests/data/pictures/*.bmp", VELMO_SOURCE_DIR);
  f.Start(m);
  std::set<uint8_t> seen;
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_EQ(m->ops.draw(m), 0);
    seen.insert(f.At(10, 10));
  }
  EXPECT_GT(seen.size(), 1u) << "the colours did not move";
  std::set<uint8_t> values;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) values.insert(f.At(x, y));
  EXPECT_GT(values.size(), 20u) << "no picture: the plane holds too few values";
  for (int y = 0; y < 25 && y < 48 - 25; ++y)
    for (int x = 0; x < 33 && 66 - 1 - x < 64; ++x) {
      ASSERT_EQ(f.At(x, y), f.At(33 + 33 - 1 - x, y)) << x << "," << y;
      if (25 + 25 - 1 - y < 48) {
        ASSERT_EQ(f.At(x, y), f.At(x, 25 + 25 - 1 - y)) << x << "," << y;
      }
    }
}

}  // namespace
}  // namespace velmo
