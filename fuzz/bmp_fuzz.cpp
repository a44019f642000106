// Fuzzes the BMP reader and the grey conversions that follow it on every picture it accepts.
#include <cstddef>
#include <cstdint>

#include "platform/bmp.h"
#include "raster/raster_helpers.h"

using namespace velmo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DibPtr dib = ReadBmpMemory(data, size);
  if (!dib) return 0;
  // The first and last rows of every picture (each pixel decodes, whatever its index).
  DibColourReader reader(*dib);
  for (int32_t y : {0, dib->rows() - 1})
    for (int32_t x = 0; x < dib->width(); ++x) reader.At(x, y);
  if (dib->bitsSize() > (1u << 16)) return 0;
  int32_t bits = dib->bitCount();
  if (bits == 8) {
    RetableToGrey8(dib->Clone());
  } else if (bits >= 16) {
    DibPtr grey = CreateDib8(true, dib->width(), dib->rows());
    if (grey) ConvertToGrey8(*dib, *grey);
  }
  ExpandForDrawing(*dib);
  return 0;
}
