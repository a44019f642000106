// The data folders: a new user's first run creates the program's key with the folder values
// of a default installation and the folders themselves; every run copies the folder values
// into ctx.folders, where defining a module's controls finds them.
#include "displays/data_folders.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "displays/context.h"
#include "displays/presets.h"
#include "displays/registry_settings.h"
#include "platform/text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The folder values of a default installation, in the order the installer writes them.
struct FolderValue {
  const char* name;
  const char* subfolder;  // below "VelmoDir"; null for "VelmoDir" itself
};
constexpr FolderValue kFolderValues[] = {
    {"VelmoDir", nullptr},  {"Palette", "Palettes"},     {"Image", "Images"},
    {"WarpDir", "Warps"},   {"VelmoSav", "Settings"},    {"PlugInDir", "PlugIns"},
    {"BlendDir", "Blends"}, {"Capture", "Screen Shots"},
};

void PutString(StoreKey& key, const char* name, const std::string& text) {
  SetValue(key, name, kRegSz, text.c_str(), text.size() + 1);
}

}  // namespace

std::string DefaultInstallFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return (fs::path(data) / "velmo").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home != nullptr ? home : "/tmp") / ".local" / "share" / "velmo").string();
}

int32_t EnsureFirstRun(Context& ctx) {
  std::string keyPath = NormalizeKeyPath(ProgramKeyPath(ctx));
  int32_t result = 0;
  if (!ProgramKeyExists(ctx, keyPath.c_str())) {
    std::string install = DefaultInstallFolder();
    std::error_code ec;
    for (const FolderValue& f : kFolderValues)
      fs::create_directories(f.subfolder ? fs::path(install) / f.subfolder : fs::path(install), ec);
    // Another process may make its first run at the same moment: only one writes the key.
    int32_t status = ctx.registry.store.Modify(RegistryRoot::CurrentUser, [&](StoreDocument& doc,
                                                                              bool* changed) {
      if (doc.FindKey(keyPath) != nullptr) return kRegOk;
      StoreKey& key = doc.AddKey(keyPath);
      for (const FolderValue& f : kFolderValues) {
        if (std::string(f.name) == "Capture") {
          const uint8_t homing[4] = {10, 0, 0, 0};
          SetValue(key, "HomingRate", kRegDword, homing, 4);
        }
        PutString(key, f.name, f.subfolder ? (fs::path(install) / f.subfolder).string() : install);
      }
      *changed = true;
      return kRegOk;
    });
    if (status != kRegOk)
      result = -1;
    else
      result = 1;
    if (result == 1) ctx.registry.firstRun = 1;
  }
  ReadDataFolders(ctx);
  if (result == 1) InstallPresetsOnFirstRun(ctx);
  return result;
}

void ReadDataFolders(Context& ctx) {
  DataFolders& f = ctx.folders;
  ReadTextSetting(ctx, "Image", f.image, sizeof f.image);
  ReadTextSetting(ctx, "WarpDir", f.warp, sizeof f.warp);
  ReadTextSetting(ctx, "Palette", f.palette, sizeof f.palette);
  ReadTextSetting(ctx, "PlugInDir", f.plugins, sizeof f.plugins);
  ReadTextSetting(ctx, "VelmoSav", f.settings, sizeof f.settings);
  ReadTextSetting(ctx, "BlendDir", f.blends, sizeof f.blends);
  if (!ReadTextSetting(ctx, "Capture", f.screenShots, sizeof f.screenShots)) {
    char install[kPathSize];
    if (ReadTextSetting(ctx, "VelmoDir", install, sizeof install))
      CopyText(f.screenShots, std::string(install) + "/Screen Shots");
  }
}

void StartProgramSettings(Context& ctx) {
  EnsureFirstRun(ctx);  // also fills ctx.folders
  SetStartupValues(ctx);
}

}  // namespace velmo
