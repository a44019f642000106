// velmo-uninstall with a display and no terminal asks with message boxes: under a private X
// server, the question comes up with the uninstaller's texts, Return answers Yes, the
// closing message follows and everything setup made is gone. Skipped where Xvfb, xdotool or
// xwd are missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"
#include "support/x_session.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::CaptureOutput;
using test::Child;
using test::HaveProgram;
using test::WaitFor;

// The id of the window titled exactly `title` on the display; empty while there is none.
std::string WindowTitled(const std::string& display, const std::string& title) {
  std::string out =
      CaptureOutput("DISPLAY=" + display + " xdotool search --name '^" + title + "$' 2>/dev/null");
  return out.substr(0, out.find('\n'));
}

void PressReturn(const std::string& display, const std::string& window) {
  CaptureOutput("DISPLAY=" + display + " xdotool windowfocus --sync " + window + " key Return");
}

TEST(UninstallDialog, AsksWithMessageBoxesAndRemoves) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("xwd"))
    GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  test::IsolatedEnv env;
  const fs::path setup = fs::path(VELMO_BINARY).parent_path() / "velmo-setup";
  Child install({setup.string(), "--unattended", "--no-presets"}, {"VELMO_XSCREENSAVER="});
  ASSERT_EQ(install.Wait(120000), 0);
  const fs::path bin = env.root() / ".local" / "bin";
  ASSERT_TRUE(fs::exists(bin / "velmo-uninstall"));

  test::PrivateXServer x("800x600x24");
  ASSERT_FALSE(x.display().empty());
  // Standard input is not a terminal, as when the menu entry starts it. (Qt keeps caches for
  // the life of the process, which a leak check would report.)
  Child uninstall({"/bin/sh", "-c", "exec \"$0\" </dev/null", (bin / "velmo-uninstall").string()},
                  {"DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0"});
  std::string question;
  ASSERT_TRUE(WaitFor(20000, [&] {
    return !(question = WindowTitled(x.display(), "UnInstall")).empty();
  })) << "no question";
  const std::string dump = test::WindowDump(x.display(), question);
  EXPECT_FALSE(dump.empty());
  fs::create_directories(VELMO_ARTEFACT_DIR);
  test::WriteFile(fs::path(VELMO_ARTEFACT_DIR) / "uninstall-question.xwd", dump);
  EXPECT_TRUE(fs::exists(bin / "velmo")) << "removed before the answer";
  PressReturn(x.display(), question);

  std::string done;
  ASSERT_TRUE(WaitFor(20000, [&] {
    return !(done = WindowTitled(x.display(), "UnInstall Complete")).empty();
  })) << "no closing message";
  PressReturn(x.display(), done);
  EXPECT_EQ(uninstall.Wait(20000), 0);
  EXPECT_FALSE(fs::exists(env.root() / ".local"));
  EXPECT_FALSE(fs::exists(env.dataHome() / "velmo"));
}

}  // namespace
}  // namespace velmo
