// The Warp module through its operations on a plane surface of its own: copies, drift, the
// averaging weights against a plain reference, map switching, tiling and restarts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "displays/context.h"
#include "engine/controls.h"
#include "engine/module_record.h"
#include "engine/surface.h"
#include "raster/warp_file.h"
#include "raster/warp_map.h"
#include "raster/warp_module.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// A context with a virtual clock and a w x h plane 0, and one Warp module on it without a warp file
// (the identity map), ready for its controls to be set before Start.
struct WarpFixture {
  Context ctx;
  VirtualClock* clock = nullptr;
  ModuleRecord* warp = nullptr;

  WarpFixture(int w, int h) {
    auto c = std::make_unique<VirtualClock>(1000);
    clock = c.get();
    ctx.UseClock(std::move(c));
    ctx.output.planeSurface[0] = gfx::Bitmap(w, h, 8);
    ctx.output.width = w;
    ctx.output.height = h;
    ctx.output.stride = w;
    warp = AddModule(ctx, ModuleType::Warp);
    warp->warpPath[0] = 0;
  }
  ~WarpFixture() {
    if (warp->state) warp->ops.free(warp);
    FreeAllModules(ctx.lists);
  }
  void Set(const char* control, int value) { test::SetControl(warp, control, value); }
  void Start() {
    warp->ops.allocate(warp);
    warp->ops.initialize(warp);
  }
  void Draw() { EXPECT_EQ(warp->ops.draw(warp), 0); }
  gfx::Surface& Plane() { return PlaneSurface(ctx, 0); }
  uint8_t& At(int x, int y) { return Plane().Row(y)[x]; }
  std::vector<uint8_t> Pixels() {
    gfx::Surface& p = Plane();
    std::vector<uint8_t> out;
    for (int y = 0; y < p.height; ++y) out.insert(out.end(), p.Row(y), p.Row(y) + p.width);
    return out;
  }
  void Fill(uint32_t seed) {
    gfx::Surface& p = Plane();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        seed = seed * 1103515245u + 12345u;
        p.Row(y)[x] = static_cast<uint8_t>(seed >> 16);
      }
  }
};

// The averaging written plainly from its definition, over the painted region tw x th of a
// plane of width w (row length of S and M); pixels outside the region stay 0.
std::vector<uint8_t> ReferenceAverage(const std::vector<uint8_t>& S, const WarpMap& M, int s, int w,
                                      int tw, int th) {
  const int d = (1 << s) + 5;
  auto T = [d](int k) { return static_cast<uint8_t>((k / d) % 236); };
  auto at = [&](long k) { return static_cast<int>(S.at(static_cast<size_t>(k))); };
  auto W = [&](int x, int y) { return at(M.At(x, y)) << s; };
  std::vector<uint8_t> D(S.size());
  for (int x = 1; x <= tw - 2; ++x)
    D[x] = T(W(x, 0) + at(x + 1) + at(x) + at(x - 1) + at(w + x - 1) + at(w + x + 1));
  for (int y = 1; y <= th - 2; ++y) {
    const int k = y < th - 4 ? 2 : 1;
    for (int x = 0; x < tw; ++x) {
      long i = static_cast<long>(y) * w + x;
      D[i] = T(W(x, y) + at(i) + at(i - 1) + at(i + 2) + at(i + k * w) + at(i - w));
    }
  }
  const long base = static_cast<long>(th - 1) * w;
  for (int x = 1; x <= tw - 2; ++x)
    D[base + x] =
        T(W(x, th - 1) + at(x - 1) + at(x) + at(x + 1) + at(base - x - 1) + at(base - x + 1));
  D[0] = D[tw - 1] = D[base] = D[base + tw - 1] = 0;
  return D;
}
std::vector<uint8_t> ReferenceAverage(const std::vector<uint8_t>& S, const WarpMap& M, int s, int w,
                                      int h) {
  return ReferenceAverage(S, M, s, w, w, h);
}

TEST(WarpModuleTest, IdentityAtSharpness7CopiesThePlane) {
  WarpFixture f(64, 48);
  f.Set("Sharpness", 7);
  f.Start();
  f.Fill(3);
  std::vector<uint8_t> before = f.Pixels();
  f.Draw();
  EXPECT_EQ(f.Pixels(), before);
}

TEST(WarpModuleTest, MovesShiftTheContentByTheMoveAmount) {
  // A stride of 300 makes one unit of "X Move" one pixel: 1 * (300 / 3) / 100.
  struct {
    int xMove, yMove;
    int dx, dy;  // shift per frame
  } cases[] = {{1, 0, 1, 0}, {3, 0, 3, 0}, {0, -1, 0, -1}, {-2, 1, -2, 1}};
  for (const auto& c : cases) {
    WarpFixture f(300, 40);
    f.Set("Sharpness", 7);
    f.Set("X Move", c.xMove);
    f.Set("Y Move", c.yMove);
    f.Start();
    f.At(150, 20) = 99;
    for (int frame = 0; frame < 4; ++frame) f.Draw();
    EXPECT_EQ(f.At(150 + 4 * c.dx, 20 + 4 * c.dy), 99) << c.xMove << " " << c.yMove;
    EXPECT_EQ(f.At(150, 20), 0);
  }
}

TEST(WarpModuleTest, DriftKeepsTheEdgeThatHasNoSource) {
  WarpFixture f(300, 8);
  f.Set("Sharpness", 7);
  f.Set("X Move", 1);
  f.Start();
  for (int y = 0; y < 8; ++y) f.At(0, y) = 7;
  f.Draw();
  f.Draw();
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(f.At(0, y), 7);  // column 0 keeps its own entry
    EXPECT_EQ(f.At(1, y), 7);
    EXPECT_EQ(f.At(2, y), 7);
    EXPECT_EQ(f.At(3, y), 0);
  }
}

TEST(WarpModuleTest, AveragingWeighsTheWarpedPixelBySharpness) {
  // One pixel of value 60 on black: the warped pixel itself is counted 2^s + 1 times at its own
  // place, and once in each of the pixels that take it as a neighbour.
  struct {
    int sharpness;
    int centre, right, twoLeft, twoUp, below, left;
  } cases[] = {{0, 120 / 6, 10, 10, 10, 10, 0},
               {6, 3900 / 69, 60 / 69, 0, 0, 0, 0},
               {3, (480 + 60) / 13, 60 / 13, 60 / 13, 60 / 13, 60 / 13, 0}};
  for (const auto& c : cases) {
    WarpFixture f(64, 48);
    f.Set("Sharpness", c.sharpness);
    f.Start();
    f.At(20, 20) = 60;
    f.Draw();
    EXPECT_EQ(f.At(20, 20), c.centre) << c.sharpness;
    EXPECT_EQ(f.At(21, 20), c.right) << c.sharpness;    // S(x - 1)
    EXPECT_EQ(f.At(18, 20), c.twoLeft) << c.sharpness;  // S(x + 2)
    EXPECT_EQ(f.At(20, 18), c.twoUp) << c.sharpness;    // S(y + 2)
    EXPECT_EQ(f.At(20, 21), c.below) << c.sharpness;    // S(y - 1)
    EXPECT_EQ(f.At(19, 20), c.left) << c.sharpness;     // not a neighbour
  }
}

TEST(WarpModuleTest, AveragingMatchesThePlainDefinition) {
  const int w = 40, h = 30;
  for (int s = 0; s <= 6; ++s) {
    WarpFixture f(w, h);
    f.Set("Sharpness", s);
    f.Start();
    f.Fill(100 + s);
    std::vector<uint8_t> S = f.Pixels();
    f.Draw();
    EXPECT_EQ(f.Pixels(), ReferenceAverage(S, IdentityMap(w, h), s, w, h)) << s;
  }
  // Uniform 240: the table reduces modulo 236.
  WarpFixture f(w, h);
  f.Start();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.At(x, y) = 240;
  f.Draw();
  EXPECT_EQ(f.At(10, 10), 4);
}

TEST(WarpModuleTest, TiledAveragingPaintsTheFirstTileByTheDefinition) {
  const int w = 60, h = 44;
  WarpFixture f(w, h);
  f.Set("Sharpness", 1);
  f.Set("X Tiles", 3);
  f.Set("Y Tiles", 2);
  f.Start();
  f.Fill(21);
  std::vector<uint8_t> S = f.Pixels();
  f.Draw();
  const int tw = w / 3 + 1, th = h / 2 + 1;  // 21 x 23; tiles of 20 x 22 are copied
  std::vector<uint8_t> expected = ReferenceAverage(S, IdentityMap(w, h), 1, w, tw, th);
  std::vector<uint8_t> got = f.Pixels();
  int wrong = 0;
  for (int y = 0; y < th - 1; ++y)
    for (int x = 0; x < tw - 1; ++x) wrong += got[y * w + x] != expected[y * w + x];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(got[5 * w + 20 + 19 - 7], got[5 * w + 7]);  // second column mirrored
}

TEST(WarpModuleTest, AveragingThroughAWarpFileMatchesTheDefinition) {
  test::TempDir dir;
  WarpGrid grid = RegularWarpGrid(4, 4);
  grid.At(2, 2) = {0.6f, 0.4f};
  std::string path = (dir / "bend.wrp").string();
  ASSERT_EQ(WriteWarpFile(grid, path.c_str()), 1);
  const int w = 80, h = 60;
  WarpFixture f(w, h);
  std::snprintf(f.warp->warpPath, kPathSize, "%s", path.c_str());
  f.Set("Sharpness", 2);
  f.Start();
  f.Fill(5);
  std::vector<uint8_t> S = f.Pixels();
  f.Draw();
  WarpMap map = LoadWarpMap(path.c_str(), w, h, false, 1, 1, 0);
  EXPECT_EQ(f.Pixels(), ReferenceAverage(S, map, 2, w, h));
}

TEST(WarpModuleTest, SwitchAboveThresholdAlternatesTheMaps) {
  struct {
    int threshold;
    float volume;
    int active;  // sound feed running: Switch follows the volume, else it keeps its value
    std::vector<int> uses;
  } cases[] = {
      {50, 1.0f, 1, {0, 0, 0, 0}},  // Switch tops out at 49: never above 50
      {0, 1.0f, 1, {1, 0, 1, 0}},   // any positive volume: every frame
      {0, 0.0f, 1, {0, 0, 0, 0}},   // silence
      {39, 0.0f, 0, {1, 0, 1, 0}},  // fixed at 40 (no feed, Set): above 39 every frame
      {40, 0.0f, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    WarpFixture f(32, 24);
    SoundBlock& b = f.ctx.Sound();
    b.syncEnabled = 1;
    b.soundActive = c.active;
    b.autoGain = 0;
    b.volumeScale = 1.0f;
    b.leftVolume = b.rightVolume = c.volume;
    f.Set("Threshold", c.threshold);
    if (!c.active) f.warp->controls.source[15] = kSourceSet;  // "Switch" stays at 40
    f.Start();
    std::vector<int> uses;
    for (int frame = 0; frame < 4; ++frame) {
      f.Draw();
      uses.push_back(WarpUsesMap2(f.warp));
    }
    EXPECT_EQ(uses, c.uses) << c.threshold << " " << c.volume;
  }
}

TEST(WarpModuleTest, TilesMirrorThePaintedRegion) {
  WarpFixture f(40, 20);
  f.Set("Sharpness", 7);
  f.Set("X Tiles", 2);
  f.Start();
  f.At(3, 5) = 50;
  f.Draw();
  // tw = 40 / 2 + 1 = 21; the tile of 20 columns is repeated mirrored in the second column.
  EXPECT_EQ(f.At(3, 5), 50);
  EXPECT_EQ(f.At(20 + 20 - 1 - 3, 5), 50);
}

// "Diffuse" scatters the maps with the generator, so maps made anew differ from the old ones:
// a pattern warped before the deadline comes out the same each time, and after the restart
// (which follows the first Draw past the deadline) through new maps.
TEST(WarpModuleTest, RestartsAfterDurationWithNewMaps) {
  WarpFixture f(48, 36);
  f.Set("Sharpness", 7);
  f.Set("Diffuse", 40);  // 40 x (48 / 3) / 100 = 6 pixels
  f.Set("Duration", 30);
  f.Start();
  auto warped = [&] {
    f.Fill(9);
    f.Draw();
    return f.Pixels();
  };
  f.Fill(9);
  const std::vector<uint8_t> pattern = f.Pixels();
  const std::vector<uint8_t> first = warped();
  EXPECT_NE(first, pattern) << "the diffused map moved nothing";
  f.clock->Advance(30 * 1000 - 1);
  EXPECT_EQ(warped(), first) << "new maps before the deadline";
  f.clock->Advance(2);
  EXPECT_EQ(warped(), first) << "the frame past the deadline still uses the old maps";
  const std::vector<uint8_t> after = warped();
  EXPECT_NE(after, first) << "no restart: the same maps after the deadline";
  EXPECT_EQ(warped(), after);
}

// A plane that changes size: the next Draw makes maps of the new size before it warps.
TEST(WarpModuleTest, FollowsASizeChangeWithMapsOfTheNewSize) {
  WarpFixture f(32, 24);
  f.Set("Sharpness", 7);
  f.Start();
  f.Draw();
  f.ctx.output.planeSurface[0] = gfx::Bitmap(48, 36, 8);
  f.ctx.output.stride = 48;
  f.Fill(9);
  std::vector<uint8_t> before = f.Pixels();
  f.Draw();
  EXPECT_EQ(f.Pixels(), before);
}

// Plane 0 after `frames` frames of a Line module, followed each frame by a Warp module through
// a swirl when `warped`.
std::vector<uint8_t> LineFrames(bool warped, int frames) {
  test::TempDir dir;
  WarpGrid grid = RegularWarpGrid(8, 8);
  for (int i = 1; i < 8; ++i)
    for (int j = 1; j < 8; ++j) {
      float dx = grid.At(i, j).x - 0.5f, dy = grid.At(i, j).y - 0.5f;
      grid.At(i, j) = {0.5f + dx * 0.99f - dy * 0.04f, 0.5f + dx * 0.04f + dy * 0.99f};
    }
  std::string path = (dir / "swirl.wrp").string();
  EXPECT_EQ(WriteWarpFile(grid, path.c_str()), 1);
  WarpFixture f(160, 120);
  ModuleRecord* line = AddModule(f.ctx, ModuleType::Line);
  std::snprintf(f.warp->warpPath, kPathSize, "%s", path.c_str());
  f.Set("Sharpness", 7);
  line->ops.allocate(line);
  line->ops.initialize(line);
  f.Start();
  for (int frame = 0; frame < frames; ++frame) {
    f.clock->Advance(20);
    line->ops.draw(line);
    if (warped) f.Draw();
  }
  test::DumpPlanePng(f.Plane(), warped ? "line_warped" : "line_alone");
  line->ops.free(line);
  return f.Pixels();
}

TEST(WarpModuleTest, SwirlsALineRibbonOverTheFrames) {
  const std::vector<uint8_t> alone = LineFrames(false, 120);
  const std::vector<uint8_t> warped = LineFrames(true, 120);
  int litAlone = 0, litWarped = 0, moved = 0;
  for (size_t i = 0; i < alone.size(); ++i) {
    litAlone += alone[i] != 0;
    litWarped += warped[i] != 0;
    moved += alone[i] != 0 && warped[i] != alone[i];
  }
  ASSERT_GT(litAlone, 1000);
  EXPECT_GT(litWarped, litAlone / 4);  // the feedback keeps the drawing alive ...
  EXPECT_GT(moved, litAlone / 2);      // ... but not where the line alone leaves it
}

}  // namespace
}  // namespace velmo
