// Sound levels from an audio file in step with the virtual clock. Each feed looks at the last
// 1024 samples before the current time: volumes are sums of absolute samples, bands are
// Goertzel magnitudes at the band centres. Plain double arithmetic keeps it reproducible.
#include "engine/file_sound_feed.h"

#include <cmath>
#include <cstring>

#include "engine/engine.h"

namespace velmo {

namespace {

constexpr size_t kWindow = 1024;

double Goertzel(const int16_t* x, size_t n, double frequency, double rate) {
  const double w = 2.0 * 3.14159265358979323846 * frequency / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = x[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return power > 0.0 ? std::sqrt(power) / (n / 2.0) : 0.0;
}

}  // namespace

double BandFrequency(int band) {
  return 150.0 * std::pow(18000.0 / 150.0, band / 15.0);
}

bool FileSoundFeed::Open(const std::string& path, std::string* error) {
  return ReadWavFile(path, &audio_, error);
}

void FileSoundFeed::Feed(Engine& ctx) {
  SoundBlock& b = ctx.Sound();
  const size_t frames = audio_.left.size();
  const uint64_t end = static_cast<uint64_t>(ctx.Now()) * audio_.sampleRate / 1000;
  // The window [end - 1024, end) of the file; past its end the file is silent.
  const uint64_t start = end > kWindow ? end - kWindow : 0;
  const size_t first = static_cast<size_t>(std::min<uint64_t>(start, frames));
  const size_t last = static_cast<size_t>(std::min<uint64_t>(end, frames));
  const size_t n = last - first;
  double left = 0.0, right = 0.0;
  for (size_t i = first; i < last; ++i) {
    left += std::abs(static_cast<int>(audio_.left[i]));
    right += std::abs(static_cast<int>(audio_.right[i]));
  }
  b.leftVolume = static_cast<float>(left);
  b.rightVolume = static_cast<float>(right);
  b.sampleCount = static_cast<uint32_t>(n > 0 ? n : 1);
  b.volumeScale = static_cast<float>(kWindow * 16384.0);
  b.bandScale = 8192.0f;
  for (int band = 0; band < kBandCount; ++band) {
    const double f = BandFrequency(band);
    const bool audible = n > 0 && f < audio_.sampleRate / 2.0;
    b.bandsA[band] =
        audible ? static_cast<float>(Goertzel(&audio_.left[first], n, f, audio_.sampleRate)) : 0.0f;
    b.bandsB[band] =
        audible ? static_cast<float>(Goertzel(&audio_.right[first], n, f, audio_.sampleRate))
                : 0.0f;
  }
  b.soundActive = 1;
  b.syncEnabled = 1;
  b.autoGain = 1;
}

}  // namespace velmo
