// The program's one random generator: a 32-bit linear congruential generator.
// state := state * 214013 + 2531011 (wrapping); each draw returns bits 16..30 (0..32767).
#pragma once

#include <cstdint>

namespace velmo {

struct Random {
  uint32_t state = 1;

  void Seed(uint32_t seed) { state = seed; }
  // One draw, 0..32767.
  int32_t Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7fff);
  }
  // One draw scaled to 0..1 (rand() / 32767).
  double Unit() { return Next() / 32767.0; }
};

constexpr int32_t kRandMax = 32767;

}  // namespace velmo
