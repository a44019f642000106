// Where the program's own files are: the folder of the running program, and the presets
// shipped with it. The build tree keeps the presets in "presets" beside the program; an
// installation keeps them in "../share/velmo/presets" from the program's folder.
#pragma once

#include "platform/export.h"

#include <filesystem>

namespace velmo {

// The folder holding the running executable; empty when it cannot be found.
VELMO_EXPORT std::filesystem::path ProgramFolder();

// The preset folder shipped with the program (subfolders "Settings" for display files,
// "Images", "Palettes", "Warps", "Blends"); empty when none exists.
VELMO_EXPORT std::filesystem::path FindPresetFolder();

}  // namespace velmo
