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

// Renders a display into a PNG and reads it back; `loaded` says whether the program could
// load the display at all (display loading joins the render command separately).
RgbPicture Render(const std::string& display, const std::string& out, int frames, bool* loaded,
                  const std::string& size = "320x240") {
  const auto r = RunVelmo({"render", display, "--size", size, "--frames", std::to_string(frames),
                           "--seed", "7", "--out", out});
  *loaded = r.err.find("not built yet") == std::string::npos;
  if (*loaded) {
    EXPECT_EQ(r.status, 0) << r.err;
  }
  return ReadPngPicture(out);
}

#define SKIP_UNLESS_LOADED(loaded) \
  if (!(loaded)) GTEST_SKIP() << "velmo render cannot load displays yet"

// A display of one module with the given control lines ("Name=source value lo hi rate").
std::string OneModuleDisplay(const std::string& type, const std::vector<std::string>& controls) {
  std::string text =
      "[Header]\r\nMagic=1761624576\r\nClearFirst=0\r\n[" + type + "]\r\nUsed=1\r\nPlane=0\r\n";
  for (const std::string& c : controls) text += c + "\r\n";
  return text;
}

int Lit(const RgbPicture& p) {
  int n = 0;
  for (uint32_t v : p.pixels) n += v != 0;
  return n;
}

// Share of lit pixels whose image under `map` has the same colour within `slack` pixels.
template <typename Map>
double MatchingShare(const RgbPicture& p, Map map, int slack) {
  int lit = 0, matched = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t v = p.At(x, y);
      if (v == 0) continue;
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
  TempDir dir;
  for (const char* name : {"[D] Line", "[D] Bezier", "[D] Cyclic"}) {
    const std::string base = (dir / "a.png").string();
    bool loaded = false;
    const RgbPicture early = Render(name, (dir / "early.png").string(), 20, &loaded);
    SKIP_UNLESS_LOADED(loaded);
    const RgbPicture first = Render(name, base, 90, &loaded);
    Render(name, (dir / "b.png").string(), 90, &loaded);
    ASSERT_EQ(first.width, 320) << name;
    EXPECT_EQ(ReadFile(base), ReadFile(dir / "b.png")) << name;
    EXPECT_NE(early.pixels, first.pixels) << name << " does not move";
    EXPECT_GT(Lit(first), 320 * 240 / 10) << name;
  }
  // The Line's colour ramp runs through the palette.
  bool loaded = false;
  const RgbPicture line = Render("[D] Line", (dir / "line.png").string(), 120, &loaded);
  EXPECT_GT(std::set<uint32_t>(line.pixels.begin(), line.pixels.end()).size(), 60u);
}

TEST(LineArtRender, FourCopiesOverAFullSweepAreFourFoldSymmetric) {
  IsolatedEnv env;
  TempDir dir;
  const std::string path = (dir / "Four.vlm").string();
  WriteFile(path, OneModuleDisplay("Line", {"Delta X1=0 3 0 50 10", "Delta Y2=0 9 0 50 10",
                                            "Symmetry=0 4 1 20 10", "Sweep=0 360 1 360 10"}));
  bool loaded = false;
  const RgbPicture p = Render(path, (dir / "four.png").string(), 120, &loaded, "256x256");
  SKIP_UNLESS_LOADED(loaded);
  ASSERT_EQ(p.width, 256);
  const int cx = 128, cy = p.height / 2;
  // A quarter turn about the centre (the picture shows the plane upside down, which turns the
  // symmetry the other way round and keeps it).
  const auto quarter = [&](int x, int y, int* mx, int* my) {
    *mx = cx + (y - cy);
    *my = cy - (x - cx);
  };
  EXPECT_GT(MatchingShare(p, quarter, 2), 0.95);
  const auto mirror = [&](int x, int y, int* mx, int* my) {
    *mx = 255 - x;
    *my = y;
  };
  EXPECT_LT(MatchingShare(p, mirror, 2), 0.9);
}

TEST(LineArtRender, TwoMirroredTileColumnsMirrorTheHalves) {
  IsolatedEnv env;
  TempDir dir;
  const std::string path = (dir / "Tiles.vlm").string();
  WriteFile(path, OneModuleDisplay("Line", {"Symmetry=0 1 1 20 10", "X Tiling=0 2 1 20 10",
                                            "Tile Type=0 0 0 5 10"}));
  bool loaded = false;
  const RgbPicture p = Render(path, (dir / "tiles.png").string(), 60, &loaded);
  SKIP_UNLESS_LOADED(loaded);
  ASSERT_EQ(p.width, 320);
  const auto mirror = [](int x, int y, int* mx, int* my) {
    *mx = 319 - x;
    *my = y;
  };
  EXPECT_GT(MatchingShare(p, mirror, 1), 0.97);
  EXPECT_GT(Lit(p), 320 * 240 / 20);
}

}  // namespace
}  // namespace velmo
