// Registering Velmo with xscreensaver: an entry in the "programs:" list of the user's
// ~/.xscreensaver and, when asked, "mode: one" with "selected:" naming that entry.
//
// The entry goes at the end of the list, so the numbers of the entries before it (which
// "selected:" uses) stay as they were. Without a ~/.xscreensaver, the list is started from
// xscreensaver's own defaults (its app-defaults file), so no other hack disappears.
#pragma once

#include <filesystem>
#include <string>

#include "setup/install_log.h"

namespace velmo::setup {

struct Xscreensaver {
  std::filesystem::path program;      // the xscreensaver program; empty when not installed
  std::filesystem::path appDefaults;  // its "XScreenSaver" defaults file; empty when not found
};

// Looks for xscreensaver on PATH (or the program named by VELMO_XSCREENSAVER; empty there
// means none) and its app-defaults file beside it or in the system's X11 folders.
Xscreensaver FindXscreensaver();

// The programs-list line for a command (a trailing "\n" included, no continuation).
std::string HackEntryLine(const std::string& command);

// Adds the entry to `file` (making the file when it is missing), and with makeDefault sets
// "mode: one" and "selected:" to it, recording in the log what it changed. An entry that is
// already there is not added twice. False with a reason when the file cannot be written.
bool RegisterHack(const std::filesystem::path& file, const std::string& command, bool makeDefault,
                  const Xscreensaver& xs, InstallLog& log, std::string* reason);

// Collapses runs of blanks and drops a trailing "\n\" or "\n": how entries are compared, so
// that an entry rewritten by xscreensaver with other spacing is still found.
std::string NormalizedEntry(const std::string& line);

}  // namespace velmo::setup
