// The Plane module's private state and its target choice, for the display code and tests.
#pragma once

#include <cstdint>

#include "raster/palette.h"

namespace velmo {

struct ModuleRecord;

// Private state of a Plane module (20 bytes, zero-filled by Allocate).
struct PlaneState {
  int32_t fromWeight;  // weight of the from palette, 255 down to 0
  int32_t toWeight;    // weight of the to palette, 0 up to 255
  int32_t deadline;    // tick count (ms) after which Draw restarts the module
  int32_t morphRate;   // weight moved per frame ("Morph Rate")
  int32_t intensity;   // display palette scale in 256ths ("Intensity" * 256 / 100)
};
static_assert(sizeof(PlaneState) == 20);

// Picks the record's next target palette for its plane: the custom palette when "Custom
// Palette" is 1 (unscaled), else a random file matching palettePath, else a random ring
// palette (both scaled by the "Brightness" setting). The morph starts from the work palette.
void ChooseTargetPalette(ModuleRecord* record);

}  // namespace velmo
