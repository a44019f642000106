// Fuzzes the PNG, JPEG and GIF import filters: every input goes through all three decoders, and
// through the JPEG decoder straight to grey, whose picture must be the colour picture's grey.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "raster/image_decoders.h"
#include "raster/import_filters.h"
#include "raster/raster_helpers.h"

using namespace velmo;

namespace {

void CheckGreyMatchesColour(const Dib& colour, const Dib& grey) {
  DibPtr expected;
  if (colour.bitCount() == 8) {
    expected = RetableToGrey8(colour.Clone());
  } else {
    expected = CreateDib8(true, colour.width(), colour.rows());
    if (expected) ConvertToGrey8(colour, *expected);
  }
  if (!expected || expected->size() != grey.size() ||
      std::memcmp(expected->data(), grey.data(), grey.size()) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* name : {"x.png", "x.jpg", "x.gif"}) {
    DibPtr dib = ImportGraphicMemory(name, data, size);
    if (dib) ReleaseImportedDib(std::move(dib));
  }
  DibPtr colour = DecodeJpeg(data, size, nullptr);
  DibPtr grey = DecodeJpegGrey(data, size, nullptr);
  if (colour && grey) CheckGreyMatchesColour(*colour, *grey);
  return 0;
}
