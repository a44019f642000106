// The presets shipped with the program (displays, pictures, palettes, warp grids and alpha
// masks in the subfolders "Settings", "Images", "Palettes", "Warps" and "Blends" of the preset
// folder) and their installation into a user's data folders.
#pragma once

#include <cstdint>
#include <filesystem>

namespace velmo {

struct Context;

// The preset display that a first run makes active.
constexpr const char kFirstPresetDisplay[] = "Aurora Veil";

// The environment variable that, set to "1", keeps a first run from installing the presets
// (tests that want the default displays of an empty settings folder set it).
constexpr const char kNoPresetsVariable[] = "VELMO_NO_PRESETS";

// Copies every file of the preset subfolders into the matching data folder of ctx.folders
// (Settings into the settings folder, Images into the image folder, ...), creating the folders,
// and never replaces a file that exists. Returns the number of files copied, -1 when any copy
// failed.
int32_t InstallPresets(const Context& ctx, const std::filesystem::path& presetFolder);

// What a first run does with the presets: unless VELMO_NO_PRESETS is "1", makes the default
// displays of an empty settings folder, installs the shipped presets (FindPresetFolder) beside
// them and makes kFirstPresetDisplay the active display when it is there.
// 1 when presets were installed, 0 when there are none or they are switched off, -1 on a
// failed copy.
int32_t InstallPresetsOnFirstRun(Context& ctx);

}  // namespace velmo
