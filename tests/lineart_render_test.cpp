// The line-art modules through `velmo render`: the default displays animate colourfully and
// give the same file on every run; a display with four copies over a full sweep is four-fold
// symmetric, and two mirrored tile columns mirror the halves, in the rendered picture.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo {
namespace {

using test::IsolatedEnv;
using test::ReadFile;
using test::ReadPngPicture;
using test::RgbPicture;
using test::RunVelmo;
using test::TempDir;
using test::WriteFile;

// Renders a display on an 8-bit output (the picture is plane 0 through its palette) into a
// PNG and reads it back; a render that fails fails the test and gives an empty picture.
RgbPicture Render(const std::string& display, const std::string& out, int frames) {
  const auto r = RunVelmo({"render", display, "--size", "320x240", "--frames",
                           std::to_string(frames), "--seed", "7", "--depth", "8", "--out", out});
  EXPECT_EQ(r.status, 0) << display << ": " << r.err;
  if (r.status != 0) return {};
  RgbPicture picture = ReadPngPicture(out);
  EXPECT_EQ(picture.width, 320) << out;
  return picture;
}

// A display of one module with the given control lines ("Name=source value lo hi rate"). Its
// Warp module on plane 1 keeps the start of the display from adding a Warp to plane 0, and is
// itself left out on an 8-bit output: the picture is the module's own drawing.
std::string OneModuleDisplay(const std::string& type, const std::vector<std::string>& controls) {
  std::string text =
      "[Header]\r\nMagic=1761624576\r\nClearFirst=0\r\n[" + type + "]\r\nUsed=1\r\nPlane=0\r\n";
  for (const std::string& c : controls) text += c + "\r\n";
  return text + "[Warp]\r\nUsed=1\r\nPlane=1\r\n";
}

// The colour of the background (index 0) in a picture of a module that never draws.
uint32_t Background(const TempDir& dir) {
  const std::string path = (dir / "Blank.vlm").string();
  WriteFile(path,
            OneModuleDisplay("Line", {"Draw Start=0 100 0 100 10", "Draw Stop=0 100 0 100 10"}));
  const RgbPicture blank = Render(path, (dir / "blank.png").string(), 1);
  return blank.pixels.empty() ? 0 : blank.At(0, 0);
}

int Lit(const RgbPicture& p, uint32_t background) {
  int n = 0;
  for (uint32_t v : p.pixels) n += v != background;
  return n;
}

// Share of drawn pixels whose image under `map` has the same colour within `slack` pixels.
template <typename Map>
double MatchingShare(const RgbPicture& p, uint32_t background, Map map, int slack) {
  int lit = 0, matched = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t v = p.At(x, y);
      if (v == background) continue;
      int mx, my;
      map(x, y, &mx, &my);
      bool inside = false, found = false;
      for (int dy = -slack; dy <= slack && !found; ++dy)
        for (int dx = -slack; dx <= slack && !found; ++dx) {
          const int qx = mx + dx, qy = my + dy;
          if (qx < 0 || qy < 0 || qx >= p.width || qy >= p.height) continue;
          inside = true;
          found = p.At(qx, qy) == v;
        }
      if (!inside) continue;
      ++lit;
      matched += found;
    }
  return lit == 0 ? 0.0 : static_cast<double>(matched) / lit;
}

TEST(LineArtRender, DefaultDisplaysAnimateAndRepeatExactly) {
  IsolatedEnv env;
  test::WithoutPresets defaultDisplaysOnly;
  TempDir dir;
  for (const char* name : {"[D] Line", "[D] Bezier", "[D] Cyclic"}) {
    const RgbPicture early = Render(name, (dir / "early.png").string(), 20);
    const RgbPicture first = Render(name, (dir / "a.png").string(), 90);
    Render(name, (dir / "b.png").string(), 90);
    ASSERT_EQ(first.width, 320) << name;
    EXPECT_EQ(ReadFile(dir / "a.png"), ReadFile(dir / "b.png")) << name;
    EXPECT_NE(early.pixels, first.pixels) << name << " does not move";
    const std::set<uint32_t> colours(first.pixels.begin(), first.pixels.end());
    EXPECT_GT(colours.size(), 20u) << name;
  }
}

TEST(LineArtRender, FourCopiesOverAFullSweepAreFourFoldSymmetric) {
  IsolatedEnv env;
  TempDir dir;
  const std::string path = (dir / "Four.vlm").string();
  WriteFile(path, OneModuleDisplay("Line", {"Delta X1=0 3 0 50 10", "Delta Y2=0 9 0 50 10",
                                            "Symmetry=0 4 1 20 10", "Sweep=0 360 1 360 10"}));
  const RgbPicture p = Render(path, (dir / "four.png").string(), 120);
  ASSERT_EQ(p.width, 320);
  const uint32_t background = Background(dir);
  EXPECT_GT(Lit(p, background), 320 * 240 / 10);
  // A quarter turn about the centre (the picture shows the plane upside down, which turns the
  // symmetry the other way round and keeps it).
  const auto quarter = [](int x, int y, int* mx, int* my) {
    *mx = 160 + (y - 120);
    *my = 120 - (x - 160);
  };
  EXPECT_GT(MatchingShare(p, background, quarter, 2), 0.95);
  const auto mirror = [](int x, int y, int* mx, int* my) {
    *mx = 319 - x;
    *my = y;
  };
  EXPECT_LT(MatchingShare(p, background, mirror, 2), 0.9);
}

TEST(LineArtRender, TwoMirroredTileColumnsMirrorTheHalves) {
  IsolatedEnv env;
  TempDir dir;
  const std::string path = (dir / "Tiles.vlm").string();
  WriteFile(path, OneModuleDisplay("Line", {"Symmetry=0 1 1 20 10", "X Tiling=0 2 1 20 10",
                                            "Tile Type=0 0 0 5 10"}));
  const RgbPicture p = Render(path, (dir / "tiles.png").string(), 60);
  ASSERT_EQ(p.width, 320);
  const uint32_t background = Background(dir);
  EXPECT_GT(Lit(p, background), 320 * 240 / 20);
  const auto mirror = [](int x, int y, int* mx, int* my) {
    *mx = 319 - x;
    *my = y;
  };
  EXPECT_GT(MatchingShare(p, background, mirror, 1), 0.97);
  const auto shift = [](int x, int y, int* mx, int* my) {
    *mx = x < 160 ? x + 160 : x - 160;
    *my = y;
  };
  EXPECT_LT(MatchingShare(p, background, shift, 1), 0.9);
}

}  // namespace
}  // namespace velmo
