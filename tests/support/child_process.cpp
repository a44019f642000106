// fork and exec for background programs; the WAVE writer for generated test audio.
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmo::test {

// Runs a program tracked through one shared value, pid_, and builds test audio in memory. Start
// stores the child's pid, Wait sets it back to -1 once the child is reaped, and Signal and the
// destructor act only while it is positive. A second Start needs a reaped child first, because it
// overwrites pid_.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait(5000);
  }
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv,
                         const std::filesystem::path& logFile,
                         const std::filesystem::path& stdinFile) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string in = stdinFile.empty() ? "/dev/null" : stdinFile.string();
  const std::string log = logFile.string();
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i >= 0) dup2(i, 0);
    if (o >= 0) {
      dup2(o, 1);
      // Both descriptors share one file offset, so output and errors append to each other instead
      // of overwriting.
      dup2(o, 2);
    }
    // putenv keeps the pointer it gets, hence strdup; the change stays in the child.
    for (const std::string& e : extraEnv) putenv(strdup(e.c_str()));
    execv(args[0], args.data());
    _exit(127);
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

bool ChildProcess::Wait(int timeoutMs, int* status) {
  if (pid_ <= 0) return true;
  int st = 0;
  const bool ended = WaitUntil(timeoutMs, [&] { return waitpid(pid_, &st, WNOHANG) == pid_; });
  if (!ended) return false;
  pid_ = -1;
  // Exit code 3 stays 3; an end by SIGKILL (9) gives 137.
  if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return true;
}

std::string WavBytes(uint32_t rate, int channels, const std::vector<float>& interleaved) {
  auto u16 = [](uint32_t v) {
    return std::string{static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255)};
  };
  auto u32 = [&](uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  std::string samples;
  for (float f : interleaved) {
    // Scaling by 32767 maps -1 to -32767 and 1 to 32767, so both fit 16 bits; 0.5 gives 16383.5,
    // rounded to 16384.
    const long v = std::lround(std::fmax(-1.0, std::fmin(1.0, f)) * 32767.0);
    samples += u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  const uint32_t align = static_cast<uint32_t>(channels) * 2;
  const std::string fmt = u16(1) + u16(static_cast<uint32_t>(channels)) + u32(rate) +
                          u32(rate * align) + u16(align) + u16(16);
  const std::string body =
      "WAVEfmt " + u32(16) + fmt + "data" + u32(static_cast<uint32_t>(samples.size())) + samples;
  // The RIFF size leaves out its own 8 bytes: three mono samples make a body of 42 and a string of
  // 50.
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

std::vector<float> StereoTone(uint32_t rate, double seconds, double hz, double left, double right) {
  const size_t n = static_cast<size_t>(seconds * rate);
  std::vector<float> out(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const double s = std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
    out[2 * i] = static_cast<float>(left * s);
    out[2 * i + 1] = static_cast<float>(right * s);
  }
  return out;
}

}  // namespace velmo::test
