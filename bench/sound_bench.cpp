// Sound analysis: one second of 48 kHz stereo music-like audio analysed as sonivar does it
// (a 1024-frame window every 960 frames, both channels: 50 analyses, 100 transforms), beside
// FFTW's own time for the same 100 transforms with the same plan (estimated, no
// processor-specific code), so the ratio shows what the windowing, magnitudes, band peaks
// and volumes cost on top of the transform itself.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "engine/sound_analysis.h"

namespace velmo {
namespace {

constexpr uint32_t kRate = 48000;
constexpr size_t kHop = kRate / 50;

struct Second {
  std::vector<float> left, right;
  Second() : left(kRate + kAnalysisWindow), right(kRate + kAnalysisWindow) {
    uint32_t noise = 12345;
    for (size_t i = 0; i < left.size(); ++i) {
      noise = noise * 214013u + 2531011u;
      const double t = static_cast<double>(i) / kRate;
      const double n = ((noise >> 16) & 0x7FFF) / 32767.0 - 0.5;
      left[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t) +
                                   0.2 * std::sin(2 * M_PI * 3100 * t) + 0.1 * n);
      right[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t) + 0.1 * n);
    }
  }
};

const Second& Audio() {
  static const Second audio;
  return audio;
}

void BM_AnalyseVelmo(benchmark::State& state) {
  const Second& a = Audio();
  SoundAnalyser analyser(kRate);
  SoundLevels levels;
  for (auto _ : state) {
    for (size_t end = kAnalysisWindow; end <= kRate + kAnalysisWindow - kHop; end += kHop) {
      analyser.Analyse(&a.left[end - kAnalysisWindow], &a.right[end - kAnalysisWindow],
                       kAnalysisWindow, &levels);
      benchmark::DoNotOptimize(levels);
    }
  }
}
BENCHMARK(BM_AnalyseVelmo)->Name("Analyse/velmo")->Unit(benchmark::kMicrosecond);

void BM_AnalyseFftw(benchmark::State& state) {
  const Second& a = Audio();
  double* in = fftw_alloc_real(kAnalysisWindow);
  fftw_complex* out = fftw_alloc_complex(kAnalysisWindow / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(kAnalysisWindow), in, out,
                                        FFTW_ESTIMATE | FFTW_NO_SIMD);
  for (auto _ : state) {
    for (size_t end = kAnalysisWindow; end <= kRate + kAnalysisWindow - kHop; end += kHop) {
      for (const std::vector<float>* ch : {&a.left, &a.right}) {
        for (size_t i = 0; i < kAnalysisWindow; ++i) in[i] = (*ch)[end - kAnalysisWindow + i];
        fftw_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
      }
    }
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(in);
}
BENCHMARK(BM_AnalyseFftw)->Name("Analyse/fftw")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
