// Fuzzes the audio input of sonivar and render --sound: whole files through libsndfile's
// memory reader (every format it recognises) into the analysis, and the same bytes as the
// raw PCM that sonivar reads on standard input. The samples that come out must be finite
// and within -1..1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sound_analysis.h"
#include "platform/audio_file.h"

namespace {

void Check(const float* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!(s[i] >= -1.0f && s[i] <= 1.0f)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmo::AudioFileReader reader;
  std::string error;
  if (reader.OpenMemory(data, size, &error)) {
    velmo::SoundAnalyser analyser(reader.sampleRate());
    float l[velmo::kAnalysisWindow], r[velmo::kAnalysisWindow];
    // A bounded number of windows: a tiny file may claim hours of samples.
    for (int window = 0; window < 64; ++window) {
      const size_t got = reader.Read(l, r, velmo::kAnalysisWindow);
      if (got == 0) break;
      Check(l, got);
      Check(r, got);
      velmo::SoundLevels levels;
      analyser.Analyse(l, r, got, &levels);
      if (!std::isfinite(levels.leftVolume) || !std::isfinite(levels.bandsA[0])) std::abort();
    }
  }
  for (int channels : {1, 2}) {
    std::vector<float> left, right;
    const size_t used = velmo::DecodeRawPcm(data, size, channels, &left, &right);
    if (used > size || left.size() != right.size()) std::abort();
    Check(left.data(), left.size());
  }
  return 0;
}
