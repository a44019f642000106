// Palette files from outside: any bytes, read as a palette file, through the designer's
// import path. Checks that nothing beyond the 944 entry bytes is ever written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "raster/palette.h"

namespace {

struct Guarded {
  uint8_t before[16];
  velmo::PlanePalette palette;
  uint8_t after[16];
};

void CheckGuards(const Guarded& g) {
  for (int i = 0; i < 16; ++i)
    if (g.before[i] != 0x5A || g.after[i] != 0x5A) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Guarded g;
  std::memset(&g, 0x5A, sizeof g);
  velmo::ParsePaletteBytes(data, size, g.palette, velmo::kPaletteFileSignature);
  CheckGuards(g);

  // The file path as well (small inputs only, to keep the run fast).
  if (size <= 2048) {
    char name[] = "/tmp/velmo-palette-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
      Guarded h;
      std::memset(&h, 0x5A, sizeof h);
      velmo::LogicalPalette object(3);
      int32_t ok = velmo::ReadPaletteFile(&object, h.palette, name, velmo::kPaletteFileSignature);
      CheckGuards(h);
      bool parsedOk =
          velmo::ParsePaletteBytes(data, size, g.palette, velmo::kPaletteFileSignature) ==
          velmo::PaletteReadResult::kRead;
      if ((ok == 1) != parsedOk) std::abort();
      if (ok && std::memcmp(&h.palette, &g.palette, sizeof h.palette) != 0) std::abort();
    }
    close(fd);
    unlink(name);
  }
  return 0;
}
