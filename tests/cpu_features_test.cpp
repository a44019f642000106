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

}  // namespace
}  // namespace velmo
