// The command line of velmo: the Windows-style switches, the Linux screen-saver
// conventions and the tool subcommands. A switch is recognised only by its exact form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

enum class RunMode {
  Configure,      // no argument, "/c", "/c:ID"
  Saver,          // "/s", "--saver": full screen
  DisplayFile,    // "/S FILE": show a display file as a saver run
  Preview,        // "/p ID", "/P<ID>": draw into a foreign window
  Password,       // "/a": not applicable here
  Launcher,       // "/L"
  Window,         // "--window [DISPLAY]"
  ForeignWindow,  // "-root" ("--root"), "-window-id ID", XSCREENSAVER_WINDOW
  Setup,          // configuration entry when the program's file name contains "setup"
  Subcommand,     // render, display, palette, image, warp, settings, sound
  Help,
  Version,
  Error,
};

struct Invocation {
  RunMode mode = RunMode::Configure;
  uint64_t windowId = 0;  // Preview / ForeignWindow (0 with -root: the root window)
  bool rootWindow = false;
  std::string file;               // DisplayFile, or the display of Window
  std::string subcommand;         // Subcommand
  std::vector<std::string> args;  // the subcommand's own arguments
  std::string error;              // Error
};

// Parses argv (argv[0] is the program path). xscreensaverWindow is the value of the
// XSCREENSAVER_WINDOW variable or null.
Invocation ParseCommandLine(const std::vector<std::string>& argv, const char* xscreensaverWindow);

// Parses a window id in decimal or 0x-hex; false when it is not one.
bool ParseWindowId(const std::string& text, uint64_t* id);

}  // namespace velmo
