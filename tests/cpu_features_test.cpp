// The processor question behind the wider hot-loop paths: it answers what the processor can do,
// and the environment switch turns the wider paths off (the "portable." runs rely on it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/cpu_features.h"

namespace velmo {
namespace {

TEST(CpuFeaturesTest, AnswersTheProcessorUnlessSwitchedOff) {
  const char* off = std::getenv("VELMO_NO_AVX2");
#if VELMO_HAVE_AVX2_PATHS
  const bool processor = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#else
  const bool processor = false;
#endif
  EXPECT_EQ(ProcessorHasAvx2(), processor);
  if (off != nullptr && std::strcmp(off, "1") == 0)
    EXPECT_FALSE(CpuHasAvx2());
  else
    EXPECT_EQ(CpuHasAvx2(), processor);
}

TEST(CpuFeaturesTest, AnswersAvx512UnlessEitherSwitchIsOn) {
  auto on = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, "1") == 0;
  };
#if VELMO_HAVE_AVX2_PATHS
  const bool processor = ProcessorHasAvx2() && __builtin_cpu_supports("avx512f") &&
                         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#else
  const bool processor = false;
#endif
  EXPECT_EQ(ProcessorHasAvx512Vbmi(), processor);
  EXPECT_EQ(CpuHasAvx512Vbmi(), processor && !on("VELMO_NO_AVX2") && !on("VELMO_NO_AVX512"));
}

}  // namespace
}  // namespace velmo
