// Where sonivar's samples come from: the sound server (a source, by default the monitor of
// the default output), an audio file, or raw PCM on standard input. Every input delivers
// stereo float frames in -1..1, blocking until they are there; file and pipe inputs are
// paced to real time, so the block moves as if the sound were playing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmo::sonivar {

// Read's result when a signal interrupted the wait before any frame came.
constexpr long kInterrupted = -2;

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  virtual uint32_t sampleRate() const = 0;
  // Reads exactly `count` frames, or fewer at the end of the input. Returns the number read,
  // 0 at the end, -1 when the input failed (the reason in *error), kInterrupted when a
  // signal came first.
  virtual long Read(float* left, float* right, size_t count, std::string* error) = 0;
};

// The sound server's source `device` ("" or "@DEFAULT_MONITOR@": the default output's
// monitor). Null with the reason when no server is reachable or the source is unknown.
std::unique_ptr<AudioInput> OpenServerInput(const std::string& device, std::string* error);
// An audio file (any format libsndfile reads).
std::unique_ptr<AudioInput> OpenFileInput(const std::string& path, std::string* error);
// Raw signed 16-bit little-endian PCM on standard input, `channels` 1 or 2, at `rate` Hz.
std::unique_ptr<AudioInput> OpenRawInput(uint32_t rate, int channels);

}  // namespace velmo::sonivar
