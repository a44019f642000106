// The window mode under a private X server: `velmo --window` opens a window whose picture
// changes from frame to frame, and ends cleanly when asked to. Skipped where Xvfb, xdotool
// or a screenshot tool (xwd, import) are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"

extern char** environ;

namespace velmo {
namespace {

using test::IsolatedEnv;
using test::ReadFile;
using test::TempDir;

bool HaveProgram(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A child process, ended (and waited for) at the end of the scope.
class Child {
 public:
  Child(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Sends SIGTERM and waits up to `ms` for the exit status (-1 when it did not end).
  int Terminate(int ms) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    for (int waited = 0; waited < ms; waited += 20) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// A private X server on a display number it picks itself.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    server_ =
        std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0",
                                                         "1024x768x24", "-nolisten", "tcp"},
                                &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[16] = {};
    ssize_t n = 0, got = 0;
    while (got < static_cast<ssize_t>(sizeof buf) - 1 &&
           (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
      got += n;
      if (buf[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 0) display_ = ":" + std::string(buf, buf[got - 1] == '\n' ? got - 1 : got);
  }
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(WindowMode, ShowsChangingFramesUntilClosed) {
  const bool haveXwd = HaveProgram("xwd");
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || (!haveXwd && !HaveProgram("import")))
    GTEST_SKIP() << "Xvfb, xdotool, or both xwd and import missing";
  IsolatedEnv env;
  TempDir dir;
  PrivateXServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The X and D-Bus client libraries keep allocations until exit; leak checking of the
  // program's own code is done by the in-process tests.
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  Child velmo({VELMO_BINARY, "--window"});
  ASSERT_GT(velmo.pid(), 0);
  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    window = Capture("xdotool search --name '^Velmo$' 2>/dev/null | head -n 1");
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(window.empty()) << "no window appeared";
  window.pop_back();
  // The window's content: an X window dump, or raw RGB bytes.
  const std::string shot = haveXwd ? "xwd -silent -display " + x.display() + " -id " + window
                                   : "import -silent -display " + x.display() + " -window " +
                                         window + " -depth 8 rgb:- 2>/dev/null";
  // Under load the window may still be mapping when it is first found: retry the dump until
  // it holds a whole picture, then wait for a different one.
  const size_t whole = 800u * 600u * 3u;
  std::string first;
  for (int i = 0; i < 50 && first.size() < whole; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    first = Capture(shot);
  }
  std::string second;
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    second = Capture(shot);
    if (second.size() == first.size() && second != first) break;
  }
  ASSERT_GE(first.size(), whole);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second) << "the window shows the same picture";
  EXPECT_EQ(velmo.Terminate(10000), 0);
  unsetenv("DISPLAY");
  unsetenv("LSAN_OPTIONS");
}

}  // namespace
}  // namespace velmo
