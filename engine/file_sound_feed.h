// The private sound feed of a render from an audio file: volumes and 16 band levels of the
// audio file at the virtual clock's time, written into the context's private sound block as
// an analyser would write them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wav_file.h"

namespace velmo {

struct Engine;

class FileSoundFeed {
 public:
  // Reads the audio file (WAVE). False with the reason.
  bool Open(const std::string& path, std::string* error);
  // Writes the levels of the window of samples that ends at ctx.Now() (ms since the start).
  void Feed(Engine& ctx);

 private:
  WavAudio audio_;
};

// Centre frequencies of the 16 bands, 150 Hz to 18 kHz on a logarithmic scale.
double BandFrequency(int band);

}  // namespace velmo
