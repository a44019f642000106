// The display store built on display files: single-module and default displays, the capture
// of the running display, importing display files, the "Active" display and the display
// half of the start-up settings step.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <string>

#include "engine/module_record.h"

namespace velmo {

struct Context;

// Name of the stock Random display, made with the default displays.
constexpr const char kSavedSoundSettings[] = "[R] Saved Sound Settings";

// The registry value "Active" (up to 127 characters; empty when missing), and its writer.
VELMO_EXPORT std::string ReadActiveDisplay(Context& ctx);
VELMO_EXPORT void WriteActiveDisplay(Context& ctx, const char* name);

// Empties the lists, adds one module of `type` with default controls on plane 0, deletes the
// display file of `name` and saves the lists under it into the settings folder (which makes
// it "Active"). 1 when saved.
VELMO_EXPORT int32_t MakeSingleModuleDisplay(Context& ctx, ModuleType type, const char* name);
// "[D] Bitmap" .. "[D] Flow" (one per type 0..11), then "[R] Saved Sound Settings", which is
// left active.
VELMO_EXPORT void MakeDefaultDisplays(Context& ctx);

// Saves a frozen copy of the running display (every source Set, Plane palettes saved with
// the display) as "Capture #N" with the first free N, leaving "Active" as it was. The live
// lists are untouched. Returns N, or -1 when nothing could be saved.
int32_t CaptureDisplay(Context& ctx);

// The overwrite question of an import: the name of the display that exists already; true
// to go on.
using ImportQuestion = std::function<bool(const std::string& displayName)>;
// The texts of that question.
constexpr const char kImportQuestionCaption[] = "Settings by this name already exist!";
VELMO_EXPORT std::string ImportQuestionText(const std::string& displayName);
// The display name that importing `sourcePath` gives: its file name without folder and
// extension, sanitised as saving sanitises names. False with the reason (naming the file)
// when that leaves no name the settings folder can hold: an empty name, "." or "..", or
// more than 127 characters.
bool ImportedDisplayName(const std::string& sourcePath, std::string* name, std::string* error);
// Copies the file into the settings folder under ImportedDisplayName, asking first when that
// display exists, then loads it. 1 when the copy was made (*importedName, when given, gets
// the name); 0 when refused or the copy failed (ctx.displays.lastError says why).
VELMO_EXPORT int32_t ImportDisplayFile(Context& ctx, const std::string& sourcePath,
                                       const ImportQuestion& ask,
                                       std::string* importedName = nullptr);

// True when the lists hold a module besides the three Plane modules that every load makes:
// false after loading a file with no module section (an empty file, random bytes).
VELMO_EXPORT bool DisplayHoldsModules(const Context& ctx);

// Loads DISPLAY as a command line names it: a display of the settings folder by its name,
// else a display file by its path. 1 when loaded; *name gets the display's name and *path,
// when given, the file read. On failure *error says why.
VELMO_EXPORT int32_t LoadDisplayArgument(Context& ctx, const std::string& display,
                                         std::string* name, std::string* error,
                                         std::string* path = nullptr);

// The display half of the start-up settings step (LoadStartupDisplay, EnsureDrawableDisplay)
// is declared with the settings in displays/registry_settings.h.

}  // namespace velmo
