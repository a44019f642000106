// A program run in the background for a test: started with extra environment, its standard
// error kept in a file, killed (SIGKILL) and reaped at the end of the scope if still running.
// Every wait has a time limit.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmo::test {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path) with the environment plus `extraEnv` (NAME=VALUE). Standard
  // input reads `stdinFile` (empty: /dev/null); standard output and error go to `logFile`.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const std::filesystem::path& logFile, const std::filesystem::path& stdinFile = {});
  void Signal(int signal);
  // Waits up to timeoutMs for the end; true with the exit status (128 + signal) when it ended.
  bool Wait(int timeoutMs, int* status = nullptr);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Polls `check` every 20 ms for up to timeoutMs; true as soon as it holds.
template <typename Check>
bool WaitUntil(int timeoutMs, Check check);

// 16-bit PCM WAVE bytes of interleaved samples in -1..1.
std::string WavBytes(uint32_t rate, int channels, const std::vector<float>& interleaved);
// Interleaved stereo of `seconds`: a sine of `hz` at amplitude `left` and `right`.
std::vector<float> StereoTone(uint32_t rate, double seconds, double hz, double left, double right);

}  // namespace velmo::test

#include <chrono>
#include <thread>

template <typename Check>
bool velmo::test::WaitUntil(int timeoutMs, Check check) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
