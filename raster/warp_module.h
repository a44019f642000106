// What the Warp module shows of itself beyond its controls, for tests and traces.
#pragma once

#include <cstdint>

namespace velmo {

struct ModuleRecord;

// 1 while a Warp module draws through its second (mirrored) map, else 0.
int32_t WarpUsesMap2(const ModuleRecord* record);

}  // namespace velmo
