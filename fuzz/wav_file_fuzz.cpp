// Fuzzes the WAVE reader with whole files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmo::WavAudio audio;
  std::string error;
  velmo::ParseWav(data, size, &audio, &error);
  return 0;
}
