// The saver run modes end to end under a private X server, driven with synthetic input:
// the key table, what ends the saver, "DisableMouse", captures, the clock, a display-file
// run, two savers at once, a window made by another program, and the failures that must come
// before any window opens. Skipped where Xvfb, xdotool or xwd are missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_env.h"
#include "support/x_session.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::CaptureOutput;
using test::Child;
using test::HaveProgram;
using test::HostWindow;
using test::IsolatedEnv;
using test::PrivateXServer;
using test::RunVelmo;
using test::WaitFor;

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
// Time limits: generous for a loaded machine, short against a hang.
constexpr int kStartMs = 15000;
constexpr int kEndMs = 10000;

bool HaveXTools() {
  return HaveProgram("Xvfb") && HaveProgram("xdotool") && HaveProgram("xwd");
}

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One saver under its own X server and settings.
class SaverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXTools()) GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    x_ = std::make_unique<PrivateXServer>(std::to_string(kScreenW) + "x" +
                                          std::to_string(kScreenH) + "x24");
    ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", x_->display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The X client libraries keep allocations until exit.
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  }
  void TearDown() override {
    unsetenv("DISPLAY");
    unsetenv("LSAN_OPTIONS");
  }

  void Set(const std::string& name, const std::string& value) {
    ASSERT_EQ(RunVelmo({"settings", "set", name, value}).status, 0);
  }
  std::string Get(const std::string& name) { return RunVelmo({"settings", "get", name}).out; }

  // The first window named "Velmo", waited for.
  std::string FindWindow() {
    std::string window;
    WaitFor(kStartMs, [&] {
      window = CaptureOutput("xdotool search --name '^Velmo$' 2>/dev/null | head -n 1");
      return !window.empty();
    });
    if (!window.empty()) window.pop_back();
    return window;
  }
  // A picture of the whole screen once it shows more than a few colours.
  std::string ScreenWithPicture() {
    std::string dump;
    WaitFor(kStartMs, [&] {
      dump = test::WindowDump(x_->display(), "root");
      return test::DistinctPixels(dump, kScreenW, kScreenH) > 2;
    });
    return dump;
  }
  // Pixels of exactly 0x00RRGGBB in a screen dump.
  size_t CountColour(const std::string& dump, uint32_t rgb) {
    const size_t bytes = static_cast<size_t>(kScreenW) * kScreenH * 4;
    if (dump.size() < bytes) return 0;
    const char* p = dump.data() + dump.size() - bytes;
    size_t n = 0;
    for (size_t i = 0; i < bytes; i += 4) {
      uint32_t v = 0;
      std::memcpy(&v, p + i, 4);
      n += (v & 0x00FFFFFFu) == rgb;
    }
    return n;
  }
  void Key(const std::string& key) {
    std::system(("xdotool key " + key + " >/dev/null 2>&1").c_str());
  }
  void Xdo(const std::string& args) {
    std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
  }

  IsolatedEnv env_;
  test::WithoutPresets defaultDisplaysOnly_;  // the steps below use the default displays
  std::unique_ptr<PrivateXServer> x_;
};

TEST_F(SaverFixture, KeysWorkWithoutEndingAndAEnds) {
  Child saver({VELMO_BINARY, "--saver"});
  ASSERT_FALSE(FindWindow().empty()) << "no saver window";
  ASSERT_FALSE(ScreenWithPicture().empty()) << "the saver shows no picture";
  // Esc toggles the frame-rate panel; Tab pauses switching; M and Z resize the surface;
  // digits, arrows and the function keys of the table do not end the saver either.
  for (const char* key : {"Escape", "Tab", "m", "z", "z", "r", "t", "i", "5", "Left", "Up", "F2",
                          "F9", "F11", "F12", "KP_Add", "KP_Subtract", "Escape", "Tab"}) {
    Key(key);
    Sleep(30);
  }
  Sleep(300);
  EXPECT_TRUE(saver.Running()) << "a key of the command table ended the saver";
  EXPECT_FALSE(ScreenWithPicture().empty()) << "no picture after the keys";
  Key("a");
  EXPECT_EQ(saver.Wait(kEndMs), 0) << "A did not end the saver";
}

TEST_F(SaverFixture, SWritesNumberedCaptures) {
  const fs::path shots = env_.dataHome() / "velmo" / "Screen Shots";
  Child saver({VELMO_BINARY, "/s"});
  ASSERT_FALSE(FindWindow().empty());
  ASSERT_FALSE(ScreenWithPicture().empty());
  Key("s");
  // The whole file: headers and 24-bit rows of the screen's size.
  const uintmax_t whole = 54 + static_cast<uintmax_t>(kScreenW) * 3 * kScreenH;
  std::error_code ec;
  // file_size gives (uintmax_t)-1 while the file is missing, which is no size at all.
  EXPECT_TRUE(WaitFor(kStartMs, [&] {
    const uintmax_t size = fs::file_size(shots / "VLM-0001.BMP", ec);
    return !ec && size >= whole;
  }))
      << "no capture in " << shots;
  EXPECT_TRUE(saver.Running());
  // The capture is the screen, 24 bits per pixel.
  const std::string bmp = test::ReadFile(shots / "VLM-0001.BMP");
  ASSERT_GE(bmp.size(), 54u);
  int32_t w = 0, h = 0;
  std::memcpy(&w, bmp.data() + 18, 4);
  std::memcpy(&h, bmp.data() + 22, 4);
  EXPECT_EQ(w, kScreenW);
  EXPECT_EQ(h, kScreenH);
  EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24);
  Key("b");
  EXPECT_EQ(saver.Wait(kEndMs), 0);
}

TEST_F(SaverFixture, ClickEndsAndMovementEnds) {
  {
    Child saver({VELMO_BINARY, "--saver"});
    ASSERT_FALSE(FindWindow().empty());
    ASSERT_FALSE(ScreenWithPicture().empty());
    Xdo("click 1");
    EXPECT_EQ(saver.Wait(kEndMs), 0) << "a click did not end the saver";
  }
  Xdo("mousemove 20 20");
  Child saver({VELMO_BINARY, "--saver"});
  ASSERT_FALSE(FindWindow().empty());
  ASSERT_FALSE(ScreenWithPicture().empty());
  Xdo("mousemove 300 300");
  Sleep(100);
  Xdo("mousemove 360 340");
  EXPECT_EQ(saver.Wait(kEndMs), 0) << "moving the mouse did not end the saver";
}

TEST_F(SaverFixture, DisableMouseIgnoresMovementButNotClicks) {
  Set("DisableMouse", "1");
  Child saver({VELMO_BINARY, "--saver"});
  ASSERT_FALSE(FindWindow().empty());
  ASSERT_FALSE(ScreenWithPicture().empty());
  for (int i = 0; i < 10; ++i) {
    Xdo("mousemove " + std::to_string(50 + 40 * i) + " " + std::to_string(30 + 30 * i));
    Sleep(20);
  }
  Sleep(300);
  EXPECT_TRUE(saver.Running()) << "movement ended the saver despite DisableMouse";
  Xdo("click 1");
  EXPECT_EQ(saver.Wait(kEndMs), 0);
}

TEST_F(SaverFixture, ClockShowsWhenShowTimeIsSet) {
  // A colour no default palette makes exactly, so its pixels are the clock's.
  const uint32_t rgb = 0x12F0A4;
  const uint32_t bgr = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16;
  Set("TimeColor", "dword:" + std::to_string(bgr));
  Set("ShowTime", "1");
  Child saver({VELMO_BINARY, "--saver"});
  ASSERT_FALSE(FindWindow().empty());
  std::string dump;
  EXPECT_TRUE(WaitFor(kStartMs, [&] {
    dump = test::WindowDump(x_->display(), "root");
    return CountColour(dump, rgb) > 2000;
  })) << "no clock on screen";
  // C turns it off.
  Key("c");
  EXPECT_TRUE(WaitFor(kStartMs, [&] {
    return CountColour(test::WindowDump(x_->display(), "root"), rgb) < 100;
  })) << "the clock stayed after C";
  Key("a");
  EXPECT_EQ(saver.Wait(kEndMs), 0);
}

TEST_F(SaverFixture, DisplayFileRunRestoresActive) {
  // A display file of our own: the default Line display exported to a folder.
  ASSERT_EQ(RunVelmo({"display", "list"}).status, 0);
  const fs::path out = env_.root() / "export";
  fs::create_directories(out);
  ASSERT_EQ(
      RunVelmo({"display", "save", "[D] Line", "--to", out.string(), "--name", "Mine"}).status, 0);
  fs::path file;
  for (const fs::directory_entry& e : fs::directory_iterator(out)) file = e.path();
  ASSERT_FALSE(file.empty()) << "no exported display";
  Set("Active", "[D] Bezier");
  Child saver({VELMO_BINARY, "/S", file.string()});
  ASSERT_FALSE(FindWindow().empty());
  EXPECT_NE(Get("Active").find("Testing Current Settings"), std::string::npos);
  Key("q");
  EXPECT_EQ(saver.Wait(kEndMs), 0);
  EXPECT_NE(Get("Active").find("[D] Bezier"), std::string::npos);
  EXPECT_EQ(RunVelmo({"display", "list"}).out.find("Testing Current Settings"), std::string::npos);
}

TEST_F(SaverFixture, SecondSaverRunsBesideTheFirstAndCountsItself) {
  Child first({VELMO_BINARY, "/s"});
  ASSERT_FALSE(FindWindow().empty());
  Child second({VELMO_BINARY, "/s"});
  EXPECT_TRUE(WaitFor(kStartMs, [&] {
    return RunVelmo({"sound", "status"}).out.find("saverCount = 2") != std::string::npos;
  }));
  EXPECT_EQ(second.Terminate(kEndMs), 0);
  EXPECT_EQ(first.Terminate(kEndMs), 0);
  EXPECT_NE(RunVelmo({"sound", "status"}).out.find("saverCount = 0"), std::string::npos);
}

TEST_F(SaverFixture, DrawsIntoAForeignWindowUntilItGoesAway) {
  for (const char* mode : {"-window-id", "/p"}) {
    HostWindow host(320, 240);
    ASSERT_NE(host.id(), 0u) << "cannot make a window on " << x_->display();
    const std::string id = std::to_string(host.id());
    const std::vector<std::string> args{VELMO_BINARY, mode, id};
    Child saver(args);
    std::string dump;
    EXPECT_TRUE(WaitFor(kStartMs,
                        [&] {
                          dump = test::WindowDump(x_->display(), id);
                          return test::DistinctPixels(dump, 320, 240) > 1;
                        }))
        << args[1] << ": no picture in the host window";
    if (args[1] == "/p") {
      // Keys the host passes on reach the command table: S captures the picture.
      const fs::path shot = env_.dataHome() / "velmo" / "Screen Shots" / "VLM-0001.BMP";
      Xdo("key --window " + id + " s");
      EXPECT_TRUE(WaitFor(kStartMs, [&] { return fs::exists(shot); })) << "no capture by S";
      Xdo("key --window " + id + " Escape");
      Sleep(200);
      EXPECT_TRUE(saver.Running()) << "a passed-on key ended the preview";
      host.Destroy();
      EXPECT_EQ(saver.Wait(kEndMs), 0) << "the preview outlived its window";
    } else {
      EXPECT_EQ(saver.Terminate(kEndMs), 0);
    }
  }
}

// The failures that come before any window: no X server, a bad X display, a bad display.
TEST(SaverFailures, FailAtOnceWithAClearMessage) {
  IsolatedEnv env;
  struct Case {
    std::string env;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"DISPLAY=", {"--window"}, "no X server"},
      {"DISPLAY=", {"/s"}, "no X server"},
      {"DISPLAY=", {"-window-id", "0x400001"}, "no X server"},
      {"DISPLAY=:65000", {"--saver"}, "cannot open the X display"},
  };
  for (const Case& c : cases) {
    std::string command = "env " + c.env + " timeout 20 " VELMO_BINARY;
    for (const std::string& a : c.args) command += " '" + a + "'";
    const std::string out = CaptureOutput(command + " 2>&1; echo \"status=$?\"");
    EXPECT_NE(out.find(c.message), std::string::npos) << command << ": " << out;
    EXPECT_EQ(out.find("status=0"), std::string::npos) << command;
    EXPECT_EQ(out.find("status=124"), std::string::npos) << command << " did not end at once";
  }
}

TEST_F(SaverFixture, BadDisplayNameFailsBeforeAnyWindow) {
  const std::string out =
      CaptureOutput("timeout 20 " VELMO_BINARY " --window 'No Such' 2>&1; echo \"status=$?\"");
  EXPECT_NE(out.find("No Such"), std::string::npos) << out;
  EXPECT_EQ(out.find("status=0"), std::string::npos);
  EXPECT_EQ(out.find("status=124"), std::string::npos);
  EXPECT_TRUE(CaptureOutput("xdotool search --name '^Velmo$' 2>/dev/null").empty());
}

}  // namespace
}  // namespace velmo
