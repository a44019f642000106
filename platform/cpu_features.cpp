// The processor's answer, asked once while the library loads; later questions read a constant.
#include "platform/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace velmo {
namespace {

bool AskProcessor() {
#if VELMO_HAVE_AVX2_PATHS
  const char* off = std::getenv("VELMO_NO_AVX2");
  if (off != nullptr && std::strcmp(off, "1") == 0) return false;
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

// Constant for the process: the processor does not change under it.
const bool kHasAvx2 = AskProcessor();

}  // namespace

bool CpuHasAvx2() {
  return kHasAvx2;
}

}  // namespace velmo
