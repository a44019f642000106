// Pieces of the display-file reader and writer shared by its source files: the same
// operations as display_file.h on a profile file held in memory.
#pragma once

#include <cstdint>

#include "engine/module_record.h"

namespace velmo {

struct Context;
class ProfileFile;

int32_t ReadCustomPaletteFrom(Context& ctx, const ProfileFile& file, int plane);
void WriteCustomPaletteTo(const Context& ctx, ProfileFile& file, int plane);
void WriteModuleSectionTo(const Context& ctx, const ModuleRecord& module, ProfileFile& file);

}  // namespace velmo
