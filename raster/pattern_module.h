// The Pattern module's wave profiles and what the module shows of itself beyond its controls,
// for tests and traces. A profile is a row of L brightness bytes that slides cyclically; the
// module sums the x profiles of all waves at a column and the y profiles at a row.
#pragma once

#include <cstdint>

#include "engine/module_host.h"

namespace velmo {

struct ModuleRecord;

constexpr int32_t kPatternMaxWaves = 6;

// Mixes a random walk into P[0 .. L - 1] at strength s percent: the walk starts at
// rand() mod 250, steps k * 0.1 per entry and turns round at 0 and 255.
void AddWalkProfile(ModuleHost host, uint8_t* P, int32_t L, int32_t s, int32_t k);
// Mixes the sine trunc(sin((i + o) / T) * 127 + 128) into P at strength s percent, o = rand()
// mod 100; T is the period in entries over 2 pi.
void AddSineProfile(ModuleHost host, uint8_t* P, int32_t L, int32_t s, float T);
// Replaces the last 40 entries by a ramp from P[L - 40] toward P[0], so the profile slides with
// no seam; profiles shorter than 40 are left alone.
void CloseProfileLoop(uint8_t* P, int32_t L);

struct PatternView {
  int32_t waves = 0;
  int32_t patternCounter = 0;  // colour offset, kept mod 236
  int32_t length = 0;          // L
  int32_t type = 0;            // 0 exclusive-or, else add
  int32_t xSpeeds[kPatternMaxWaves] = {}, ySpeeds[kPatternMaxWaves] = {};
  const uint8_t* xProfiles[kPatternMaxWaves] = {};  // as slid by the last Draw
  const uint8_t* yProfiles[kPatternMaxWaves] = {};
};

// The module's profiles and counters; false when it has none (not allocated).
bool ViewPattern(const ModuleRecord* record, PatternView* view);

}  // namespace velmo
