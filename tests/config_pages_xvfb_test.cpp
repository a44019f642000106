// The Edit Displays page's palette designer and sequence editor in the real sheet under a
// private X server: a sequencer display is made active, the tree's "Custom" item and its
// Sequencer module are opened with the keyboard, and each pane's screenshot is kept in the
// build folder ("test-artefacts"). Skipped where Xvfb, xdotool or xwd are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/surface.h"
#include "support/gfx_png.h"
#include "support/sheet_x.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::IsolatedEnv;
using namespace sheet_x;

// Distinct colours in a rectangle of a shot.
size_t DistinctColours(const Shot& shot, int x0, int y0, int w, int h) {
  const gfx::Surface& s = shot.bitmap.surface();
  std::set<uint32_t> colours;
  for (int y = y0; y < y0 + h && y < s.height; ++y)
    for (int x = x0; x < x0 + w && x < s.width; ++x) {
      uint32_t v;
      std::memcpy(&v, s.Row(y) + x * 4, 4);
      colours.insert(v & 0xFFFFFFu);
    }
  return colours.size();
}

int Velmo(const std::string& args) {
  return std::system((std::string(VELMO_BINARY) + " " + args + " >/dev/null 2>&1").c_str());
}

class ConfigPagesX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("xwd") ||
        !HaveProgram("xdpyinfo"))
      GTEST_SKIP() << "Xvfb, xdotool, xwd or xdpyinfo missing";
    x_ = std::make_unique<PrivateXServer>();
    ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", x_->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  }
  void TearDown() override {
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("LSAN_OPTIONS");
  }
  void Save(const Shot& shot, const std::string& name) {
    ASSERT_TRUE(shot.ok) << name;
    EXPECT_TRUE(gfx::test::WritePng(ArtefactFolder() / name, shot.bitmap.surface()));
  }

  IsolatedEnv env_;
  test::WithoutPresets defaultDisplaysOnly_;
  std::unique_ptr<PrivateXServer> x_;
};

TEST_F(ConfigPagesX, DesignerAndSequenceEditorPanes) {
  // The default displays, then a sequencer display of two of them, made active.
  ASSERT_EQ(Velmo("display list"), 0);
  const fs::path settings = env_.dataHome() / "velmo" / "Settings";
  ASSERT_TRUE(fs::exists(settings / "[D] Line.VLM"));
  {
    std::ofstream file(settings / "Show.VLM");
    file << "[Header]\r\nMagic=1761624576\r\nClearFirst=1\r\n[Sequencer]\r\nUsed=1\r\n"
            "Plane=0\r\nSeqItems=2\r\nOrderedPlay=1\r\n0=[D] Line\r\n0A=16 1\r\n"
            "1=[D] Star\r\n1A=30 0\r\n";
  }
  ASSERT_EQ(Velmo("settings set Active string:Show"), 0);
  ASSERT_EQ(Velmo("settings set Preview dword:0"), 0);

  Child sheet({VELMO_BINARY, "/c"});
  const std::string window = FindWindow("^The Velmaric Screen Saver", 20000);
  ASSERT_FALSE(window.empty()) << "the sheet did not open";
  Sleep(500);
  const Geometry g = WindowGeometry(window);
  ClickAt(g, 60, 25);  // the first tab
  Keys("ctrl+Tab");    // Edit Displays
  Sleep(400);
  ClickAt(g, 120, 84);  // the tree
  Keys("Home Down Down");
  Sleep(500);
  const Shot designer = TakeShot(window);
  Save(designer, "config-7-palette-designer.png");
  // The grid shows the palette's colours: far more than a page of widgets has.
  EXPECT_GT(DistinctColours(designer, 0, 0, g.width, g.height), 150u);

  Keys("End");  // the Sequencer module
  Sleep(500);
  const Shot sequence = TakeShot(window);
  Save(sequence, "config-8-sequence-editor.png");
  EXPECT_TRUE(RegionDiffers(designer, sequence, 0, 0, g.width, g.height));
}

}  // namespace
}  // namespace velmo
