// What the install steps do to files: make folders, copy and write files atomically, and run
// outside tools, each recorded in the install log so that it can be undone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "setup/install_log.h"

namespace velmo::setup {

// A path the user gave: absolute after resolving "~/" and relative forms, and free of
// control characters (which would break the log, desktop entries and the xscreensaver file).
// False with a reason otherwise.
bool ValidateUserPath(const std::string& text, std::filesystem::path* out, std::string* reason);

// Creates the folder and its missing ancestors, logging each one it created. False when the
// path is then not a folder.
bool MakeFolders(const std::filesystem::path& folder, InstallLog& log);

// Copies a file through a temporary file and a rename (so a running program can be
// replaced), keeping the source's permission bits, and logs it. Copying a file onto itself
// does nothing and succeeds. False with a reason when it fails even after a second try.
bool InstallFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 InstallLog& log, std::string* reason);

// Writes text to a file (atomically) and logs it.
bool InstallText(const std::filesystem::path& to, const std::string& text, InstallLog& log,
                 std::string* reason, bool executable = false);

// Makes `link` a symbolic link to `target` (replacing a link or file there) and logs it.
bool InstallLink(const std::filesystem::path& link, const std::filesystem::path& target,
                 InstallLog& log, std::string* reason);

// Runs a program found on PATH with the arguments as they are (no shell), standard input
// closed, and waits up to `seconds`. Returns its exit status, or -1 when it could not be
// started or was stopped for taking too long. Output is collected into *output when given.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr, int seconds = 60);

// The full path of a program on PATH; empty when there is none.
std::filesystem::path FindOnPath(const std::string& name);

}  // namespace velmo::setup
