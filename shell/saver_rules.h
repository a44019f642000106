// The saver's small rules as plain functions: the "Detail" keys and the mouse tolerance
// after a video-mode change.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velmo {

// Mouse movement that ends a saver before and after a mode change.
constexpr int32_t kMoveThresholdPixels = 4;  // from where the pointer was first seen
constexpr uint32_t kMoveWindowMs = 2000;     // moves are counted within this time
constexpr uint32_t kMoveSettleMs = 8000;     // after the window is made: 32 moves allowed
constexpr uint32_t kMovesEarly = 32;
constexpr uint32_t kMovesLater = 4;

// M / Z: "Detail" raised or lowered by 8, kept within 20..320.
inline int32_t StepDetail(int32_t detail, int32_t step) {
  return std::clamp(detail + step, 20, 320);
}

// The tolerance rule after a mode change. Start with creationTick set and lastMoveTick
// kMoveWindowMs before it.
struct MouseTolerance {
  uint32_t creationTick = 0;
  uint32_t lastMoveTick = 0;
  uint32_t moveCount = 0;
  // Counts one move at `now`; true when it ends the saver.
  bool Move(uint32_t now) {
    if (now - lastMoveTick >= kMoveWindowMs) {
      lastMoveTick = now;
      moveCount = 0;
      return false;
    }
    const uint32_t before = moveCount++;
    const uint32_t age = now - creationTick;
    if (age < kMoveSettleMs) return before > kMovesEarly;
    if (age > kMoveSettleMs) return before > kMovesLater;
    return false;
  }
};

}  // namespace velmo
