// Temporary folders, environment isolation and running the program under test.
#include "support/test_env.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <semaphore.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/time_limit.h"

namespace velmo::test {

namespace fs = std::filesystem;

namespace {
// Gives tests temporary folders, a redirected process environment, and a way to run the program
// and collect its output. IsolatedEnv points the environment into its own TempDir, PresetsSwitch
// overrides one of the same variables, and the child started by RunVelmo inherits whatever is set
// at that moment. Nested scopes have to end in reverse order, because each one restores the values
// it found.
std::atomic<int> gCounter{0};

// How long one run of the program may take before it is killed and the test fails.
constexpr std::chrono::seconds kVelmoRunLimit{300};

// The process id separates test programs running side by side and the counter separates tags
// within one: process 4321 gives 4321-0, then 4321-1.
std::string UniqueTag() {
  return std::to_string(getpid()) + "-" + std::to_string(gCounter.fetch_add(1));
}
}  // namespace

TempDir::TempDir() {
  std::string pattern =
      (fs::temp_directory_path() / ("velmo-test-" + UniqueTag() + "-XXXXXX")).string();
  // mkdtemp fills in the XXXXXX in place, so pattern holds the real path only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

IsolatedEnv::IsolatedEnv() : blockName_("/velmo-test-" + UniqueTag()) {
  fs::create_directories(configHome());
  fs::create_directories(dataHome());
  const std::pair<const char*, std::string> vars[] = {
      {"XDG_CONFIG_HOME", configHome().string()},
      {"XDG_DATA_HOME", dataHome().string()},
      {"VELMO_SOUNDBLOCK_NAME", blockName_},
      {"HOME", dir_.path().string()},
      {"VELMO_NO_PRESETS", "1"},
  };
  for (const auto& [name, value] : vars) {
    // A variable that did not exist is noted in unset_, because restoring it as an empty string
    // would not be the same as removing it.
    const char* old = std::getenv(name);
    if (old != nullptr)
      saved_[name] = old;
    else
      unset_.push_back(name);
    setenv(name, value.c_str(), 1);
  }
}

IsolatedEnv::~IsolatedEnv() {
  shm_unlink(blockName_.c_str());
  sem_unlink((blockName_ + "-event").c_str());
  // dir_ is destroyed after this body, so the variables no longer point at the folder when it
  // goes.
  for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  for (const auto& name : unset_) unsetenv(name.c_str());
}

PresetsSwitch::PresetsSwitch(bool install) {
  const char* old = std::getenv("VELMO_NO_PRESETS");
  wasSet_ = old != nullptr;
  if (wasSet_) saved_ = old;
  if (install)
    unsetenv("VELMO_NO_PRESETS");
  else
    setenv("VELMO_NO_PRESETS", "1", 1);
}

PresetsSwitch::~PresetsSwitch() {
  // wasSet_ tells a variable that was set but empty from one that was missing; saved_ is empty in
  // both cases.
  if (wasSet_)
    setenv("VELMO_NO_PRESETS", saved_.c_str(), 1);
  else
    unsetenv("VELMO_NO_PRESETS");
}

RunResult RunVelmo(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                   const std::string& input) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The copies on 0, 1 and 2 are enough. A write end of inPipe left open here would keep the
    // child from seeing the end of its own input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    // putenv keeps the pointer it gets, so each entry needs a copy of its own.
    for (const std::string& e : extraEnv) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VELMO_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VELMO_BINARY, argv.data());
    // _exit leaves out the exit handlers and stream buffers inherited from the test process.
    _exit(127);
  }
  // The parent drops the child's ends, or the reads below would not reach end of file once the
  // child has exited.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (!input.empty()) {
    ssize_t ignored = write(inPipe[1], input.data(), input.size());
    (void)ignored;
  }
  close(inPipe[1]);

  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  const auto deadline = std::chrono::steady_clock::now() + kVelmoRunLimit;
  bool late = false;
  while (open > 0) {
    // The time left is worked out afresh from a fixed deadline, so output or an interrupted poll
    // does not extend the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[k].fd);
        // poll ignores negative descriptors, so a finished pipe drops out while the other is still
        // read.
        fds[k].fd = -1;
        --open;
      } else {
        (k == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  if (late) {
    kill(pid, SIGKILL);
    ADD_FAILURE() << "velmo " << (args.empty() ? "" : args[0]) << " did not end within "
                  << kVelmoRunLimit.count() << " s";
  }
  const int status = WaitForChild(pid);
  // After the SIGKILL above the child's status would be 128 + 9 = 137; a late run reports -1
  // instead.
  result.status = late ? -1 : status;
  return result;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace velmo::test
