// An interrupted render, end to end: a long render runs as a child process, gets SIGINT or
// SIGTERM while it writes, and must leave no partial file, keep the target's old content and
// end by that signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"

namespace velmo::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::seconds(60);

// A child running velmo with the given arguments, its output thrown away; killed at the end
// of the scope if it still runs.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv{const_cast<char*>(VELMO_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VELMO_BINARY, argv.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  bool Running() {
    if (ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) Ended(status);
    return !ended_;
  }
  // The exit status (128 + signal for a signal), or -1 when it did not end within the limit.
  int Wait() {
    const auto deadline = Clock::now() + kLimit;
    while (Running() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ended_ ? status_ : -1;
  }

 private:
  void Ended(int status) {
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

size_t LineCount(const fs::path& path) {
  const std::string text = ReadFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every name under `folder` (recursively) that holds ".part".
std::vector<std::string> PartFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find(".part") != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

struct OutputKind {
  const char* out;  // the --out name
  bool folder;
};

const OutputKind kKinds[] = {
    {"video.y4m", false}, {"anim.gif", false}, {"last.png", false}, {"frames", true}};

class RenderInterruptTest : public ::testing::TestWithParam<int> {
 protected:
  IsolatedEnv env;
  WithoutPresets defaultDisplaysOnly;
};

TEST_P(RenderInterruptTest, RemovesPartialOutputsKeepsTargetsAndEndsBySignal) {
  const int signal = GetParam();
  ASSERT_EQ(RunVelmo({"display", "list"}).status, 0);
  for (const OutputKind& kind : kKinds) {
    SCOPED_TRACE(kind.out);
    const fs::path place = env.root() / "renders";
    fs::create_directories(place);
    const fs::path target = place / kind.out;
    const fs::path old = kind.folder ? target / "frame-000001.png" : target;
    WriteFile(old, "the old content");
    const fs::path trace = place / "trace.jsonl";
    fs::remove(trace);

    Child child({"render", "[D] Line", "--frames", "10000000", "--size", "160x120", "--out",
                 target.string(), "--trace", trace.string()});
    ASSERT_GT(child.pid(), 0);
    // Wait until frames are being written (the trace has its header and some frames), and
    // for the file outputs until their partial file is there.
    const auto deadline = Clock::now() + kLimit;
    const bool streams = !kind.folder && std::string(kind.out).find(".png") == std::string::npos;
    const fs::path partial =
        kind.folder ? target / ".frames.part" : fs::path(target.string() + ".part");
    while (child.Running() && Clock::now() < deadline &&
           (LineCount(trace) < 5 || ((streams || kind.folder) && !fs::exists(partial))))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(child.Running()) << "the render ended before it was interrupted";
    ASSERT_LT(Clock::now(), deadline) << "the render never got going";
    ASSERT_EQ(kill(child.pid(), signal), 0);

    EXPECT_EQ(child.Wait(), 128 + signal);
    EXPECT_EQ(PartFiles(place), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(old), "the old content");
    if (kind.folder) {
      EXPECT_FALSE(fs::exists(target / "frame-000002.png"));
    }
    fs::remove_all(place);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderInterruptTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

// A folder the render makes itself is gone again after an interruption.
TEST(RenderInterrupt, AFolderMadeByTheRenderIsRemovedAgain) {
  IsolatedEnv env;
  WithoutPresets defaultDisplaysOnly;
  ASSERT_EQ(RunVelmo({"display", "list"}).status, 0);
  const fs::path target = env.root() / "new frames";
  Child child({"render", "[D] Line", "--frames", "10000000", "--size", "160x120", "--out",
               target.string()});
  const auto deadline = Clock::now() + kLimit;
  while (child.Running() && Clock::now() < deadline &&
         !fs::exists(target / ".frames.part" / "frame-000003.png"))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(child.Running());
  ASSERT_EQ(kill(child.pid(), SIGINT), 0);
  EXPECT_EQ(child.Wait(), 128 + SIGINT);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace velmo::test
