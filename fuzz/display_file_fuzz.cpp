// Fuzzes the display-file reader and writer: any bytes as a display file are loaded, saved
// elsewhere and loaded again. Nothing may crash, hang or allocate without bound.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "displays/context.h"
#include "displays/display_file.h"
#include "displays/display_paths.h"
#include "platform/text.h"

namespace {

// One scratch folder per fuzzing process, with a settings and an export folder in it.
const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/velmo-display-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    std::string f = made ? made : "/tmp";
    mkdir((f + "/Settings").c_str(), 0700);
    mkdir((f + "/Export").c_str(), 0700);
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmo;
  const std::string& root = ScratchFolder();
  Context ctx;
  CopyText(ctx.folders.settings, root + "/Settings");
  CopyText(ctx.folders.image, root + "/Images");
  CopyText(ctx.folders.palette, root + "/Palettes");
  CopyText(ctx.folders.plugins, root + "/PlugIns");
  CopyText(ctx.folders.warp, root + "/Warps");
  {
    std::ofstream out(DisplayPath(ctx, "Fuzz"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (LoadDisplay(ctx, "Fuzz")) {
    char name[kDisplayNameSize] = "Fuzz";
    const std::string exportFolder = root + "/Export";
    SaveDisplay(ctx, name, exportFolder.c_str());
    LoadDisplayFile(ctx, exportFolder + "/Fuzz.VLM", "Fuzz");
  }
  FreeAllModules(ctx.lists);
  return 0;
}
