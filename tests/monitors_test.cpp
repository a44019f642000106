// The full-screen saver on desktops of Xorg's dummy driver (RandR outputs of 800 x 600 side
// by side): on two monitors the animation spans both, with "PrimaryOnly" each shows the
// whole picture (the same one where the monitors are the same size), and a mode stored for a
// monitor is switched to while the saver runs and put back when it ends by a signal, or by its
// guard process when it is killed; on one monitor the stored mode is switched to and put back too.
// Skipped where Xorg with the dummy driver, xrandr or xwd is missing.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "support/x_session.h"

namespace velmo {
namespace {

using test::CaptureOutput;
using test::Child;
using test::DummyXServer;
using test::HaveProgram;
using test::IsolatedEnv;
using test::RunVelmo;
using test::WaitFor;

constexpr int kStartMs = 20000;
constexpr int kEndMs = 10000;

// "WxH+X+Y" of a RandR output, empty while it shows nothing.
std::string Geometry(const std::string& output) {
  const std::string line = CaptureOutput("xrandr 2>/dev/null | grep '^" + output + " '");
  const size_t at = line.find(" connected ");
  if (at == std::string::npos) return "";
  std::string rest = line.substr(at + 11);
  if (rest.rfind("primary ", 0) == 0) rest = rest.substr(8);
  return rest.substr(0, rest.find(' '));
}

// The pixels of a screenshot of the whole desktop that a monitor of geometry "WxH+X+Y"
// shows.
std::vector<uint32_t> PixelsOn(const std::string& dump, const std::string& geometry) {
  int w = 0, h = 0, x = 0, y = 0;
  if (std::sscanf(geometry.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4) return {};
  return test::PixelsIn(dump, x, y, w, h);
}

size_t Colours(const std::vector<uint32_t>& pixels) {
  return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

// The process environment the saver runs under on server `display`.
class SaverDisplay {
 public:
  explicit SaverDisplay(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);  // the X client libraries keep allocations
  }
  ~SaverDisplay() {
    unsetenv("DISPLAY");
    unsetenv("LSAN_OPTIONS");
  }
};

constexpr char kFirst[] = "800x600+0+0";
constexpr char kSecond[] = "800x600+800+0";

struct Case {
  const char* name;
  bool primaryOnly;
  const char* storedModeDevice;  // gets 640 x 480; null: none
  int endSignal;
  const char* firstWhileRunning;
  const char* secondWhileRunning;  // "": no second monitor
  bool sameOnBoth;                 // both monitors show the same picture
};

// Runs one case: the settings, the saver, the screens while it runs, the end by a signal
// and the monitors as they were.
void RunCase(const DummyXServer& x, const Case& c) {
  SCOPED_TRACE(c.name);
  IsolatedEnv env;
  test::WithoutPresets defaultDisplaysOnly;
  ASSERT_EQ(RunVelmo({"settings", "set", "PrimaryOnly", c.primaryOnly ? "1" : "0"}).status, 0);
  if (c.storedModeDevice != nullptr) {
    ASSERT_EQ(RunVelmo({"video", "set", c.storedModeDevice, "32", "640", "480", "0"}).status, 0);
  }
  // "[D] Stain" fills the whole picture, untiled (so the two halves of a spanning picture
  // differ); the first command of a user makes the default displays it is one of.
  ASSERT_EQ(RunVelmo({"display", "list"}).status, 0);
  ASSERT_EQ(RunVelmo({"settings", "set", "Active", "[D] Stain"}).status, 0);
  const bool two = c.secondWhileRunning[0] != '\0';
  Child saver({VELMO_BINARY, "--saver"});
  // Each monitor shows a picture of many colours that changes from one screenshot to the
  // next.
  std::vector<uint32_t> first, second;
  EXPECT_TRUE(WaitFor(kStartMs,
                      [&] {
                        const std::string dump = test::WindowDump(x.display(), "root");
                        first = PixelsOn(dump, c.firstWhileRunning);
                        second =
                            two ? PixelsOn(dump, c.secondWhileRunning) : std::vector<uint32_t>{};
                        return Colours(first) > 16 && (!two || Colours(second) > 16);
                      }))
      << "first monitor " << Colours(first) << " colours, second " << Colours(second);
  EXPECT_EQ(Geometry("DUMMY0"), c.firstWhileRunning);
  if (two) {
    EXPECT_EQ(Geometry("DUMMY1"), c.secondWhileRunning);
  }
  // A screenshot may fall between the updates of the two windows, so "the same" needs one
  // shot where they match, not every shot.
  bool firstMoved = false, secondMoved = false, same = false;
  for (int shot = 0; shot < 20 && !(firstMoved && (secondMoved || !two) && (same || !c.sameOnBoth));
       ++shot) {
    const std::string dump = test::WindowDump(x.display(), "root");
    const std::vector<uint32_t> nextFirst = PixelsOn(dump, c.firstWhileRunning);
    const std::vector<uint32_t> nextSecond =
        two ? PixelsOn(dump, c.secondWhileRunning) : std::vector<uint32_t>{};
    firstMoved = firstMoved || nextFirst != first;
    secondMoved = secondMoved || nextSecond != second;
    same = same || (Colours(nextFirst) > 16 && nextFirst == nextSecond);
  }
  EXPECT_TRUE(firstMoved) << "the first monitor's picture does not move";
  if (two) {
    EXPECT_TRUE(secondMoved) << "the second monitor's picture does not move";
  }
  if (c.sameOnBoth) {
    EXPECT_TRUE(same) << "the two monitors never show the same picture";
  }
  kill(saver.pid(), c.endSignal);
  // A killed saver cannot put the modes back itself: its guard process does.
  const bool killed = c.endSignal == SIGKILL;
  EXPECT_EQ(saver.Wait(kEndMs), killed ? 128 + SIGKILL : 0) << "the saver did not end in order";
  EXPECT_TRUE(WaitFor(kEndMs, [] { return Geometry("DUMMY0") == kFirst; }))
      << "the first monitor's mode is not back: " << Geometry("DUMMY0");
  if (two) {
    EXPECT_TRUE(WaitFor(kEndMs, [] { return Geometry("DUMMY1") == kSecond; }))
        << "the second monitor's mode is not back: " << Geometry("DUMMY1");
  }
}

TEST(Monitors, SaverCoversEveryMonitorAsItsSettingsSay) {
  if (!HaveProgram("xwd")) GTEST_SKIP() << "xwd missing";
  DummyXServer x(2);
  if (x.display().empty()) GTEST_SKIP() << "no Xorg with the dummy driver and xrandr";
  const SaverDisplay environment(x.display());
  ASSERT_EQ(Geometry("DUMMY1"), kSecond) << "the server has no second monitor";
  const Case cases[] = {
      {"both monitors", false, nullptr, SIGTERM, kFirst, kSecond, false},
      {"PrimaryOnly", true, nullptr, SIGINT, kFirst, kSecond, true},
      {"a mode on the second", false, "\\\\.\\Display2", SIGHUP, kFirst, "640x480+800+0", false},
      {"a mode on the second, the saver killed", false, "\\\\.\\Display2", SIGKILL, kFirst,
       "640x480+800+0", false},
      {"a mode on the first, PrimaryOnly", true, "\\\\.\\Display1", SIGQUIT, "640x480+0+0", kSecond,
       false},
  };
  for (const Case& c : cases) RunCase(x, c);
}

// A desktop of one monitor: the stored mode is switched to and put back, after a kill too.
TEST(Monitors, OneMonitorRunsInItsStoredMode) {
  if (!HaveProgram("xwd")) GTEST_SKIP() << "xwd missing";
  DummyXServer x(1);
  if (x.display().empty()) GTEST_SKIP() << "no Xorg with the dummy driver and xrandr";
  const SaverDisplay environment(x.display());
  RunCase(x, Case{"one monitor", false, "\\\\.\\Display1", SIGTERM, "640x480+0+0", "", false});
  RunCase(x, Case{"one monitor, the saver killed", false, "\\\\.\\Display1", SIGKILL, "640x480+0+0",
                  "", false});
}

}  // namespace
}  // namespace velmo
