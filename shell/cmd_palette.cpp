// velmo palette show FILE: the 236 entries of a palette file as the reader reads them into a
// zeroed palette, one line each: INDEX RED GREEN BLUE FLAGS.
#include <cstdio>
#include <string>

#include "raster/palette.h"
#include "shell/commands.h"

namespace velmo {

namespace {

std::string RefusalReason(PaletteReadResult result) {
  switch (result) {
    case PaletteReadResult::kNoName:
      return "no palette file named";
    case PaletteReadResult::kCannotOpen:
      return "cannot open the file";
    case PaletteReadResult::kNotPalette:
      return "not a palette file (neither signed nor 768 bytes of colour triples)";
    case PaletteReadResult::kRead:
      break;
  }
  return "";
}

}  // namespace

int RunPaletteCommand(const Args& args) {
  if (args.size() != 2 || args[0] != "show") return Fail(2, "usage: velmo palette show FILE");
  const std::string& file = args[1];
  PlanePalette palette{};
  PaletteReadResult result =
      ReadPaletteFileResult(nullptr, palette, file.c_str(), kPaletteFileSignature);
  if (result != PaletteReadResult::kRead) return Fail(1, file + ": " + RefusalReason(result));
  for (int i = 0; i < kPaletteEntries; ++i) {
    const PaletteEntry& e = palette[i];
    std::printf("%d %u %u %u %u\n", i, e.red, e.green, e.blue, e.flags);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace velmo
