// The real configuration sheet (`velmo /c`) under a private X server, driven with xdotool:
// one sheet per settings folder, a screenshot of each page kept in the build folder
// ("test-artefacts"), the quick preview drawing into its pane, a burst of edits saving
// "Preview" once, and the interactive preview window keeping its placement. Skipped where
// Xvfb, xdotool or xwd are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// Counts the saves of one display file in a folder (each save renames a new file in place).
class SaveCounter {
 public:
  SaveCounter(const fs::path& folder, std::string file) : file_(std::move(file)) {
    fd_ = inotify_init1(IN_NONBLOCK);
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~SaveCounter() {
    if (fd_ >= 0) close(fd_);
  }
  // Saves seen since the last call.
  int Take() {
    int saves = 0;
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0)
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len > 0 && file_ == e->name) ++saves;
        p += sizeof(inotify_event) + e->len;
      }
    return saves;
  }

 private:
  int fd_ = -1;
  std::string file_;
};

// The quick-preview pane inside the sheet's window (the Choose Display page).
constexpr int kPaneX = 34, kPaneY = 105, kPaneW = 320, kPaneH = 240;

class ConfigSheetX : public ::testing::Test {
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
  test::WithoutPresets defaultDisplaysOnly_;  // the steps below use the default displays
  std::unique_ptr<PrivateXServer> x_;
};

TEST_F(ConfigSheetX, PagesPreviewsAndASecondStart) {
  const auto started = Clock::now();
  Child sheet({VELMO_BINARY, "/c"});
  const std::string window = FindWindow("^The Velmaric Screen Saver", 20000);
  ASSERT_FALSE(window.empty()) << "the sheet did not open";
  const auto openMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  RecordProperty("sheet_open_ms", static_cast<int>(openMs));
  std::printf("the sheet's window was mapped %lld ms after the start\n",
              static_cast<long long>(openMs));
  Sleep(500);
  const Geometry g = WindowGeometry(window);

  // A second start finds the open sheet and returns at once.
  {
    Child second({VELMO_BINARY, "/c"});
    EXPECT_EQ(second.Wait(10000), 0);
    EXPECT_EQ(Capture("xdotool search --onlyvisible --name '^The Velmaric Screen Saver' | wc -l"),
              "1\n");
  }

  // Choose Display, and the quick preview inside its pane.
  Save(TakeShot(window), "config-1-choose-display.png");
  // The quick preview draws the chosen display into its pane: the pane's pixels move.
  Shot a, b;
  bool moved = false;
  for (int i = 0; i < 40 && !moved; ++i) {
    Sleep(250);
    a = TakeShot(window);
    Sleep(250);
    b = TakeShot(window);
    moved = RegionDiffers(a, b, kPaneX, kPaneY, kPaneW, kPaneH);
  }
  Save(b, "config-1-choose-display-preview.png");
  EXPECT_TRUE(moved) << "the quick preview does not move";

  // Every other page, reached with Ctrl+Tab from the first tab.
  ClickAt(g, 60, 25);
  const char* names[] = {"config-2-edit-displays.png", "config-3-auxiliary-settings.png",
                         "config-4-sound.png", "config-5-video-mode.png"};
  for (const char* name : names) {
    Keys("ctrl+Tab");
    Sleep(400);
    Save(TakeShot(window), name);
  }

  // Edit Displays: the last module of the tree in the control editor.
  Keys("ctrl+Tab ctrl+Tab");
  Sleep(400);
  ClickAt(g, 120, 84);
  Keys("End");
  Sleep(400);
  Save(TakeShot(window), "config-2-edit-displays-module.png");

  // The interactive preview: a burst of edits saves "Preview" once.
  SaveCounter saves(env_.dataHome() / "velmo" / "Settings", "Preview.VLM");
  ClickAt(g, 768, 456);  // "Interactive..."
  const std::string preview = FindWindow("^Preview Window$", 10000);
  ASSERT_FALSE(preview.empty()) << "no preview window";
  Sleep(500);
  EXPECT_EQ(saves.Take(), 1) << "opening saves the display as Preview";
  Save(TakeShot(preview), "config-6-interactive-preview.png");
  ClickAt(g, 500, 232);  // a slider of the editor: one edit
  Sleep(600);
  saves.Take();
  Keys("Right Right Right");
  Sleep(800);
  EXPECT_EQ(saves.Take(), 1) << "three quick edits save Preview once";

  // Its placement is kept when it closes and used when it opens again.
  std::system(
      ("xdotool windowmove " + preview + " 100 120 windowsize " + preview + " 360 280").c_str());
  Sleep(400);
  ClickAt(g, 768, 456);  // closes it
  Sleep(300);
  EXPECT_TRUE(FindWindow("^Preview Window$", 200).empty());
  const std::string store = test::ReadFile(env_.configHome() / "velmo" / "user.reg");
  EXPECT_NE(store.find("\"PreviewPos\"=hex:2c,00,00,00"), std::string::npos);
  ClickAt(g, 768, 456);
  const std::string again = FindWindow("^Preview Window$", 10000);
  ASSERT_FALSE(again.empty());
  Sleep(300);
  const Geometry pg = WindowGeometry(again);
  EXPECT_EQ(pg.x, 100);
  EXPECT_EQ(pg.y, 120);
  EXPECT_EQ(pg.width, 360);
  EXPECT_EQ(pg.height, 280);

  // A full-screen test run leaves "Active" and the display list as they were.
  ClickAt(g, 768, 456);  // the interactive preview closes
  ClickAt(g, 85, 25);    // Choose Display
  const std::string activeBefore = test::RunVelmo({"settings", "get", "Active"}).out;
  const std::string listBefore = test::RunVelmo({"display", "list"}).out;
  ClickAt(g, 253, 399);  // "Full Screen Preview"
  const std::string saver = FindWindow("^Velmo$", 10000);
  ASSERT_FALSE(saver.empty()) << "the test run did not start";
  Sleep(800);
  EXPECT_EQ(test::RunVelmo({"settings", "get", "Active"}).out, "Testing Current Settings\n");
  // Any key ends the run (the pointer may be set to be ignored).
  std::system("xdotool mousemove 640 500");
  Sleep(200);
  Keys("space");
  for (int i = 0; i < 100 && !FindWindow("^Velmo$", 10).empty(); ++i) Sleep(100);
  EXPECT_TRUE(FindWindow("^Velmo$", 10).empty()) << "the test run did not end";
  Sleep(500);
  EXPECT_EQ(test::RunVelmo({"settings", "get", "Active"}).out, activeBefore);
  EXPECT_EQ(test::RunVelmo({"display", "list"}).out, listBefore);

  // Cancel closes the sheet and its previews.
  ClickAt(g, g.width - 50, g.height - 16);
  EXPECT_EQ(sheet.Wait(10000), 0) << "Cancel did not close the sheet";
  EXPECT_TRUE(FindWindow("^Preview Window$", 200).empty());
}

TEST(ConfigSheetStart, WithoutADisplayItSaysSoAndEnds) {
  IsolatedEnv env;
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  const test::RunResult r = test::RunVelmo({"/c"}, {"QT_QPA_PLATFORM=xcb"});
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("needs an X11 display"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velmo
