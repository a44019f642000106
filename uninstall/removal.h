// Undoing an installation from setup's install log ("velmo-install.log" in the
// installation folder): each entry is taken back, files only while they hold what setup
// wrote, folders only when they are empty, and the settings of other programs (the
// xscreensaver file, the default applications) get back the values they had.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmo::uninstall {

struct RemovalReport {
  std::vector<std::string> removed;
  std::vector<std::string> kept;  // with the reason
};

// The installation folder: "VelmoDir" of the program's key, else $XDG_DATA_HOME/velmo.
std::filesystem::path InstallFolder();

// Takes back everything the log records, then deletes the log and the program's settings.
RemovalReport RemoveInstallation(const std::filesystem::path& installFolder);

}  // namespace velmo::uninstall
