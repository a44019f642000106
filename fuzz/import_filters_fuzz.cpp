// Fuzzes the PNG, JPEG and GIF import filters: every input goes through all three decoders.
#include <cstddef>
#include <cstdint>

#include "raster/import_filters.h"

using namespace velmo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* name : {"x.png", "x.jpg", "x.gif"}) {
    DibPtr dib = ImportGraphicMemory(name, data, size);
    if (dib) ReleaseImportedDib(std::move(dib));
  }
  return 0;
}
