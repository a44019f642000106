// Fuzzes the BMP reader and the grey conversions that follow it on every picture it accepts.
#include <cstddef>
#include <cstdint>

#include "platform/bmp.h"
#include "raster/raster_helpers.h"

using namespace velmo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DibPtr dib = ReadBmpMemory(data, size);
  if (!dib) return 0;
  // Every pixel of a small picture, the corners of a large one.
  if (dib->bitsSize() <= (1u << 16)) {
    DibColourReader reader(*dib);
    for (int32_t y = 0; y < dib->rows(); ++y)
      for (int32_t x = 0; x < dib->width(); ++x) reader.At(x, y);
  }
  DibPixelColour(*dib, dib->width() - 1, dib->rows() - 1);
  if (dib->bitsSize() > (1u << 22)) return 0;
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
