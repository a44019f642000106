// The full-screen saver on a desktop of two monitors (Xorg's dummy driver, two RandR outputs
// side by side): both monitors show the animation, with "PrimaryOnly" the second stays
// black, and a mode stored for the second monitor is switched to while the saver runs and
// put back when it ends by a signal. Skipped where Xorg with the dummy driver, xrandr or xwd
// is missing.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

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

// Distinct colours in each monitor's rectangle of a screenshot of the whole desktop.
struct Seen {
  size_t first = 0;
  size_t second = 0;
};
Seen ColoursOnMonitors(const std::string& display, int secondWidth, int secondHeight) {
  const std::string dump = test::WindowDump(display, "root");
  return Seen{test::DistinctPixelsIn(dump, 0, 0, 800, 600),
              test::DistinctPixelsIn(dump, 800, 0, secondWidth, secondHeight)};
}

struct Case {
  const char* name;
  bool primaryOnly;
  bool storedModeOnSecond;  // 640 x 480 for "\\.\Display2"
  int endSignal;
  bool secondAnimates;
};

TEST(Monitors, SaverCoversEveryMonitorAsItsSettingsSay) {
  if (!HaveProgram("xwd")) GTEST_SKIP() << "xwd missing";
  DummyXServer x(2);
  if (x.display().empty()) GTEST_SKIP() << "no Xorg with the dummy driver and xrandr";
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  ASSERT_EQ(Geometry("DUMMY1"), "800x600+800+0") << "the server has no second monitor";
  const Case cases[] = {
      {"both monitors", false, false, SIGTERM, true},
      {"PrimaryOnly", true, false, SIGINT, false},
      {"a stored mode on the second", false, true, SIGHUP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IsolatedEnv env;
    test::WithoutPresets defaultDisplaysOnly;
    ASSERT_EQ(RunVelmo({"settings", "set", "PrimaryOnly", c.primaryOnly ? "1" : "0"}).status, 0);
    if (c.storedModeOnSecond) {
      ASSERT_EQ(RunVelmo({"video", "set", "\\\\.\\Display2", "32", "640", "480", "0"}).status, 0);
    }
    const int w = c.storedModeOnSecond ? 640 : 800;
    const int h = c.storedModeOnSecond ? 480 : 600;
    Child saver({VELMO_BINARY, "--saver"});
    Seen seen;
    EXPECT_TRUE(WaitFor(kStartMs,
                        [&] {
                          seen = ColoursOnMonitors(x.display(), w, h);
                          return seen.first > 2 && (seen.second > 2 || !c.secondAnimates);
                        }))
        << "first monitor " << seen.first << " colours, second " << seen.second;
    if (c.storedModeOnSecond) {
      EXPECT_EQ(Geometry("DUMMY1"), "640x480+800+0");
    }
    if (!c.secondAnimates) {
      // Frames keep coming on the first monitor while the second stays black.
      for (int shot = 0; shot < 3; ++shot)
        EXPECT_EQ(ColoursOnMonitors(x.display(), w, h).second, 1u) << "shot " << shot;
    }
    EXPECT_EQ(Geometry("DUMMY0"), "800x600+0+0");
    kill(saver.pid(), c.endSignal);
    EXPECT_EQ(saver.Wait(kEndMs), 0) << "the saver did not end in order";
    EXPECT_EQ(Geometry("DUMMY1"), "800x600+800+0") << "the second monitor's mode is not back";
  }
  unsetenv("DISPLAY");
  unsetenv("LSAN_OPTIONS");
}

}  // namespace
}  // namespace velmo
