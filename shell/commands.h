// Entry points of the run modes and the tool subcommands. Each lives in its own file;
// args excludes the program and the subcommand word. Each returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace velmo {

using Args = std::vector<std::string>;

int RunRenderCommand(const Args& args);
int RunDisplayCommand(const Args& args);
int RunPaletteCommand(const Args& args);
int RunImageCommand(const Args& args);
int RunWarpCommand(const Args& args);
int RunSettingsCommand(const Args& args);
int RunSoundCommand(const Args& args);
int RunVideoCommand(const Args& args);

// Run modes that show displays or dialogs.
int RunSaverMode(const Invocation& inv);
// argv is the whole command line, argv[0] the program.
int RunConfigureMode(const Invocation& inv, const std::vector<std::string>& argv);

// Prints "velmo: WHAT is not built yet" and returns 2.
int NotBuiltYet(const std::string& what);
// Prints "velmo: MESSAGE" to standard error and returns status.
int Fail(int status, const std::string& message);

}  // namespace velmo
