// Finds the running program's folder through /proc and the presets relative to it.
#include "platform/program_files.h"

#include <system_error>

namespace velmo {

namespace fs = std::filesystem;

fs::path ProgramFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

fs::path FindPresetFolder() {
  const fs::path folder = ProgramFolder();
  if (folder.empty()) return {};
  for (const fs::path& candidate :
       {folder / "presets", folder.parent_path() / "share" / "velmo" / "presets"}) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  return {};
}

}  // namespace velmo
