// The install steps of setup, shared by the wizard and the unattended form: folder values
// and folders, presets, the program files, the uninstaller and its entry, desktop entries,
// the display-file type, xscreensaver, the sound analyser and the video mode. Everything
// made is recorded in the install log of the installation folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmo::setup {

// Video-mode choices by their bits value.
constexpr int kVideo256 = 8;
constexpr int kVideoTrue = 24;
constexpr int kVideoDefault = 0;
constexpr int kVideoCurrent = 64;

// What is installed from where, and the choices of the wizard.
struct InstallOptions {
  std::filesystem::path installFolder;  // "VelmoDir"
  std::filesystem::path prefix;         // programs into prefix/bin, libraries into prefix/lib
  std::filesystem::path source;         // the folder of the running setup program
  std::filesystem::path presets;        // the preset folder (Settings, Images, ...); may be empty
  bool loadPresets = true;              // "Load Preset Displays"
  bool defaultSaver = true;             // "Set as your default screen saver"
  bool configOnDesktop = false;         // "Add configuration utility to Desktop"
  bool savedOnDesktop = false;          // "Add Saved Settings to Desktop"
  bool installSonivar = true;           // "Install Sonivar" (when it lies beside setup)
  int videoBits = kVideoDefault;
  // Folders the folder page already made (recorded as setup's own).
  std::vector<std::filesystem::path> madeFolders;
};

// What setup finds before it asks anything.
struct SetupFacts {
  std::filesystem::path storedFolder;  // "VelmoDir" when set
  bool programKeyExisted = false;      // the program's key existed before this run
  bool haveUninstaller = false;        // velmo-uninstall lies beside setup
  bool haveSonivar = false;            // sonivar lies beside setup
  bool haveXscreensaver = false;       // xscreensaver is installed (or ~/.xscreensaver exists)
  bool modeStored = false;             // a video mode is stored
};
SetupFacts GatherFacts(const std::filesystem::path& source);

// The defaults of every choice: the stored folder or the default installation folder,
// prefix ~/.local, the program's own folder and preset folder.
InstallOptions DefaultOptions(const SetupFacts& facts);

// "Setup for Velmo v2026.1218".
std::string WizardCaption();

struct InstallResult {
  bool ok = false;
  std::string error;               // why it failed (a message box text)
  std::string caption;             // the message box caption of the failure
  std::vector<std::string> notes;  // what was left out and why
  std::filesystem::path logFile;
};

// progress(percent, status line); ask(text, caption) shows a message with OK (unattended:
// nothing) before the last try of a copy.
using ProgressFn = std::function<void(int percent, const std::string& status)>;
using AskFn = std::function<void(const std::string& text, const std::string& caption)>;

InstallResult RunInstall(const InstallOptions& options, const ProgressFn& progress,
                         const AskFn& ask);

// Checks a folder from the folder page: valid as a path, then created; the folder (made
// absolute) in *out. False when it is not an existing folder afterwards.
bool PrepareInstallFolder(const std::string& text, std::filesystem::path* out,
                          std::vector<std::filesystem::path>* made, std::string* reason);

}  // namespace velmo::setup
