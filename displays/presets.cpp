// Installs the shipped presets into a user's data folders: file by file, leaving every file the
// user already has, so that a first run (or setup) never loses a user's display or picture.
#include "displays/presets.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "displays/context.h"
#include "displays/display_paths.h"
#include "displays/display_store.h"
#include "platform/program_files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The subfolder that each data folder receives.
const char* TargetFolder(const Context& ctx, const char* subfolder) {
  if (std::strcmp(subfolder, "Settings") == 0) return ctx.folders.settings;
  if (std::strcmp(subfolder, "Images") == 0) return ctx.folders.image;
  if (std::strcmp(subfolder, "Palettes") == 0) return ctx.folders.palette;
  if (std::strcmp(subfolder, "Warps") == 0) return ctx.folders.warp;
  if (std::strcmp(subfolder, "Blends") == 0) return ctx.folders.blends;
  return "";
}

constexpr const char* kSubfolders[] = {"Settings", "Images", "Palettes", "Warps", "Blends"};

// Copies the regular files of `from` into `to` that `to` does not have yet.
int32_t CopyMissingFiles(const fs::path& from, const fs::path& to, bool* failed) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return 0;
  fs::create_directories(to, ec);
  int32_t copied = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const fs::path target = to / entry.path().filename();
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    if (fs::copy_file(entry.path(), target, fs::copy_options::skip_existing, ec) && !ec)
      ++copied;
    else if (ec)
      *failed = true;
  }
  return copied;
}

}  // namespace

int32_t InstallPresets(const Context& ctx, const fs::path& presetFolder) {
  bool failed = false;
  int32_t copied = 0;
  for (const char* sub : kSubfolders) {
    const char* folder = TargetFolder(ctx, sub);
    if (folder[0] == '\0') continue;  // a folder value that is not set receives nothing
    copied += CopyMissingFiles(presetFolder / sub, folder, &failed);
  }
  return failed ? -1 : copied;
}

int32_t InstallPresetsOnFirstRun(Context& ctx) {
  const char* off = std::getenv(kNoPresetsVariable);
  if (off != nullptr && std::strcmp(off, "1") == 0) return 0;
  const fs::path presets = FindPresetFolder();
  if (presets.empty()) return 0;
  // The default displays come first, as for any empty settings folder, so that "[D] Line" and
  // its kin are there beside the presets.
  if (CountDisplays(ctx) == 0) MakeDefaultDisplays(ctx);
  const int32_t copied = InstallPresets(ctx, presets);
  if (RegularFileExists(DisplayPath(ctx, kFirstPresetDisplay)))
    WriteActiveDisplay(ctx, kFirstPresetDisplay);
  return copied < 0 ? -1 : 1;
}

}  // namespace velmo
