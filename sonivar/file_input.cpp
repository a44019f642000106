// Audio files and raw PCM on standard input, paced so that they never run ahead of real time
// (a slower producer, such as a live recorder on the pipe, paces itself).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio_file.h"
#include "sonivar/audio_input.h"

namespace velmo::sonivar {

namespace {

// Sleeps while `frames` delivered frames lie ahead of the real time since the first read.
class Pacer {
 public:
  // `frames` is what was delivered before this call, so the first call, with 0, sets the start and
  // does not sleep. At 48000 Hz, 960 frames are due 960 * 1000000 / 48000 = 20000 us after the
  // start. Due times count from the start and not from the last call, so a late caller gets no
  // sleep until it has caught up.
  void Wait(uint64_t frames, uint32_t rate) {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      start_ = now;
      started_ = true;
    }
    const auto due = start_ + std::chrono::microseconds(frames * 1000000 / rate);
    if (due > now) std::this_thread::sleep_until(due);
  }

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
};

class FileInput final : public AudioInput {
 public:
  bool Open(const std::string& path, std::string* error) { return reader_.Open(path, error); }
  uint32_t sampleRate() const override { return reader_.sampleRate(); }
  long Read(float* left, float* right, size_t count, std::string*) override {
    pacer_.Wait(delivered_, reader_.sampleRate());
    const size_t got = reader_.Read(left, right, count);
    delivered_ += got;
    return static_cast<long>(got);
  }

 private:
  AudioFileReader reader_;
  Pacer pacer_;
  uint64_t delivered_ = 0;
};

// Bytes pass from standard input through pending_ into l_ and r_, and leave in blocks of `count`.
// A full chunk of 8192 bytes holds 2048 stereo frames: reads of 960 leave 1088, then 128, and the
// third has to fetch more.
class RawInput final : public AudioInput {
 public:
  RawInput(uint32_t rate, int channels) : rate_(rate), channels_(channels == 1 ? 1 : 2) {}
  uint32_t sampleRate() const override { return rate_; }
  long Read(float* left, float* right, size_t count, std::string* error) override {
    pacer_.Wait(delivered_, rate_);
    while (l_.size() < count && !ended_) {
      uint8_t chunk[8192];
      const ssize_t n = read(0, chunk, sizeof chunk);
      // Frames decoded so far stay in l_ and r_, so the next Read goes on without a gap.
      if (n < 0 && errno == EINTR) return kInterrupted;  // let the loop look at its flags
      if (n < 0) {
        *error = std::string("cannot read standard input: ") + std::strerror(errno);
        return -1;
      }
      if (n == 0) {
        // Stops further reads of the descriptor. The frames left over go out as a short block, and
        // after that Read returns 0, which ends the feed.
        ended_ = true;
        break;
      }
      pending_.insert(pending_.end(), chunk, chunk + n);
      const size_t used = DecodeRawPcm(pending_.data(), pending_.size(), channels_, &l_, &r_);
      // Only the bytes the decoder used are dropped; a frame cut in two by the end of a chunk
      // waits here for its other half.
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used));
    }
    // Only l_ is measured, so r_ must hold at least as many samples.
    const size_t got = std::min(count, l_.size());
    std::copy(l_.begin(), l_.begin() + static_cast<long>(got), left);
    std::copy(r_.begin(), r_.begin() + static_cast<long>(got), right);
    l_.erase(l_.begin(), l_.begin() + static_cast<long>(got));
    r_.erase(r_.begin(), r_.begin() + static_cast<long>(got));
    delivered_ += got;
    return static_cast<long>(got);
  }

 private:
  uint32_t rate_;
  int channels_;
  bool ended_ = false;
  std::vector<uint8_t> pending_;
  std::vector<float> l_, r_;
  Pacer pacer_;
  uint64_t delivered_ = 0;
};

}  // namespace

std::unique_ptr<AudioInput> OpenFileInput(const std::string& path, std::string* error) {
  auto input = std::make_unique<FileInput>();
  if (!input->Open(path, error)) return nullptr;
  return input;
}

std::unique_ptr<AudioInput> OpenRawInput(uint32_t rate, int channels) {
  return std::make_unique<RawInput>(rate, channels);
}

}  // namespace velmo::sonivar
