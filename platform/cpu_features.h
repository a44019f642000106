// What the processor offers beyond the x86-64 baseline, for hot loops that keep a wider path
// beside their portable one. The answer is fixed for the life of the process.
//
// A wider path is a function marked VELMO_TARGET_AVX2 (compiled for that instruction set only,
// the rest of the file stays baseline) and called only when CpuHasAvx2() is true.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMO_HAVE_AVX2_PATHS 1
#define VELMO_TARGET_AVX2 __attribute__((target("avx2,bmi2")))
#else
#define VELMO_HAVE_AVX2_PATHS 0
#define VELMO_TARGET_AVX2
#endif

namespace velmo {

// True when AVX2 (with BMI2) instructions can run here. VELMO_NO_AVX2=1 in the environment
// answers false, so the portable paths can be exercised on any machine.
bool CpuHasAvx2();

// What the processor itself offers, whatever the environment switch says: for code that runs
// a chosen path on purpose (tests comparing the paths).
bool ProcessorHasAvx2();

}  // namespace velmo
