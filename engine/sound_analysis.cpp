// FFTW behind the sound analysis. One real-to-complex plan per analyser; the planner is not
// thread-safe, so plans are made and destroyed under one lock. Plans use FFTW_ESTIMATE (no
// timing runs) and FFTW_NO_SIMD (the same arithmetic on every processor), which keeps the
// render's bytes independent of the machine.
#include "engine/sound_analysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace velmo {

namespace {

constexpr double kBandHz[kBandCount] = {150,  400,  600,  800,  1000, 1500,  2000,  2500,
                                        3250, 4000, 5000, 6250, 8000, 10000, 12500, 18000};

std::mutex& PlannerLock() {
  static std::mutex lock;  // FFTW's planner is process-wide; so is its lock
  return lock;
}

}  // namespace

struct SoundAnalyser::Plan {
  double* in = nullptr;
  fftw_complex* out = nullptr;
  fftw_plan plan = nullptr;

  Plan() {
    std::lock_guard<std::mutex> hold(PlannerLock());
    in = fftw_alloc_real(kAnalysisWindow);
    out = fftw_alloc_complex(kAnalysisWindow / 2 + 1);
    plan = fftw_plan_dft_r2c_1d(static_cast<int>(kAnalysisWindow), in, out,
                                FFTW_ESTIMATE | FFTW_NO_SIMD);
  }
  ~Plan() {
    std::lock_guard<std::mutex> hold(PlannerLock());
    if (plan != nullptr) fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
  }
};

double BandFrequency(int band) {
  return kBandHz[std::clamp(band, 0, kBandCount - 1)];
}

SoundAnalyser::SoundAnalyser(uint32_t sampleRate)
    : rate_(sampleRate == 0 ? 1 : sampleRate), plan_(std::make_unique<Plan>()) {
  const double pi = 3.14159265358979323846;
  for (size_t i = 0; i < kAnalysisWindow; ++i)
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * i / kAnalysisWindow));
  const double binHz = static_cast<double>(rate_) / kAnalysisWindow;
  const int lastBin = static_cast<int>(kAnalysisWindow / 2);
  const double nyquist = rate_ / 2.0;
  for (int b = 0; b < kBandCount; ++b) {
    const double f = kBandHz[b];
    const double below = b > 0 ? kBandHz[b - 1] : f * f / kBandHz[1];
    const double above = b + 1 < kBandCount ? kBandHz[b + 1] : f * f / kBandHz[b - 1];
    const double lo = std::sqrt(below * f);
    const double hi = std::min(std::sqrt(f * above), nyquist);
    if (f >= nyquist) continue;  // the band lies above what the rate can hold: always 0
    int first = static_cast<int>(std::ceil(lo / binHz));
    int end = static_cast<int>(std::ceil(hi / binHz));
    if (end <= first) {  // a range narrower than one bin: the bin nearest the frequency
      first = static_cast<int>(std::lround(f / binHz));
      end = first + 1;
    }
    firstBin_[b] = std::clamp(first, 1, lastBin);
    endBin_[b] = std::clamp(end, firstBin_[b], lastBin + 1);
  }
}

SoundAnalyser::~SoundAnalyser() = default;

void SoundAnalyser::Spectrum(const float* samples, size_t n, float* bands) {
  // The newest n samples at the end of the window, zeros before them.
  const size_t pad = kAnalysisWindow - n;
  double* in = plan_->in;
  for (size_t i = 0; i < pad; ++i) in[i] = 0.0;
  for (size_t i = 0; i < n; ++i) in[pad + i] = static_cast<double>(samples[i]) * window_[pad + i];
  fftw_execute(plan_->plan);
  // A sine of amplitude A at a bin centre gives |X| = A x N / 4 through the Hann window.
  const double scale = 4.0 / kAnalysisWindow * kAnalysisFullScale;
  const fftw_complex* out = plan_->out;
  for (int b = 0; b < kBandCount; ++b) {
    double peak = 0.0;
    for (int k = firstBin_[b]; k < endBin_[b]; ++k)
      peak = std::max(peak, out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    bands[b] = static_cast<float>(std::sqrt(peak) * scale);
  }
}

void SoundAnalyser::Analyse(const float* left, const float* right, size_t n, SoundLevels* out) {
  if (n > kAnalysisWindow) {
    left += n - kAnalysisWindow;
    right += n - kAnalysisWindow;
    n = kAnalysisWindow;
  }
  double l = 0.0, r = 0.0;
  for (size_t i = 0; i < n; ++i) {
    l += std::fabs(static_cast<double>(left[i]));
    r += std::fabs(static_cast<double>(right[i]));
  }
  out->leftVolume = static_cast<float>(l * kAnalysisFullScale);
  out->rightVolume = static_cast<float>(r * kAnalysisFullScale);
  out->sampleCount = static_cast<uint32_t>(n > 0 ? n : 1);
  Spectrum(left, n, out->bandsA);
  Spectrum(right, n, out->bandsB);
}

void SmoothLevels(const SoundLevels& previous, uint32_t step, SoundLevels* next) {
  if (step <= 1) return;
  const float k = 1.0f / static_cast<float>(std::min<uint32_t>(step, 20));
  auto blend = [k](float was, float now) { return was + (now - was) * k; };
  // Volumes are compared per sample so that a change of window length does not jump.
  const float wasCount = static_cast<float>(previous.sampleCount);
  const float nowCount = static_cast<float>(next->sampleCount);
  next->leftVolume = blend(previous.leftVolume / wasCount, next->leftVolume / nowCount) * nowCount;
  next->rightVolume =
      blend(previous.rightVolume / wasCount, next->rightVolume / nowCount) * nowCount;
  for (int b = 0; b < kBandCount; ++b) {
    next->bandsA[b] = blend(previous.bandsA[b], next->bandsA[b]);
    next->bandsB[b] = blend(previous.bandsB[b], next->bandsB[b]);
  }
}

void WriteLevels(SoundBlock& block, const SoundLevels& levels) {
  block.leftVolume = levels.leftVolume;
  block.rightVolume = levels.rightVolume;
  block.sampleCount = levels.sampleCount;
  block.volumeScale = static_cast<float>(levels.sampleCount) * kAnalysisFullScale;
  block.bandScale = kAnalysisFullScale;
  std::memcpy(block.bandsA, levels.bandsA, sizeof block.bandsA);
  std::memcpy(block.bandsB, levels.bandsB, sizeof block.bandsB);
  block.soundActive = 1;
}

void ClearLevels(SoundBlock& block) {
  block.soundActive = 0;
  block.leftVolume = 0.0f;
  block.rightVolume = 0.0f;
  std::memset(block.bandsA, 0, sizeof block.bandsA);
  std::memset(block.bandsB, 0, sizeof block.bandsB);
}

}  // namespace velmo
