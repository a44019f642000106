// The processor's answer, asked once while the library loads; later questions read a constant.
#include "platform/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace velmo {
namespace {

bool AskProcessor() {
#if VELMO_HAVE_AVX2_PATHS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool AskProcessorAvx512() {
#if VELMO_HAVE_AVX2_PATHS
  __builtin_cpu_init();
  return AskProcessor() && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#else
  return false;
#endif
}

bool SwitchedOff(const char* name) {
  const char* off = std::getenv(name);
  return off != nullptr && std::strcmp(off, "1") == 0;
}

// Constant for the process: the processor does not change under it.
const bool kProcessorHasAvx2 = AskProcessor();
const bool kHasAvx2 = kProcessorHasAvx2 && !SwitchedOff("VELMO_NO_AVX2");
const bool kProcessorHasAvx512 = AskProcessorAvx512();
const bool kHasAvx512 = kProcessorHasAvx512 && kHasAvx2 && !SwitchedOff("VELMO_NO_AVX512");

}  // namespace

bool CpuHasAvx2() {
  return kHasAvx2;
}

bool ProcessorHasAvx2() {
  return kProcessorHasAvx2;
}

bool CpuHasAvx512Vbmi() {
  return kHasAvx512;
}

bool ProcessorHasAvx512Vbmi() {
  return kProcessorHasAvx512;
}

}  // namespace velmo
