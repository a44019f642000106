// Velmo as an xscreensaver hack: the real xscreensaver daemon under a private X server, with
// a private HOME whose ~/.xscreensaver lists only Velmo, is activated and shows Velmo's
// frames in its saver window; deactivated, it ends the hack. xscreensaver launches no hacks
// for root, so a root test runs it (and the program, copied where that user can reach it) as
// "nobody". Skipped where xscreensaver, Xvfb or xwd are missing.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_env.h"
#include "support/x_session.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::CaptureOutput;
using test::Child;
using test::HaveProgram;
using test::IsolatedEnv;
using test::PrivateXServer;
using test::WaitFor;

constexpr int kLimitMs = 60000;  // xscreensaver can take 15 s or more to start a hack

void OpenToEveryone(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::all, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::all, ec);
}

// A process that exists and is not a zombie.
bool Alive(const std::string& pid) {
  const std::string stat = test::ReadFile(fs::path("/proc") / pid / "stat");
  if (stat.empty()) return false;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(XScreenSaver, RunsVelmoAsItsHackAndEndsIt) {
  if (!HaveProgram("xscreensaver") || !HaveProgram("xscreensaver-command") ||
      !HaveProgram("Xvfb") || !HaveProgram("xwd"))
    GTEST_SKIP() << "xscreensaver, Xvfb or xwd missing";
  const bool root = geteuid() == 0;
  if (root && (!HaveProgram("setpriv") || getpwnam("nobody") == nullptr))
    GTEST_SKIP() << "running as root without setpriv or the user nobody";
  IsolatedEnv env;
  PrivateXServer x("640x480x24");
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";

  // The program and its library where the daemon's user can run them.
  const fs::path bin = env.root() / "bin";
  fs::create_directories(bin);
  const fs::path program = fs::path(VELMO_BINARY);
  fs::copy_file(program, bin / "velmo");
  for (const fs::directory_entry& e : fs::directory_iterator(program.parent_path()))
    if (e.path().filename().string().rfind("libvelmo.so", 0) == 0)
      fs::copy(e.path(), bin / e.path().filename(), fs::copy_options::copy_symlinks);
  const fs::path home = env.root() / "home";
  fs::create_directories(home);
  const fs::path pidFile = env.root() / "hack.pid";
  const fs::path hack = bin / "velmo-hack";
  {
    std::ofstream script(hack);
    script << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec '"
           << (bin / "velmo").string() << "' \"$@\"\n";
  }
  {
    std::ofstream rc(home / ".xscreensaver");
    rc << "mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
          "timeout: 0:30:00\nprograms: "
       << hack.string() << " --root \\n\n";
  }
  OpenToEveryone(env.root());

  const std::vector<std::string> asUser =
      root ? std::vector<std::string>{"setpriv", "--reuid=nobody", "--regid=nogroup",
                                      "--clear-groups"}
           : std::vector<std::string>{};
  const std::vector<std::string> vars{"HOME=" + home.string(), "DISPLAY=" + x.display(),
                                      "SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=detect_leaks=0"};
  std::vector<std::string> daemon = asUser;
  daemon.insert(daemon.end(), {"xscreensaver", "--no-splash"});
  Child xscreensaver(daemon, vars);
  ASSERT_GT(xscreensaver.pid(), 0);
  std::string prefix = "env";
  for (const std::string& v : vars) prefix += " '" + v + "'";
  for (const std::string& a : asUser) prefix += " " + a;
  const auto command = [&](const char* what) {
    return std::system((prefix + " xscreensaver-command " + what + " >/dev/null 2>&1").c_str()) ==
           0;
  };
  ASSERT_TRUE(WaitFor(kLimitMs, [&] { return command("-version"); })) << "no xscreensaver";
  ASSERT_TRUE(command("-activate"));

  std::string pid;
  ASSERT_TRUE(WaitFor(kLimitMs, [&] {
    pid = test::ReadFile(pidFile);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return !pid.empty();
  })) << "xscreensaver did not start the hack";
  EXPECT_TRUE(WaitFor(kLimitMs, [&] {
    return test::DistinctPixels(test::WindowDump(x.display(), "root"), 640, 480) > 16;
  })) << "no Velmo frames in the saver window";
  EXPECT_TRUE(Alive(pid));

  ASSERT_TRUE(command("-deactivate"));
  EXPECT_TRUE(WaitFor(kLimitMs, [&] { return !Alive(pid); })) << "the hack outlived the saver";
  xscreensaver.Terminate(5000);
}

}  // namespace
}  // namespace velmo
