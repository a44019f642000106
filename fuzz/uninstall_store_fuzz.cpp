// The uninstaller's view of the settings store: any user.reg text is read and has the
// program's key tree cut out without a fault, and what is left holds no key of that tree.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "uninstall/store_file.h"

namespace fs = std::filesystem;

namespace {

// A private folder for the run, removed at exit.
const fs::path& Folder() {
  static const std::string* made = [] {
    std::string templ = (fs::temp_directory_path() / "velmo-store-fuzz-XXXXXX").string();
    auto* path = new std::string(mkdtemp(templ.data()));
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*made, ec);
    });
    return path;
  }();
  static const fs::path folder = *made;
  return folder;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = Folder() / "user.reg";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  velmo::uninstall::ReadStoreString(Folder(), "HKEY_CURRENT_USER",
                                    "Control Panel\\Screen Saver.Velmo", "VelmoDir");
  velmo::uninstall::DeleteKeyTree(Folder(), "HKEY_CURRENT_USER",
                                  "Control Panel\\Screen Saver.Velmo");
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::string l = Lower(line);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r')) l.pop_back();
    if (l.empty() || l.back() != ']') continue;  // not a key header
    if (l == "[hkey_current_user\\control panel\\screen saver.velmo]" ||
        l.rfind("[hkey_current_user\\control panel\\screen saver.velmo\\", 0) == 0)
      std::abort();
  }
  return 0;
}
