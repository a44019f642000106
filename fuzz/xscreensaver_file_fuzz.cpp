// The xscreensaver settings file as setup edits it and the uninstaller puts it back: any
// file must be handled without a fault, and a well-formed one (lines ending in a newline,
// no trailing blanks, a programs list of its own, nothing of Velmo's yet) must come back
// byte for byte after setup and uninstall.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "setup/install_log.h"
#include "setup/xscreensaver_file.h"
#include "uninstall/removal.h"

namespace fs = std::filesystem;

namespace {

// A private folder for the run, removed at exit (kept in a never-destroyed string so that
// the exit handler still finds it).
const fs::path& Folder() {
  static const std::string* made = [] {
    std::string templ = (fs::temp_directory_path() / "velmo-xs-fuzz-XXXXXX").string();
    auto* path = new std::string(mkdtemp(templ.data()));
    setenv("XDG_CONFIG_HOME", (*path + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (*path + "/data").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*made, ec);
    });
    return path;
  }();
  static const fs::path folder = *made;
  return folder;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WellFormed(const std::string& text) {
  if (text.empty() || text.back() != '\n' || text.find('\r') != std::string::npos ||
      text.find("Velmo") != std::string::npos || text.find('\0') != std::string::npos)
    return false;
  bool programs = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) return false;
    if (line.rfind("programs:", 0) == 0) programs = true;
  }
  return programs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path folder = Folder();
  const fs::path file = folder / ".xscreensaver";
  const std::string before(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << before;
  }
  velmo::setup::InstallLog log;
  std::string reason;
  velmo::setup::RegisterHack(file, "/opt/velmo/bin/velmo -root", true, {}, log, &reason);
  if (!log.Save(folder / velmo::setup::kInstallLogName, &reason)) return 0;
  velmo::uninstall::RemoveInstallation(folder);
  if (WellFormed(before) && Read(file) != before) std::abort();
  return 0;
}
