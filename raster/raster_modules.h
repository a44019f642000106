// Program-wide state shared by all instances of a raster module type.
#pragma once

#include <cstdint>

namespace velmo {

struct RasterModuleGlobals {
  // Colour offset counter of all Bitmap modules: set by every Bitmap Initialize, advanced by
  // every Bitmap Draw.
  int32_t colourCounter = 0;
};

}  // namespace velmo
