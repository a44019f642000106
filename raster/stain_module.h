// What the Stain module shows of itself beyond its controls, for tests and traces.
#pragma once

#include <cstdint>

namespace velmo {

struct ModuleRecord;

constexpr int32_t kStainMaxNodes = 5;

struct StainView {
  int32_t nodes = 0;
  float phaseX = 0, phaseY = 0;                            // path positions, radians
  float speedX = 0, speedY = 0;                            // radians per frame
  int32_t x[kStainMaxNodes] = {}, y[kStainMaxNodes] = {};  // node positions of the last Draw
};

// The module's path state; false when it has none (not allocated).
bool ViewStain(const ModuleRecord* record, StainView* view);

}  // namespace velmo
