// The display file: reading a display into the module lists, writing the lists back, the
// plane's custom palette sections, and the section test that tells Random and sequencer
// displays apart.
//
// Layout on disk (profile text, CRLF): "Header" with Magic and ClearFirst first, then one
// section per module in type order and list order, each "PlaneCol" section just before its
// Plane section; a sequencer display has one "Sequencer" section with its items.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>

#include "engine/module_record.h"

namespace velmo {

struct Context;

// The Magic value of the Header section (hexadecimal 69004200).
constexpr int32_t kDisplayMagic = 1761624576;
// Buffer sizes of profile reads: control lines, sequence item names, paths.
constexpr int kControlLineSize = 80;
constexpr int kItemNameSize = 128;

// Loads the display file of `name` from the settings folder. 1 when it was read; 0 when the
// file does not exist (the lists are untouched) or a Plug-In section was refused or could
// not be loaded (ctx.displays.lastError says which and why).
VELMO_EXPORT int32_t LoadDisplay(Context& ctx, const char* name);
// The same from any file; `name` becomes the current display name.
int32_t LoadDisplayFile(Context& ctx, const std::string& path, const char* name);

// Writes the display file of `name` (a buffer of 128 bytes, sanitised in place) in `folder`
// from the module lists; in the settings folder the name also becomes "Active". 1 when the
// header was written.
VELMO_EXPORT int32_t SaveDisplay(Context& ctx, char* name, const char* folder);
VELMO_EXPORT int32_t SaveDisplayToSettings(Context& ctx, char* name);
// Writes the module's section (and, for a Plane with a custom palette, its "PlaneCol"
// section first). A Plane whose plane is not in use is not written.
void WriteModuleSection(Context& ctx, const ModuleRecord& module, const std::string& path);
// The integer "Used" of `section` in the display file of `name`; 0 when missing.
VELMO_EXPORT int32_t DisplayHasSection(const Context& ctx, const char* name, const char* section);

// The 24 "Custom" keys of "PlaneCol1".."PlaneCol3" for plane 0..2. Reading sets both the
// display and the custom palette of the plane (flags 1), or changes nothing and gives 0 when
// a key is missing or fails its check. Writing stores the display palette.
int32_t ReadCustomPalette(Context& ctx, const std::string& path, int plane);
int32_t WriteCustomPalette(Context& ctx, const std::string& path, int plane);

// True when a stored PluginPath names a file inside the plug-ins folder: a plain file name,
// no folder separator, no "..".
bool IsPlainPlugInName(const char* pluginPath);

}  // namespace velmo
