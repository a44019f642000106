// What the configuration sheet does to the settings and the display store, apart from its
// widgets: the display being edited and its modified mark, the display lists, choosing,
// adding, saving, importing and deleting, the scratch displays of previews and test runs.
// The pages call these; the tests drive them with questions answered in code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "displays/context.h"

namespace velmo::config {

// A Yes/No question (caption, text); true for Yes.
enum class QuestionIcon { Warning, Question, Information };
using AskFn =
    std::function<bool(const std::string& caption, const std::string& text, QuestionIcon icon)>;
// A message the user acknowledges (caption, text).
using TellFn = std::function<void(const std::string& caption, const std::string& text)>;

// The texts of the sheet's questions.
extern const char kDiscardCaption[];
extern const char kDiscardText[];
extern const char kReplaceCaption[];
std::string ReplaceText(const std::string& name);

// Scratch displays of the sheet.
constexpr const char kPreviewDisplay[] = "Preview";
constexpr const char kTestDisplay[] = "Testing Current Settings";
constexpr const char kScratchDisplay[] = "Scratch";

struct SheetOptions {
  std::string programPath;  // the velmo program that previews and test runs start
  AskFn ask;                // unset: every question answers Yes
  TellFn tell;              // unset: messages go to standard error
};

class SheetModel {
 public:
  explicit SheetModel(SheetOptions options);
  ~SheetModel();
  SheetModel(const SheetModel&) = delete;
  SheetModel& operator=(const SheetModel&) = delete;

  // Start-up: settings, the shared block (its dialog count raised), the version record, the
  // default displays and the active display. False (with *error) when the block cannot be
  // opened: the sheet then ends at once.
  bool Open(std::string* error);
  // OK stores the settings; either way the dialog count is lowered and the modules freed.
  void Close(bool ok);

  Context& ctx() { return ctx_; }
  const SheetOptions& options() const { return options_; }
  bool Ask(const std::string& caption, const std::string& text, QuestionIcon icon) const;
  void Tell(const std::string& caption, const std::string& text) const;

  // The display lists: every display file of the settings folder, sorted.
  const std::vector<std::string>& displayNames() const { return names_; }
  void RefreshDisplayNames();
  std::string CurrentName() const;

  bool modified() const { return modified_; }
  void MarkModified() { modified_ = true; }

  // Loads `name` after the discard question (when edits are unsaved) and makes it "Active".
  // False when the user said No or the display could not be loaded; the lists then hold the
  // display they held.
  bool ChooseDisplay(const std::string& name);

  // The Add Module menu: every type but Plane; Symmetry, Tile and Warp need a module of the
  // types Bitmap to Symmetry first. Plug-In libraries are listed by file name.
  static bool OfferedInAddMenu(ModuleType type);
  bool AddMenuTypeEnabled(ModuleType type) const;
  std::vector<std::string> PlugInLibraries() const;
  ModuleRecord* AddModuleOfType(ModuleType type);
  ModuleRecord* AddPlugIn(const std::string& libraryName);

  void SetClearFirst(bool on);
  // After a module's plane changed: the planes used by modules other than Plane modules.
  void RecomputePlanesInUse();

  // Saves into the settings folder under `name` ("Scratch" when empty), asking before an
  // existing display is replaced. Clears the modified mark. False when refused or failed.
  bool Save(const std::string& name);
  // Saves as the display file `path`; only in the settings folder does it join the lists.
  bool SaveAs(const std::string& path);
  // Imports each file in turn (asking before one replaces an existing display).
  int ImportFiles(const std::vector<std::string>& paths);
  // Deletes the current display's file and takes it off the lists; the first remaining
  // display is then loaded.
  bool DeleteCurrentDisplay();
  // "Set to Random Play Mode".
  bool SetRandomPlayMode();
  bool IsRandomPlayActive() const;

  // The current lists saved as "Preview", "Active" unchanged.
  bool SavePreviewDisplay();
  // Test runs: saves "Testing Current Settings" (only `module` when given, except a Random
  // module) into a folder of its own and returns the file for `velmo /S FILE`, remembering
  // "Active". EndTestRun deletes it and any copy in the settings folder, sets "Active" back
  // and refills the lists.
  std::string BeginTestRun(const ModuleRecord* module);
  void EndTestRun();
  bool testing() const { return testing_; }

  // " w/Sonivar" included when the block reports an analyser version.
  std::string Caption() const;
  // The video-mode colour depth of the first device (or the screen).
  int32_t ConfiguredBits();
  bool SoundSynchronized() const;

 private:
  bool SaveUnderName(const char* name);
  bool SaveTestDisplay(const ModuleRecord* module);
  void AddName(const std::string& name);

  SheetOptions options_;
  Context ctx_;
  bool opened_ = false;
  bool modified_ = false;
  bool testing_ = false;
  std::string activeBeforeTest_;
  std::string testFolder_;
  std::vector<std::string> names_;
};

// The status text of the Choose Display page for a colour depth.
std::string ConfigurationStatusText(int32_t bits);

}  // namespace velmo::config
