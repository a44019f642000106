// The configuration sheet and the setup wizard. Both are Qt programs kept in libraries of
// their own (libvelmo-config.so, libvelmo-setup.so), loaded only by these run modes, so that
// saver and preview processes never load Qt.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/program_files.h"
#include "shell/commands.h"

namespace velmo {

namespace {

namespace fs = std::filesystem;

// The entry point each Qt part exports with C linkage:
//   int velmo_config_main(int argc, char** argv) / int velmo_setup_main(int argc, char** argv)
// argv is the program's own command line; the return value is the exit status.
using QtPartMain = int (*)(int argc, char** argv);

struct QtPart {
  const char* library;  // file name of the part
  const char* entry;    // its C entry point
  const char* what;     // for messages
};

constexpr QtPart kConfigPart{"libvelmo-config.so", "velmo_config_main", "the configuration sheet"};
constexpr QtPart kSetupPart{"libvelmo-setup.so", "velmo_setup_main", "the setup wizard"};

// Beside the program (the build tree), then the installed layout's ../lib.
std::vector<fs::path> PartCandidates(const QtPart& part) {
  const fs::path folder = ProgramFolder();
  if (folder.empty()) return {};
  return {folder / part.library, folder.parent_path() / "lib" / part.library,
          folder / "config" / part.library, folder / "setup" / part.library};
}

int RunQtPart(const QtPart& part, const std::vector<std::string>& argv) {
  void* handle = nullptr;
  std::string lastError = "not found beside the program";
  for (const fs::path& candidate : PartCandidates(part)) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) continue;
    handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
    lastError = dlerror();
  }
  if (handle == nullptr)
    return Fail(2,
                std::string(part.what) + " cannot be started: " + part.library + ": " + lastError);
  auto entry = reinterpret_cast<QtPartMain>(dlsym(handle, part.entry));
  if (entry == nullptr)
    return Fail(2, std::string(part.library) + " has no entry point " + part.entry);

  std::vector<std::string> owned = argv;
  std::vector<char*> args;
  for (std::string& a : owned) args.push_back(a.data());
  args.push_back(nullptr);
  // The library stays loaded until the process ends: Qt registers exit handlers.
  return entry(static_cast<int>(owned.size()), args.data());
}

}  // namespace

int RunConfigureMode(const Invocation& inv, const std::vector<std::string>& argv) {
  return RunQtPart(inv.mode == RunMode::Setup ? kSetupPart : kConfigPart, argv);
}

}  // namespace velmo
