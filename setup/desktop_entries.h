// The desktop's side of an installation: desktop entries (XDG .desktop files), the
// application/velmo MIME type for *.vlm files and the user's Desktop folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "setup/install_log.h"

namespace velmo::setup {

// One argument of an Exec line, quoted by the desktop-entry rules where it needs it
// (reserved characters, '%' doubled) and escaped for a desktop-entry string.
std::string ExecArgument(const std::string& arg);

// The text of a desktop entry of type Application.
struct AppEntry {
  std::string name;
  std::string comment;
  std::vector<std::string> exec;  // program and arguments; field codes such as %f as they are
  std::string mimeType;           // "application/velmo;" or empty
  bool noDisplay = false;
  std::string categories;
};
std::string AppEntryText(const AppEntry& entry);

// The text of a desktop entry of type Link to a folder.
std::string FolderLinkText(const std::string& name, const std::filesystem::path& folder);

// The user's Desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop.
std::filesystem::path DesktopFolder();

// $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME (default ~/.config).
std::filesystem::path DataHome();
std::filesystem::path ConfigHome();

// The shared-mime-info package that defines application/velmo.
std::string MimePackageText();

// Writes the MIME package under DataHome()/mime, updates that database and makes
// `entryName` the default for application/velmo with xdg-mime. Each part that fails is
// told in *notes; returns false only when the package cannot be written.
bool RegisterMimeType(const std::string& entryName, InstallLog& log,
                      std::vector<std::string>* notes, std::string* reason);

}  // namespace velmo::setup
