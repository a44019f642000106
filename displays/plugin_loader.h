// Plug-In modules: loading a record's library from the plug-ins folder, binding its exports
// as the record's operations (each call guarded against the plug-in crashing), the callback
// table it receives, and the list of libraries the editor offers.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmo {

struct Context;
struct Engine;
struct ModuleRecord;
class LibraryHandle;

// The file names plug-in libraries have.
constexpr const char* kPlugInPattern = "*.so";
// The command number of the first item of the "Plug-Ins" menu; at most 30 items are offered.
constexpr int32_t kFirstPlugInCommand = 301;
constexpr int32_t kPlugInCommandCount = 30;

// Why a plug-in was not loaded, as the configuration sheet shows it.
constexpr const char* kMissingExportCaption = "Invalid Plug-In Module";
std::string MissingExportText(const char* exportName);

// Who hears about a missing export: nobody (the saver, the default) or, in the
// configuration sheet, a function showing the message box.
using MissingExportReport =
    std::function<void(const std::string& caption, const std::string& text)>;
VELMO_EXPORT void SetMissingExportReport(Context& ctx, MissingExportReport report);

// The address of `exportName` in `library`, or null after reporting it missing.
void* ReportMissingExport(Context& ctx, const LibraryHandle& library, const char* exportName);

// Loads the library named by `record->pluginPath` from the plug-ins folder into the record,
// binds its operations, registers the callbacks and defines its controls (then "Strength").
// False when the path is empty or not a plain file name, the library does not load, an
// export is missing, or the plug-in crashed while registering or defining its controls; the
// reason is in `error` when given.
bool LoadPlugIn(Context& ctx, ModuleRecord* record, std::string* error = nullptr);

// The colour value that selects palette index `index` (16 bits used): 0x10FF0000 | index.
uint32_t PaletteIndexColour(int32_t index);

// The libraries in the plug-ins folder, as the editor's "Plug-Ins" menu lists them.
struct PlugInMenuItem {
  int32_t command = 0;   // kFirstPlugInCommand + position
  std::string fileName;  // without the folder
};
VELMO_EXPORT std::vector<PlugInMenuItem> FillPlugInMenu(const Context& ctx);

}  // namespace velmo
