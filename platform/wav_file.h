// A small reader of RIFF WAVE files: PCM of 8, 16, 24 or 32 bits and 32-bit float, one or
// more channels. Reads untrusted files: every size is checked against the bytes present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

struct WavAudio {
  uint32_t sampleRate = 0;  // frames per second
  // Left and right samples per frame, scaled to -32768..32767 (a mono file fills both).
  std::vector<int16_t> left;
  std::vector<int16_t> right;
};

// Largest number of frames read (about 2 hours at 48 kHz); the rest of a longer file is
// ignored.
constexpr size_t kMaxWavFrames = size_t{48000} * 60 * 120;

// Parses a whole file held in memory. False with the reason when it is not a WAVE file this
// reader understands.
bool ParseWav(const uint8_t* data, size_t size, WavAudio* audio, std::string* error);
// Reads and parses a file; the reason names the file.
bool ReadWavFile(const std::string& path, WavAudio* audio, std::string* error);

}  // namespace velmo
