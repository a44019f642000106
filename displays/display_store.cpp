// Display-store operations built on the display file reader and writer.
#include "displays/display_store.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "displays/context.h"
#include "displays/display_file.h"
#include "displays/display_paths.h"
#include "displays/registry_settings.h"
#include "platform/text.h"

namespace velmo {

namespace {

// Makes, captures, imports and loads displays, with ctx.lists as the common workspace: a save
// writes whatever the lists hold at that moment. Making a display therefore empties the lists
// first, while a capture moves the live records out, fills the lists with copies, saves them and
// moves the records back. Saves into the settings folder also change the "Active" setting, so a
// capture reads it before saving and restores it after. Import and the command-line load check
// names and files before they load anything.
constexpr int kLastDefaultType = static_cast<int>(ModuleType::Flow);

// The live lists, set aside while a capture builds its copy in their place.
struct SetAsideLists {
  std::unique_ptr<ModuleRecord> heads[kModuleTypeCount];
  int32_t enabled[kModuleTypeCount];

  // Takes ownership of every chain and leaves empty lists with their drawing flags at 0 for
  // AddModule to fill. Only the head pointers move, so the records keep their addresses. Nothing
  // restores the lists by itself: the caller must reach PutBack, or the live records are destroyed
  // with this object. planeInUse is not set aside.
  explicit SetAsideLists(ModuleLists& lists) {
    for (size_t t = 0; t < kModuleTypeCount; ++t) {
      heads[t] = std::move(lists.heads[t]);
      enabled[t] = lists.drawingEnabled[t];
      lists.drawingEnabled[t] = 0;
    }
  }
  // Releases the copies in the lists and puts the live records back.
  void PutBack(ModuleLists& lists) {
    for (size_t t = 0; t < kModuleTypeCount; ++t) {
      lists.heads[t] = std::move(heads[t]);
      lists.drawingEnabled[t] = enabled[t];
    }
  }
};

// A copy of a live record that keeps the values of this moment (sources set to constant).
void FreezeCopy(ModuleRecord* copy, const ModuleRecord& live) {
  CopyRecordData(*copy, live);
  for (int s = 0; s < kControlSlotCount; ++s) copy->controls.source[s] = 0;
  // A 1 in slot 0 is what makes WriteModuleSectionTo write the custom palette for this plane.
  if (copy->type == ModuleType::Plane) copy->controls.value[0] = 1;
}

// Drops only the last extension: "shows/a.b.VLM" gives "a.b".
std::string StemOf(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace

std::string ReadActiveDisplay(Context& ctx) {
  char name[kDisplayNameSize] = {};
  ReadTextSetting(ctx, "Active", name, sizeof name);
  return std::string(FieldText(name));
}

void WriteActiveDisplay(Context& ctx, const char* name) {
  WriteTextSetting(ctx, "Active", name);
}

int32_t MakeSingleModuleDisplay(Context& ctx, ModuleType type, const char* name) {
  FreeAllModules(ctx.lists);
  for (int32_t& used : ctx.planeInUse) used = 0;
  ModuleRecord* m = AddModule(ctx, type);
  // When AddModule gives null, no plane is marked and the lists are saved without the module.
  if (m != nullptr && type != ModuleType::Plane) ctx.planeInUse[m->plane] = 1;
  DeleteDisplayFile(ctx, name);
  char saved[kDisplayNameSize];
  // The save sanitizes its name argument in place, so the constant name is copied to a writable
  // buffer.
  CopyText(saved, name);
  return SaveDisplayToSettings(ctx, saved);
}

// Each pass replaces the lists and the planes in use, so the records held before the call are gone
// afterwards.
void MakeDefaultDisplays(Context& ctx) {
  for (int t = 0; t <= kLastDefaultType; ++t) {
    char name[kDisplayNameSize];
    std::snprintf(name, sizeof name, "[D] %s", ModuleTypeName(TypeAt(t)));
    MakeSingleModuleDisplay(ctx, TypeAt(t), name);
  }
  MakeSingleModuleDisplay(ctx, ModuleType::Random, kSavedSoundSettings);
}

int32_t CaptureDisplay(Context& ctx) {
  SetAsideLists live(ctx.lists);
  // Lists from Random upward are not copied into the capture.
  for (size_t t = 0; t < Index(ModuleType::Random); ++t)
    for (const ModuleRecord* r = live.heads[t].get(); r != nullptr; r = r->next.get()) {
      ModuleRecord* copy = AddModule(ctx, TypeAt(t));
      if (copy != nullptr) FreezeCopy(copy, *r);
    }
  char name[kDisplayNameSize];
  int32_t n = 0;
  // Stops at the first gap: with #0, #1 and #3 on disk, the new capture is #2.
  for (;; ++n) {
    std::snprintf(name, sizeof name, "Capture #%d", n);
    if (!RegularFileExists(DisplayPath(ctx, name))) break;
  }
  // Read before the save, which overwrites "Active" with the capture's name.
  char active[kDisplayNameSize] = {};
  const bool hadActive = ReadTextSetting(ctx, "Active", active, sizeof active) != 0;
  int32_t saved = SaveDisplayToSettings(ctx, name);
  if (hadActive)
    WriteActiveDisplay(ctx, active);
  else
    WriteSetting(ctx, "Active", kRegSz, nullptr, 0);
  // Cleared whether or not the save worked, so one request leads to one attempt.
  ctx.Sound().captureDisplayRequest = 0;
  // Must follow the save, which reads the copies from ctx.lists.
  live.PutBack(ctx.lists);
  // 0 is a valid capture number, so failure is -1 here and not 0 as in the saves.
  return saved ? n : -1;
}

std::string ImportQuestionText(const std::string& displayName) {
  return "This will overwrite your existing settings for \"" + displayName +
         "\"\n\nDo you wish to proceed?";
}

bool ImportedDisplayName(const std::string& sourcePath, std::string* name, std::string* error) {
  const std::string file = std::filesystem::path(sourcePath).filename().string();
  // The cut is at the last dot: "My.Show.VLM" gives "My.Show", and ".VLM" gives an empty base,
  // which the plain-name test below refuses.
  const size_t dot = file.rfind('.');
  const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  // Tested before CopyText, so a long name is refused rather than cut short.
  if (base.size() >= static_cast<size_t>(kDisplayNameSize)) {
    *error = sourcePath + ": the display name would have " + std::to_string(base.size()) +
             " characters; a display name has at most " + std::to_string(kDisplayNameSize - 1);
    return false;
  }
  char sanitised[kDisplayNameSize];
  CopyText(sanitised, base);
  SanitizeDisplayName(sanitised);
  if (!IsPlainDisplayName(sanitised)) {
    *error = sourcePath + ": the file name gives no display name";
    return false;
  }
  *name = sanitised;
  return true;
}

int32_t ImportDisplayFile(Context& ctx, const std::string& sourcePath, const ImportQuestion& ask,
                          std::string* importedName) {
  namespace fs = std::filesystem;
  ctx.displays.lastError.clear();
  std::error_code ec;
  // With an error_code a failed lookup shows in the status instead of throwing. Symbolic links are
  // followed, so the tests below judge the link's target.
  const fs::file_status source = fs::status(sourcePath, ec);
  if (!fs::exists(source)) {
    ctx.displays.lastError = sourcePath + ": no such file";
    return 0;
  }
  if (fs::is_directory(source)) {
    ctx.displays.lastError = sourcePath + ": is a folder, not a display file";
    return 0;
  }
  if (!fs::is_regular_file(source)) {
    ctx.displays.lastError = sourcePath + ": not a display file (not a regular file)";
    return 0;
  }
  std::string name;
  if (!ImportedDisplayName(sourcePath, &name, &ctx.displays.lastError)) return 0;
  // Set before the question, so the caller has the name even when the import is then refused.
  if (importedName != nullptr) *importedName = name;
  const std::string target = DisplayPath(ctx, name.c_str());
  const bool exists = RegularFileExists(target);
  // The source is already the stored file. copy_file treats copying a file onto itself as an
  // error, so the display is just loaded, without the overwrite question.
  if (exists && fs::equivalent(sourcePath, target, ec)) {
    LoadDisplay(ctx, name.c_str());
    return 1;
  }
  // An empty ask counts as a no, so an existing display is replaced only after an explicit yes.
  if (exists && !(ask && ask(name))) {
    ctx.displays.lastError = target + ": exists; not overwritten";
    return 0;
  }
  fs::copy_file(sourcePath, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    ctx.displays.lastError = target + ": " + ec.message();
    return 0;
  }
  LoadDisplay(ctx, name.c_str());
  return 1;
}

bool DisplayHoldsModules(const Context& ctx) {
  for (size_t t = 0; t < kModuleTypeCount; ++t)
    if (TypeAt(t) != ModuleType::Plane && ctx.lists.heads[t] != nullptr) return true;
  return false;
}

int32_t LoadDisplayArgument(Context& ctx, const std::string& display, std::string* name,
                            std::string* error, std::string* path) {
  std::string file;
  // The settings folder wins: if "Foo" is both a stored display and a file in the working folder,
  // the stored one is taken.
  if (IsPlainDisplayName(display.c_str()) && RegularFileExists(DisplayPath(ctx, display.c_str()))) {
    *name = display;
    file = DisplayPath(ctx, display.c_str());
  } else if (RegularFileExists(display)) {
    *name = StemOf(display);
    file = display;
  } else {
    *error = "no display \"" + display + "\" in " + ctx.folders.settings + ", and no such file";
    return 0;
  }
  // Filled before the load, so *path and *name are set even when the load then fails; when nothing
  // was found, both stay untouched.
  if (path != nullptr) *path = file;
  if (LoadDisplayFile(ctx, file, name->c_str())) return 1;
  *error = ctx.displays.lastError;
  return 0;
}

}  // namespace velmo
