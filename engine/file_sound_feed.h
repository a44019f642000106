// The private sound feed of a render from an audio file: volumes and 16 band levels of the
// audio file at the virtual clock's time, written into the context's private sound block by
// the same analysis the analyser program runs on live audio.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound_analysis.h"
#include "platform/audio_file.h"

namespace velmo {

struct Engine;

class FileSoundFeed {
 public:
  // Opens the audio file (any format libsndfile reads). False with the reason.
  bool Open(const std::string& path, std::string* error);
  // Writes the levels of the window of samples that ends at ctx.Now() (ms since the start).
  // Time only moves forward: the file is read as a stream, never held whole.
  void Feed(Engine& ctx);
  // The file's length in milliseconds as its header gives it (0 when unknown).
  uint64_t LengthMs() const;
  uint32_t sampleRate() const { return reader_.sampleRate(); }

 private:
  // Reads on until `frame` frames of the file have been taken (or it ends).
  void ReadUpTo(uint64_t frame);

  AudioFileReader reader_;
  std::unique_ptr<SoundAnalyser> analyser_;
  // The newest kAnalysisWindow frames read, oldest first, and how many frames were read.
  std::vector<float> left_, right_;
  uint64_t framesRead_ = 0;
  bool ended_ = false;
};

}  // namespace velmo
