// The mouse pointer as modules that follow it see it: a query the output in use may install.
// Headless outputs install none, and the pointer then reads as (0, 0), the same on every run.
#pragma once

#include <cstdint>

namespace velmo {

struct PointerSource {
  // Screen position of the pointer in pixels; returns false when there is none.
  bool (*query)(void* user, int32_t* x, int32_t* y) = nullptr;
  void* user = nullptr;

  void Position(int32_t* x, int32_t* y) const {
    *x = 0;
    *y = 0;
    if (query != nullptr && !query(user, x, y)) *x = *y = 0;
  }
};

}  // namespace velmo
