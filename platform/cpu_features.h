// What the processor offers beyond the x86-64 baseline, for hot loops that keep a wider path
// beside their portable one. The answer is fixed for the life of the process.
//
// A wider path is a function marked VELMO_TARGET_AVX2 (compiled for that instruction set only,
// the rest of the file stays baseline) and called only when CpuHasAvx2() is true; the widest,
// marked VELMO_TARGET_AVX512, only when CpuHasAvx512Vbmi() is.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMO_HAVE_AVX2_PATHS 1
#define VELMO_TARGET_AVX2 __attribute__((target("avx2,bmi2")))
#define VELMO_TARGET_AVX512 __attribute__((target("avx2,bmi2,avx512f,avx512bw,avx512vbmi")))
#else
#define VELMO_HAVE_AVX2_PATHS 0
#define VELMO_TARGET_AVX2
#define VELMO_TARGET_AVX512
#endif

namespace velmo {

// True when AVX2 (with BMI2) instructions can run here. VELMO_NO_AVX2=1 in the environment
// answers false, so the portable paths can be exercised on any machine.
bool CpuHasAvx2();

// What the processor itself offers, whatever the environment switch says: for code that runs
// a chosen path on purpose (tests comparing the paths).
bool ProcessorHasAvx2();

// True when AVX-512 with its byte permutes (F, BW, VBMI) can run here, besides AVX2. Both
// VELMO_NO_AVX2=1 and VELMO_NO_AVX512=1 answer false; the latter leaves the AVX2 paths on.
bool CpuHasAvx512Vbmi();
bool ProcessorHasAvx512Vbmi();

}  // namespace velmo
