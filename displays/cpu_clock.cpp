// Measuring the processor clock: time-stamp counter cycles against the monotonic clock
// over a short busy loop. Only x86-64 has a counter to read; elsewhere the result is 0.
#include <time.h>

#include <cstdint>

#include "displays/registry_settings.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace velmo {

namespace {

int64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int32_t MeasureCpuMhz(int32_t* family) {
  if (family != nullptr) *family = 0;
#if defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  if (family != nullptr) *family = static_cast<int32_t>((eax >> 8) & 15);
  if ((edx & (1u << 4)) == 0) return 0;  // no time-stamp counter
  // At least 100,000 loop steps, and long enough (2 ms) for the clock to resolve well.
  int64_t t0 = MonotonicNanoseconds();
  uint64_t c0 = __rdtsc();
  int64_t t1 = t0;
  for (int round = 0; round < 1000 && t1 - t0 < 2000000; ++round) {
    [[maybe_unused]] volatile int sink = 0;
    for (int i = 0; i < 100000; ++i) sink = i;
    t1 = MonotonicNanoseconds();
  }
  uint64_t c1 = __rdtsc();
  int64_t us = (t1 - t0) / 1000;
  if (us <= 0) return 0;
  uint64_t cycles = c1 - c0;
  return static_cast<int32_t>((cycles + static_cast<uint64_t>(us) / 2) / static_cast<uint64_t>(us));
#else
  return 0;
#endif
}

}  // namespace velmo
