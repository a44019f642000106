// The configuration sheet's work on settings and displays. Every question goes through the
// injected ask function so that the pages never block inside this file.
#include "config/sheet_model.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "displays/data_folders.h"
#include "displays/display_file.h"
#include "displays/display_paths.h"
#include "displays/display_store.h"
#include "displays/plugin_loader.h"
#include "displays/registry_settings.h"
#include "engine/palette.h"
#include "platform/file_lists.h"

namespace velmo::config {

namespace fs = std::filesystem;

// Carries out the sheet's work on one program context: opening and closing the session, loading,
// saving, importing and deleting displays, adding modules and preparing test runs. The current
// display lives in ctx_, modified_ tells whether it has unsaved changes, and names_ holds the
// display names offered to the user. Open comes first, and Close ends a test run still going and
// gives up the shared sound block. Saves made for a preview or a test must leave the user's
// current and active display as they were, so those names are noted and put back.
const char kDiscardCaption[] = "Discard changes?";
const char kDiscardText[] =
    "Proceeding will cause the changes you've made to the current display to be lost.\n\n"
    "Are you sure want to discard your changes?";
const char kReplaceCaption[] = "Replace Existing Settings?";

std::string ReplaceText(const std::string& name) {
  return "Are you sure you want to overwrite the existing settings for " + name + "?";
}

namespace {

constexpr char kVersionKey[] = "Software\\Velmo";

// Cuts the text to size - 1 characters and ends it with a null. Going through "%s" keeps a percent
// sign in a name from being read as a format.
void CopyName(char* out, size_t size, const std::string& text) {
  std::snprintf(out, size, "%s", text.c_str());
}

}  // namespace

SheetModel::SheetModel(SheetOptions options) : options_(std::move(options)) {}

// A model destroyed while still open is closed as if cancelled, without saving the settings.
SheetModel::~SheetModel() {
  if (opened_) Close(false);
}

// With no ask function set the answer is yes, so overwriting and discarding go ahead unasked.
bool SheetModel::Ask(const std::string& caption, const std::string& text, QuestionIcon icon) const {
  return options_.ask ? options_.ask(caption, text, icon) : true;
}

void SheetModel::Tell(const std::string& caption, const std::string& text) const {
  if (options_.tell)
    options_.tell(caption, text);
  else
    std::fprintf(stderr, "velmo: %s: %s\n", caption.c_str(), text.c_str());
}

bool SheetModel::Open(std::string* error) {
  ctx_.commandLine = {options_.programPath};
  FreeAllModules(ctx_.lists);
  // A plug-in missing an export is said here; saver processes stay silent about it.
  SetMissingExportReport(
      ctx_, [this](const std::string& caption, const std::string& text) { Tell(caption, text); });
  StartProgramSettings(ctx_);
  SoundBlockView block;
  // Failing here leaves opened_ false and the dialog uncounted, so a later Close does nothing.
  if (!OpenSoundBlock(block, error)) return false;
  ctx_.UseSharedSoundBlock(std::move(block));
  ctx_.configDialogRunning = 1;
  CountDialogStart(ctx_.Sound());
  const ProgramVersion v = BuildVersion();
  WriteDwordToKey(ctx_, RegistryRoot::CurrentUser, kVersionKey, "Current Version", v.major);
  WriteDwordToKey(ctx_, RegistryRoot::CurrentUser, kVersionKey, "Build", v.minor);
  // As at every program start, each plane shows a random palette until a display sets it.
  InitializePalettes(ctx_);
  GetRegistrySettings(ctx_);
  RefreshDisplayNames();
  opened_ = true;
  return true;
}

void SheetModel::Close(bool ok) {
  if (!opened_) return;
  opened_ = false;
  // Comes before the settings are saved and the modules freed, because ending the run still works
  // on the context to restore the active display.
  if (testing_) EndTestRun();
  if (ok) SaveRegistrySettings(ctx_);
  // The count lives in the sound block in use, so it has to be lowered before the context changes
  // over to a private block.
  CountDialogEnd(ctx_.Sound());
  FreeAllModules(ctx_.lists);
  ctx_.UsePrivateSoundBlock();
}

void SheetModel::RefreshDisplayNames() {
  names_.clear();
  for (const FileMatch& m : ListMatches(std::string(ctx_.folders.settings) + "/*.VLM"))
    names_.push_back(m.name.substr(0, m.name.size() - 4));
}

// Adds a saved or imported display without reading the folder again. A name already listed is
// ignored, and sorting goes by character code, so "Zebra" comes before "apple".
void SheetModel::AddName(const std::string& name) {
  if (std::find(names_.begin(), names_.end(), name) != names_.end()) return;
  names_.push_back(name);
  std::sort(names_.begin(), names_.end());
}

std::string SheetModel::CurrentName() const {
  return ctx_.displays.currentName;
}

// Returns false when the user keeps the changes or the load fails. The active name is written and
// modified_ cleared only after a successful load.
bool SheetModel::ChooseDisplay(const std::string& name) {
  if (modified_ && !Ask(kDiscardCaption, kDiscardText, QuestionIcon::Warning)) return false;
  if (!LoadDisplay(ctx_, name.c_str())) {
    if (!ctx_.displays.lastError.empty()) Tell("Display not loaded", ctx_.displays.lastError);
    return false;
  }
  WriteActiveDisplay(ctx_, name.c_str());
  modified_ = false;
  return true;
}

bool SheetModel::OfferedInAddMenu(ModuleType type) {
  return type != ModuleType::Plane && type != ModuleType::PlugIn;
}

bool SheetModel::AddMenuTypeEnabled(ModuleType type) const {
  if (type != ModuleType::Symmetry && type != ModuleType::Tile && type != ModuleType::Warp)
    return true;
  // Symmetry, Tile and Warp can be added only once a module exists whose type lies between Bitmap
  // and Symmetry. The loop relies on the order of the enum, so moving a type there changes the
  // menu.
  for (size_t t = Index(ModuleType::Bitmap); t <= Index(ModuleType::Symmetry); ++t)
    if (ctx_.lists.heads[t] != nullptr) return true;
  return false;
}

std::vector<std::string> SheetModel::PlugInLibraries() const {
  std::vector<std::string> out;
  for (const PlugInMenuItem& item : FillPlugInMenu(ctx_)) out.push_back(item.fileName);
  return out;
}

ModuleRecord* SheetModel::AddModuleOfType(ModuleType type) {
  ModuleRecord* record = AddModule(ctx_, type);
  if (record == nullptr) return nullptr;
  ctx_.lists.drawingEnabled[Index(type)] = 1;
  // planeInUse has entries for planes 0 to 2 only; a module with a higher plane number sets no
  // flag.
  if (type != ModuleType::Plane && record->plane < 3) ctx_.planeInUse[record->plane] = 1;
  modified_ = true;
  return record;
}

ModuleRecord* SheetModel::AddPlugIn(const std::string& libraryName) {
  // The record is added first because the loader works on it. If loading fails it is removed again
  // by name, and the pointer must not be used after that.
  ModuleRecord* record = AddModuleOfType(ModuleType::PlugIn);
  if (record == nullptr) return nullptr;
  CopyName(record->pluginPath, sizeof record->pluginPath, libraryName);
  if (ctx_.services.loadPlugIn != nullptr && !ctx_.services.loadPlugIn(ctx_, record)) {
    RemoveModule(ctx_, record->name);
    Tell("Plug-In not loaded", libraryName + " could not be loaded");
    return nullptr;
  }
  return record;
}

void SheetModel::SetClearFirst(bool on) {
  ctx_.clearFirst = on ? 1 : 0;
  modified_ = true;
}

// Counts again from zero, since one flag may stand for several modules: a plane stays in use as
// long as one module is still on it.
void SheetModel::RecomputePlanesInUse() {
  for (int32_t& used : ctx_.planeInUse) used = 0;
  ForEachModule(ctx_.lists, [&](ModuleRecord* r) {
    if (r->type != ModuleType::Plane && r->plane < 3) ctx_.planeInUse[r->plane] = 1;
  });
}

bool SheetModel::SaveUnderName(const char* name) {
  char buffer[kDisplayNameSize];
  CopyName(buffer, sizeof buffer, name);
  return SaveDisplayToSettings(ctx_, buffer) != 0;
}

bool SheetModel::Save(const std::string& requested) {
  char name[kDisplayNameSize];
  CopyName(name, sizeof name, requested.empty() ? kScratchDisplay : requested);
  // Cleaned before the lookup, so that the question and the list deal with the name really written
  // to disk.
  SanitizeDisplayName(name);
  const bool listed = std::find(names_.begin(), names_.end(), name) != names_.end();
  if (listed && !Ask(kReplaceCaption, ReplaceText(name), QuestionIcon::Question)) return false;
  if (!SaveDisplayToSettings(ctx_, name)) {
    Tell("Display not saved", ctx_.displays.lastError);
    return false;
  }
  // The current name changes only after a successful save; a refused question or an error leaves
  // the display under its former name and still modified.
  CopyName(ctx_.displays.currentName, sizeof ctx_.displays.currentName, name);
  AddName(name);
  modified_ = false;
  return true;
}

bool SheetModel::SaveAs(const std::string& path) {
  const fs::path file(path);
  std::string folder = file.parent_path().string();
  char name[kDisplayNameSize];
  std::string stem = file.filename().string();
  // The ending is dropped in either case: "Night.vlm" gives "Night". A file called just ".vlm" is
  // not longer than four characters and keeps its name.
  if (stem.size() > 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".VLM") == 0)
    stem.resize(stem.size() - 4);
  CopyName(name, sizeof name, stem);
  if (!SaveDisplay(ctx_, name, folder.c_str())) {
    Tell("Display not saved", ctx_.displays.lastError);
    return false;
  }
  std::error_code ec;
  // Compares the folders themselves and not their spelling, so a path through a link also counts
  // as the settings folder. An error gives false, and the display is then treated as saved
  // elsewhere and not listed.
  if (fs::equivalent(folder, ctx_.folders.settings, ec)) {
    // Only a path that reaches the settings folder under another spelling writes the active name
    // here.
    if (strcasecmp(folder.c_str(), ctx_.folders.settings) != 0) WriteActiveDisplay(ctx_, name);
    CopyName(ctx_.displays.currentName, sizeof ctx_.displays.currentName, name);
    AddName(name);
  }
  modified_ = false;
  return true;
}

// Returns how many files were imported. A failure does not end the loop, and one that leaves no
// error text is passed over silently.
int SheetModel::ImportFiles(const std::vector<std::string>& paths) {
  int imported = 0;
  auto ask = [this](const std::string& display) {
    return Ask(kImportQuestionCaption, ImportQuestionText(display), QuestionIcon::Question);
  };
  for (const std::string& path : paths) {
    if (ImportDisplayFile(ctx_, path, ask)) {
      ++imported;
      AddName(CurrentName());
      modified_ = false;
    } else if (!ctx_.displays.lastError.empty()) {
      Tell("Import failed", ctx_.displays.lastError);
    }
  }
  return imported;
}

bool SheetModel::DeleteCurrentDisplay() {
  const std::string name = CurrentName();
  if (name.empty() || !DeleteDisplayFile(ctx_, name.c_str())) return false;
  names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
  // Cleared before the next display is chosen, or ChooseDisplay would ask about losing changes to
  // a display that is already deleted.
  modified_ = false;
  if (!names_.empty()) ChooseDisplay(names_.front());
  return true;
}

bool SheetModel::SetRandomPlayMode() {
  if (modified_ && !Ask(kDiscardCaption, kDiscardText, QuestionIcon::Warning)) return false;
  if (!LoadDisplay(ctx_, kSavedSoundSettings)) {
    // When the display cannot be loaded, as before its first use, one with a single Random module
    // is made under that name and listed.
    if (!MakeSingleModuleDisplay(ctx_, ModuleType::Random, kSavedSoundSettings)) return false;
    CopyName(ctx_.displays.currentName, sizeof ctx_.displays.currentName, kSavedSoundSettings);
    AddName(kSavedSoundSettings);
  }
  WriteActiveDisplay(ctx_, kSavedSoundSettings);
  modified_ = false;
  return true;
}

bool SheetModel::IsRandomPlayActive() const {
  return CurrentName() == kSavedSoundSettings;
}

bool SheetModel::SavePreviewDisplay() {
  // Both names are read before the save and written back after it, whether or not it succeeded.
  const std::string active = ReadActiveDisplay(ctx_);
  const std::string current = CurrentName();
  const bool saved = SaveUnderName(kPreviewDisplay);
  WriteActiveDisplay(ctx_, active.c_str());
  CopyName(ctx_.displays.currentName, sizeof ctx_.displays.currentName, current);
  return saved;
}

bool SheetModel::SaveTestDisplay(const ModuleRecord* module) {
  char name[kDisplayNameSize];
  CopyName(name, sizeof name, kTestDisplay);
  // The whole display, or one run by a Random module, is saved from the lists as they stand.
  if (module == nullptr || module->type == ModuleType::Random)
    return SaveDisplay(ctx_, name, testFolder_.c_str()) != 0;
  // A display holding that module alone: the lists are set aside for the save, which writes
  // a copy of the module from a list of its own.
  std::array<std::unique_ptr<ModuleRecord>, kModuleTypeCount> heads;
  // Moving the pointers leaves the records where they are in memory, so module stays valid for the
  // copy below. Every path after this must reach the loop that moves them back, which is why a
  // failed AddModule does not return early.
  for (size_t t = 0; t < kModuleTypeCount; ++t) heads[t] = std::move(ctx_.lists.heads[t]);
  const size_t type = Index(module->type);
  // The drawing flag and the plane flags are kept as well, because they are changed for the lone
  // module.
  const int32_t enabled = ctx_.lists.drawingEnabled[type];
  int32_t planes[3];
  std::copy(std::begin(ctx_.planeInUse), std::end(ctx_.planeInUse), planes);
  ModuleRecord* lone = AddModule(ctx_, module->type);
  if (lone != nullptr) CopyRecordData(*lone, *module);
  // The saved display then claims only the planes of that one module: a module on plane 2 gives 0,
  // 0, 1.
  RecomputePlanesInUse();
  const bool saved = lone != nullptr && SaveDisplay(ctx_, name, testFolder_.c_str()) != 0;
  // Moving the old heads back destroys the lone record, so lone must not be used from here on.
  for (size_t t = 0; t < kModuleTypeCount; ++t) ctx_.lists.heads[t] = std::move(heads[t]);
  ctx_.lists.drawingEnabled[type] = enabled;
  std::copy(planes, planes + 3, ctx_.planeInUse);
  return saved;
}

std::string SheetModel::BeginTestRun(const ModuleRecord* module) {
  // Noted only when no run is going on. A second test started during the first would otherwise
  // note the temporary test display as the user's choice.
  if (!testing_) activeBeforeTest_ = ReadActiveDisplay(ctx_);
  testing_ = true;
  // The saver's display-file run copies the file into the settings folder as the test
  // display and makes it active for the run; the file itself waits in a folder of ours.
  std::error_code ec;
  if (testFolder_.empty()) {
    static int runs = 0;
    // The process ID keeps two running sheets apart, and the counter keeps the runs of one process
    // apart. A test repeated before the last one has ended uses the same folder again.
    testFolder_ = (fs::temp_directory_path(ec) /
                   ("velmo-test-run-" + std::to_string(getpid()) + "-" + std::to_string(++runs)))
                      .string();
  }
  fs::create_directories(testFolder_, ec);
  const std::string current = CurrentName();
  const bool saved = !ec && SaveTestDisplay(module);
  CopyName(ctx_.displays.currentName, sizeof ctx_.displays.currentName, current);
  if (!saved) {
    // Reported before EndTestRun, which clears the folder name used in this message.
    Tell("Test not started", ctx_.displays.lastError.empty()
                                 ? "cannot write the test display in " + testFolder_
                                 : ctx_.displays.lastError);
    EndTestRun();
    return {};
  }
  return testFolder_ + "/" + kTestDisplay + ".VLM";
}

void SheetModel::EndTestRun() {
  if (!testing_) return;
  testing_ = false;
  std::error_code ec;
  if (!testFolder_.empty()) fs::remove_all(testFolder_, ec);
  testFolder_.clear();
  // Removes the copy in the settings folder before the names are read again, so the test display
  // does not turn up in the lists.
  DeleteDisplayFile(ctx_, kTestDisplay);
  WriteActiveDisplay(ctx_, activeBeforeTest_.c_str());
  RefreshDisplayNames();
}

std::string SheetModel::Caption() const {
  const ProgramVersion v = BuildVersion();
  char text[160];
  std::snprintf(text, sizeof text, "The Velmaric Screen Saver v%04d.%04d", v.major, v.minor);
  const uint16_t* analyser = ctx_.Sound().analyserVersion;
  // Two zeros mean there is no analyser version to show. Numbers are padded to four digits, so 1
  // and 12 appear as v0001.0012.
  if (analyser[0] == 0 && analyser[1] == 0) return text;
  char full[200];
  std::snprintf(full, sizeof full, "%s w/Sonivar v%04d.%04d", text, analyser[0], analyser[1]);
  return full;
}

// Gives the color depth from the stored mode record. If the record cannot be read or holds 0, the
// screen's own depth is used, and 24 when no service can tell.
int32_t SheetModel::ConfiguredBits() {
  uint8_t mode[kModeRecordSize];
  if (ReadSetting(ctx_, kPrimaryDeviceName, kRegBinary, mode, sizeof mode)) {
    uint32_t bits = 0;
    std::memcpy(&bits, mode + kModeRecordBitsOffset, sizeof bits);
    if (bits != 0) return static_cast<int32_t>(bits);
  }
  return ctx_.services.screenBits ? ctx_.services.screenBits(ctx_) : 24;
}

bool SheetModel::SoundSynchronized() const {
  if (ctx_.Sound().displaySoundFlag != 0) return true;
  const ModuleRecord* random = ctx_.lists.Head(ModuleType::Random);
  // The used flag is tested too, so a 2 left in a control that is not in use does not count.
  return random != nullptr && random->controls.used[0] && random->controls.value[0] == 2;
}

std::string ConfigurationStatusText(int32_t bits) {
  if (bits == 24)
    return "Velmo is configured to run in a True Color (24 bit) video mode.  All color effects "
           "are available in this video mode.\r\n\r\nTo increase or decrease your frame rate use "
           "the 'Image Quality' slider in the 'Auxiliary Settings' panel.";
  if (bits == 8)
    return "Velmo is configured to run in a 256 color video mode.  This mode is the fastest but "
           "some color effects are only available when running in High Color (16 bit) or True "
           "Color (24 or 32 bit) color video mode.\r\n\r\nIf you want to change the mode that "
           "Velmo runs in, use the 'Video Mode' panel.";
  // Every depth other than 24 and 8 ends here with its number in the text, so 16 and 32 share one
  // wording.
  char text[512];
  std::snprintf(text, sizeof text,
                "Velmo is configured to run in a %lu bit color video mode.  A 256 color mode "
                "would be quite a bit faster and a True Color (24 bit) mode would be somewhat "
                "faster yet would still support all the color effects.\r\n\r\nIf you you want "
                "to change the mode that Velmo runs in, use the 'Video Mode' panel.",
                static_cast<unsigned long>(bits));
  return text;
}

}  // namespace velmo::config
