// The sound analysis shared by the analyser program and the render's file feed: left and
// right volume and the 16 band levels of a window of stereo samples, written into the sound
// block with the scales a reader divides by.
//
// Samples are floats in -1..1. A window holds kAnalysisWindow frames ending at the newest
// sample; shorter input is zero-padded in front. Volumes are sums of absolute samples in
// 16-bit units (full scale 32768) with sampleCount the number of real samples and volumeScale
// sampleCount x 32768, so a full-scale square wave reads 1 without "AutoGain". Bands are the
// largest Hann-windowed FFT magnitude within each band's range (from the geometric middle to
// the band below to the one to the band above), scaled so a full-scale sine reads 32768;
// bandScale is 32768. The transform is planned without processor-specific code paths, so
// the same samples give the same bits on every machine.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/sound_block.h"

namespace velmo {

constexpr size_t kAnalysisWindow = 1024;
constexpr float kAnalysisFullScale = 32768.0f;

// The named frequencies of the 16 bands ("150Hz" .. "18KHz"), in Hz.
double BandFrequency(int band);

struct SoundLevels {
  float leftVolume = 0.0f;  // sum of |sample| x 32768 over the window
  float rightVolume = 0.0f;
  uint32_t sampleCount = 1;       // real samples in the window, at least 1
  float bandsA[kBandCount] = {};  // left channel, 0..32768 for a full-scale sine
  float bandsB[kBandCount] = {};  // right channel
};

class VELMO_EXPORT SoundAnalyser {
 public:
  explicit SoundAnalyser(uint32_t sampleRate);
  ~SoundAnalyser();
  SoundAnalyser(const SoundAnalyser&) = delete;
  SoundAnalyser& operator=(const SoundAnalyser&) = delete;

  uint32_t sampleRate() const { return rate_; }
  // Analyses the last min(n, kAnalysisWindow) frames of left[0..n) and right[0..n).
  void Analyse(const float* left, const float* right, size_t n, SoundLevels* out);

 private:
  void Spectrum(const float* samples, size_t n, float* bands);

  struct Plan;
  uint32_t rate_;
  std::unique_ptr<Plan> plan_;
  // Per band: the first and one-past-last FFT bin of its range (empty above Nyquist).
  int firstBin_[kBandCount] = {};
  int endBin_[kBandCount] = {};
  float window_[kAnalysisWindow] = {};
};

// Smooths levels over `step` analyses (1: none): each value moves 1/step of the way from
// `previous` toward `next`. The analyser's "analyserStep" (1..20, F11/F12 in the saver).
VELMO_EXPORT void SmoothLevels(const SoundLevels& previous, uint32_t step, SoundLevels* next);

// Writes the levels and the scales into the block and marks it active.
VELMO_EXPORT void WriteLevels(SoundBlock& block, const SoundLevels& levels);
// Zero volumes and bands, soundActive cleared.
VELMO_EXPORT void ClearLevels(SoundBlock& block);

}  // namespace velmo
