// The data folders: their values in the program's key, the first run that creates the key
// and the folders for a new user, and the copy of the folder values in ctx.folders.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>

namespace velmo {

struct Context;

// The default installation folder ("VelmoDir"): $XDG_DATA_HOME/velmo, else
// $HOME/.local/share/velmo.
VELMO_EXPORT std::string DefaultInstallFolder();

// First run: when the program's key does not exist, creates it with the folder values of
// a default installation ("VelmoDir", "Palette", "Image", "WarpDir", "VelmoSav",
// "PlugInDir", "BlendDir", "Capture") and "HomingRate" = 10, and creates those folders.
// Then fills ctx.folders, and after creating the key installs the shipped presets
// (InstallPresetsOnFirstRun, displays/presets.h). 1 when this call created the key, 0 when it
// existed, -1 when the store could not be written.
VELMO_EXPORT int32_t EnsureFirstRun(Context& ctx);

// Fills ctx.folders from the folder values; a missing value gives an empty folder, except
// the screen-shot folder, which defaults to "VelmoDir" followed by "/Screen Shots".
void ReadDataFolders(Context& ctx);

// What a run mode does first (after setting ctx.commandLine): EnsureFirstRun (which fills
// ctx.folders), then SetStartupValues.
VELMO_EXPORT void StartProgramSettings(Context& ctx);

}  // namespace velmo
