// Audio files through libsndfile (WAVE, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and the rest it
// knows), read as a stream of stereo float frames, and raw PCM as standard input gives it.
// Reads untrusted data: samples come out finite and within -1..1 whatever the file holds.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

// Reads frames from the start of an audio file onward. The first channel is left, the
// second right; a mono file gives the same samples to both. A default-made reader owns
// nothing. A memory reader hands libsndfile its own address, so readers are not copied or
// moved.
class VELMO_EXPORT AudioFileReader {
 public:
  AudioFileReader() = default;
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // False with a reason that names the file.
  bool Open(const std::string& path, std::string* error);
  // The same for a file held in memory; `data` must outlive the reader.
  bool OpenMemory(const uint8_t* data, size_t size, std::string* error);

  uint32_t sampleRate() const { return rate_; }
  int channels() const { return channels_; }
  // Frames the file says it holds (may be 0 or too large for a damaged file).
  int64_t frames() const { return frames_; }
  // Reads up to `count` frames into left[] and right[]; returns how many (0 at the end).
  size_t Read(float* left, float* right, size_t count);

 private:
  struct Memory {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t at = 0;
  };
  bool Finish(void* handle, const std::string& what, std::string* error);
  void Close();

  void* file_ = nullptr;  // SNDFILE*
  Memory memory_;
  uint32_t rate_ = 0;
  int channels_ = 0;
  int64_t frames_ = 0;
  std::vector<float> interleaved_;
};

// Raw PCM as `sonivar -` reads it: signed 16-bit little-endian, `channels` (1 or 2)
// interleaved. Appends the whole frames of bytes[0..size) to left and right and returns the
// number of bytes used (a trailing part frame is left for the next call).
VELMO_EXPORT size_t DecodeRawPcm(const uint8_t* bytes, size_t size, int channels,
                                 std::vector<float>* left, std::vector<float>* right);

}  // namespace velmo
