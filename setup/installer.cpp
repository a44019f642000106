// The install steps in their order, with the progress each one reaches and its status line.
#include "setup/installer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "displays/data_folders.h"
#include "displays/presets.h"
#include "displays/registry_settings.h"
#include "platform/program_files.h"
#include "platform/settings_store.h"
#include "setup/desktop_entries.h"
#include "setup/file_ops.h"
#include "setup/install_log.h"
#include "setup/video_choice.h"
#include "setup/xscreensaver_file.h"

namespace velmo::setup {

namespace fs = std::filesystem;

namespace {

// Carries out an installation from start to end and gathers the facts and default choices it
// starts from. RunInstall builds one Installer, whose Run calls the steps in a fixed order; they
// share the options, the settings store, the install log and the result. Failing to set up the
// folder values or to install the main program ends the run with an error and caption, while
// failures in later steps become notes at most. Run saves the log on each of these ways out, so a
// broken-off installation is recorded too. GatherFacts, DefaultOptions and PrepareInstallFolder
// serve the time before the run.
const std::string kProgramKey = std::string("Control Panel\\") + kProgramKeyName;
constexpr const char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmo";
constexpr const char kOwnKey[] = "Software\\Velmo";
constexpr const char kSonivarKey[] = "Software\\Sonivar";
constexpr const char kDisplayEntry[] = "velmo-display.desktop";

// The folder values in the order they are written, with their folder below "VelmoDir".
struct FolderValue {
  const char* name;
  const char* subfolder;
};
// WriteFolderValues goes through this table twice, once to make the folders and once to store
// their paths. With the installation folder /v, the row {"Image", "Images"} makes /v/Images and
// stores that path as the value "Image".
constexpr FolderValue kFolderValues[] = {
    {"Palette", "Palettes"},  {"Image", "Images"},      {"WarpDir", "Warps"},
    {"VelmoSav", "Settings"}, {"PlugInDir", "PlugIns"}, {"BlendDir", "Blends"},
};

// Preset subfolders, the folder value each goes to and its share of the progress bar.
struct PresetKind {
  // Names the folder both below the preset source and below the shared copy in the prefix.
  const char* subfolder;
  // This is handed to Sub(), so it is a folder below the installation folder and not the name of a
  // stored value: "Settings" here, where kFolderValues has "VelmoSav" for the same folder.
  const char* folderValue;
  int from, to;
};
// The ranges join without gaps and end at 80, the percentage at which InstallProgram goes on; a
// new row has to keep both true or the progress bar jumps back.
constexpr PresetKind kPresetKinds[] = {
    {"Settings", "Settings", 0, 60}, {"Images", "Images", 60, 65}, {"Palettes", "Palettes", 65, 70},
    {"Warps", "Warps", 70, 75},      {"Blends", "Blends", 75, 80},
};

void PutString(StoreKey& key, const char* name, const std::string& text) {
  // The size counts the terminating NUL as part of the stored string; StoredString cuts it off
  // again when reading.
  SetValue(key, name, kRegSz, text.c_str(), text.size() + 1);
}
void PutDword(StoreKey& key, const char* name, uint32_t v) {
  // Spelled out byte by byte, lowest first, so the stored form does not depend on the machine: 14
  // is stored as 0E 00 00 00.
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  SetValue(key, name, kRegDword, b, 4);
}

// Removes a key and everything below it from a document.
void RemoveTree(StoreDocument& doc, const std::string& path) {
  // Goes depth first, so a key is removed after the keys below it.
  for (const std::string& sub : doc.Subkeys(path)) RemoveTree(doc, path + "\\" + sub);
  doc.RemoveKey(path);
}

// Reads from the CurrentUser root. A missing value and an empty one both give an empty string, and
// data stored without a NUL is taken whole.
std::string StoredString(SettingsStore& store, const std::string& key, const char* name) {
  StoreValue v;
  if (store.QueryValue(RegistryRoot::CurrentUser, key, name, &v) != kRegOk) return {};
  std::string s(v.data.begin(), v.data.end());
  size_t nul = s.find('\0');
  return nul == std::string::npos ? s : s.substr(0, nul);
}

fs::path Home() {
  const char* home = std::getenv("HOME");
  // A HOME that is unset or relative is not used, so the paths built on this result are absolute
  // in either case.
  return home != nullptr && home[0] == '/' ? fs::path(home) : fs::path("/tmp");
}

// A program file beside setup or, for libraries of an installed setup, in ../lib.
fs::path FindProgramFile(const fs::path& source, const std::string& name) {
  std::error_code ec;
  // The folder of setup itself comes first. When setup runs from PREFIX/bin, the second place is
  // PREFIX/lib, where InstallProgram puts the libraries.
  for (const fs::path& p : {source / name, source.parent_path() / "lib" / name})
    if (fs::is_regular_file(p, ec)) return p;
  return {};
}

// A command word for the xscreensaver file, which runs hacks through the shell.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_./-+=:,@") == std::string::npos)
    return word;
  // Inside single quotes the shell takes all characters literally except the single quote, which
  // has to close the quotes, appear escaped and open them again: it's becomes 'it'\''s'. An empty
  // word becomes '' and so still counts as an argument.
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The state of a single run. Steps report through Status, Note and result_, and whatever they
// create has to reach log_ before Run's finish saves it.
class Installer {
 public:
  Installer(const InstallOptions& o, const ProgressFn& progress, const AskFn& ask)
      : o_(o), progress_(progress), ask_(ask) {}

  InstallResult Run();

 private:
  void Status(int percent, const std::string& text) {
    percent_ = percent;
    if (progress_) progress_(percent, text);
  }
  // Notes do not stop the run; they are collected for the caller to show beside the result.
  void Note(const std::string& text) { result_.notes.push_back(text); }
  fs::path Bin() const { return o_.prefix / "bin"; }
  fs::path Lib() const { return o_.prefix / "lib"; }
  fs::path Sub(const char* name) const { return o_.installFolder / name; }

  void LoadEarlierLogs();
  bool WriteFolderValues();
  void CopyPresets();
  bool InstallProgram();
  bool CopyWithRetry(const fs::path& from, const fs::path& to);
  void InstallUninstaller();
  void AddMenuEntries();
  void RegisterWithXscreensaver();
  void InstallSonivar();
  void SetDefaultSaver();
  void SetVideoMode();
  bool WriteEntry(const fs::path& file, const std::string& text, bool executable = false);

  // A reference, so the caller's options must outlive this object; RunInstall keeps to that by
  // using the Installer only within its own call.
  const InstallOptions& o_;
  // May be empty, as may ask_; both are tested before they are called.
  ProgressFn progress_;
  AskFn ask_;
  InstallLog log_;
  InstallResult result_;
  SettingsStore store_;
  // Filled at the start of Run. An empty program path means xscreensaver was not found, which
  // RegisterWithXscreensaver and SetDefaultSaver both act on.
  Xscreensaver xs_;
  // Stays empty unless LoadEarlierLogs has merged the log of another installation folder into
  // log_.
  fs::path oldLog_;
  int percent_ = 0;
};

// Must run before WriteFolderValues, which overwrites the stored "VelmoDir" that leads to the
// earlier installation. It must also come before any step that logs, because Load clears the
// entries already held.
void Installer::LoadEarlierLogs() {
  result_.logFile = o_.installFolder / kInstallLogName;
  log_.Load(result_.logFile);
  // An earlier installation in another folder: its record joins this one.
  const fs::path before = StoredString(store_, kProgramKey, "VelmoDir");
  std::error_code ec;
  if (!before.empty() && before != o_.installFolder && fs::exists(before / kInstallLogName, ec)) {
    InstallLog older;
    if (older.Load(before / kInstallLogName)) {
      log_.MergeOlder(older);
      oldLog_ = before / kInstallLogName;
    }
  }
  // These folders already exist by now, so MakeFolders will not log them; without this they would
  // be missing from the record. Repeats of entries loaded above are dropped by Add.
  for (const fs::path& f : o_.madeFolders) log_.Add("dir", {f.string()});
}

bool Installer::WriteFolderValues() {
  Status(0, "Creating folders...");
  const fs::path storeFolder = store_.Folder();
  MakeFolders(storeFolder, log_);
  // Recorded even when the folder was already there, unlike the "dir" entries from MakeFolders,
  // which stand only for folders this setup created.
  log_.Add("storefolder", {storeFolder.string()});
  if (!MakeFolders(o_.installFolder, log_)) {
    result_.error = o_.installFolder.string();
    result_.caption = "Invalid directory name!";
    return false;
  }
  // Results are not checked here: a subfolder that cannot be made does not end the run, while the
  // installation folder itself does.
  for (const FolderValue& f : kFolderValues) MakeFolders(Sub(f.subfolder), log_);
  MakeFolders(Sub("Screen Shots"), log_);
  int32_t status = store_.Modify(RegistryRoot::CurrentUser, [&](StoreDocument& doc, bool* changed) {
    StoreKey& key = doc.AddKey(kProgramKey);
    PutString(key, "VelmoDir", o_.installFolder.string());
    for (const FolderValue& f : kFolderValues) PutString(key, f.name, Sub(f.subfolder).string());
    PutString(key, "Capture", Sub("Screen Shots").string());
    PutDword(key, "HomingRate", 10);
    *changed = true;
    return kRegOk;
  });
  // Logged before the status is looked at, so the key is on record even when the store reports a
  // failure and the run ends here.
  log_.Add("store", {RootName(RegistryRoot::CurrentUser), kProgramKey});
  if (status != kRegOk) {
    result_.error = "The settings store in " + storeFolder.string() + " cannot be written.";
    result_.caption = "Install Problem...";
    return false;
  }
  return true;
}

// Each preset can go to two places: the user's folders, if loadPresets is set, and the shared
// folder below the prefix in any case. A file that cannot be copied leaves a note and the others
// go on.
void Installer::CopyPresets() {
  std::error_code ec;
  if (o_.presets.empty() || !fs::is_directory(o_.presets, ec)) {
    Note("No preset folder was found beside the program; no presets were copied.");
    return;
  }
  const fs::path shared = o_.prefix / "share" / "velmo" / "presets";
  std::vector<std::string> displays;
  for (const PresetKind& kind : kPresetKinds) {
    std::vector<fs::path> files;
    // A preset subfolder that is missing only sets ec and gives an empty range, so that kind is
    // passed over.
    for (const auto& entry : fs::directory_iterator(o_.presets / kind.subfolder, ec))
      if (entry.is_regular_file(ec)) files.push_back(entry.path());
    // Directory order is unspecified; sorting gives the same sequence of files and status lines on
    // each run.
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size(); ++i) {
      const fs::path& file = files[i];
      // Divides the kind's share evenly by file: four files in the range 0 to 60 report 0, 15, 30
      // and 45. The upper end is left to the next step, and the division is never by zero, since
      // the loop body needs at least one file.
      Status(kind.from + static_cast<int>((kind.to - kind.from) * i / files.size()),
             file.filename().string());
      std::string reason;
      if (o_.loadPresets &&
          !InstallFile(file, Sub(kind.folderValue) / file.filename(), log_, &reason))
        Note("Not copied: " + reason);
      // Kept beside the installed program too, where a later setup or first run finds them.
      if (!InstallFile(file, shared / kind.subfolder / file.filename(), log_, &reason))
        Note("Not copied: " + reason);
      // The file name without its extension serves as the display name below, both for the first
      // display and for the "Saved" keys.
      if (std::strcmp(kind.subfolder, "Settings") == 0) displays.push_back(file.stem().string());
    }
  }
  if (!o_.loadPresets || displays.empty()) return;
  // With no display chosen yet, the saver starts on the first preset.
  StoreValue active;
  // More than one byte is asked for because an empty string is stored as its NUL alone, and that
  // counts as nothing chosen.
  const bool chosen =
      store_.QueryValue(RegistryRoot::CurrentUser, kProgramKey, "Active", &active) == kRegOk &&
      active.data.size() > 1;
  if (!chosen && std::find(displays.begin(), displays.end(), kFirstPresetDisplay) != displays.end())
    store_.SetValue(RegistryRoot::CurrentUser, kProgramKey, "Active", kRegSz, kFirstPresetDisplay,
                    sizeof kFirstPresetDisplay, true);
  // Displays of older versions kept under "Saved" give way to the preset of the same name.
  store_.Modify(RegistryRoot::CurrentUser, [&](StoreDocument& doc, bool* changed) {
    for (const std::string& name : displays) {
      const std::string path = kProgramKey + "\\Saved\\" + name;
      // Checking first keeps *changed false when no old display matches, so the store is not
      // reported as altered for nothing.
      if (doc.FindKey(path) != nullptr) {
        RemoveTree(doc, path);
        *changed = true;
      }
    }
    return kRegOk;
  });
}

// InstallFile already tries twice by itself, so this is for a cause that needs the user. Without
// an ask_ function it still waits a second and tries again; the last failure's reason becomes the
// note.
bool Installer::CopyWithRetry(const fs::path& from, const fs::path& to) {
  std::string reason;
  if (InstallFile(from, to, log_, &reason)) return true;
  if (ask_)
    ask_(
        "Please close any old versions of the Velmaric Screen Saver that might be running and "
        "then press OK to continue",
        "Close old versions");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (InstallFile(from, to, log_, &reason)) return true;
  Note("Not installed: " + reason);
  return false;
}

bool Installer::WriteEntry(const fs::path& file, const std::string& text, bool executable) {
  std::string reason;
  if (InstallText(file, text, log_, &reason, executable)) return true;
  Note("Not written: " + reason);
  return false;
}

bool Installer::InstallProgram() {
  Status(80, "Installing the program...");
  const fs::path velmo = FindProgramFile(o_.source, "velmo");
  const fs::path engine = FindProgramFile(o_.source, "libvelmo.so");
  // The library goes first and the conditions stop at the first failure, so a new velmo is not put
  // in place when its library could not be. Only these two files are required.
  if (velmo.empty() || engine.empty() || !CopyWithRetry(engine, Lib() / "libvelmo.so") ||
      !CopyWithRetry(velmo, Bin() / "velmo")) {
    result_.error =
        "Unable to install. Please check to make sure that you have enough disk space (about "
        "1MB).";
    result_.caption = "Install Problem...";
    return false;
  }
  // These libraries are optional: one that is not beside setup is passed over silently, and one
  // that fails to copy leaves a note.
  for (const char* lib : {"libvelmo-config.so", "libvelmo-setup.so", "libvelmo-video.so"}) {
    const fs::path from = FindProgramFile(o_.source, lib);
    if (!from.empty()) CopyWithRetry(from, Lib() / lib);
  }
  std::string reason;
  // The target is relative, so the link resolves to the velmo in its own folder and keeps working
  // if the whole prefix is moved.
  if (!InstallLink(Bin() / "velmo-setup", "velmo", log_, &reason)) Note("Not made: " + reason);

  // The display-file type: "velmo /S %f" opens a display file.
  AppEntry display{"Velmo display",
                   "Show a Velmo display file as a saver run",
                   {(Bin() / "velmo").string(), "/S", "%f"},
                   "application/velmo;",
                   true,
                   ""};
  // The type is registered only after its entry has been written, because the registration makes
  // that entry the default for the type and would otherwise name a file that is not there.
  if (WriteEntry(DataHome() / "applications" / kDisplayEntry, AppEntryText(display))) {
    if (!RegisterMimeType(kDisplayEntry, log_, &result_.notes, &reason))
      Note("The file type was not registered: " + reason);
  }
  store_.Modify(RegistryRoot::CurrentUser, [&](StoreDocument& doc, bool* changed) {
    PutDword(doc.AddKey(kOwnKey), "StructVer", 14);
    *changed = true;
    return kRegOk;
  });
  // Has the same root as the entry for kProgramKey but another key, so Add keeps both.
  log_.Add("store", {RootName(RegistryRoot::CurrentUser), kOwnKey});
  return true;
}

// The uninstall key and menu entry are made only once the uninstaller is in place, so neither
// points to a missing program. Its absence does not end the run.
void Installer::InstallUninstaller() {
  const fs::path from = FindProgramFile(o_.source, "velmo-uninstall");
  const fs::path to = Bin() / "velmo-uninstall";
  if (from.empty()) {
    Note("velmo-uninstall is not beside setup: no uninstall entry was made.");
  } else if (CopyWithRetry(from, to)) {
    const ProgramVersion v = BuildVersion();
    char version[32];
    // Both parts are padded to four digits: version 3.7 reads "Velmo v0003.0007".
    std::snprintf(version, sizeof version, "Velmo v%04d.%04d", v.major, v.minor);
    store_.Modify(RegistryRoot::LocalMachine, [&](StoreDocument& doc, bool* changed) {
      StoreKey& key = doc.AddKey(kUninstallKey);
      PutString(key, "DisplayName", "The Velmaric Screen Saver");
      PutString(key, "UninstallString", to.string());
      PutString(key, "DisplayIcon", (Bin() / "velmo").string());
      PutString(key, "Publisher", "Orbicant, Inc.");
      PutString(key, "DisplayVersion", version);
      PutString(key, "Contact", "Orbicant Support");
      PutString(key, "HelpTelephone", "E-Mail support only");
      PutString(key, "Readme", (o_.prefix / "share" / "velmo").string());
      *changed = true;
      return kRegOk;
    });
    // Names the same root and key as the Modify call above; the two have to be changed together,
    // or the record would point to the wrong tree.
    log_.Add("store", {RootName(RegistryRoot::LocalMachine), kUninstallKey});
    AppEntry entry{"UnInstall The Velmaric Screen Saver",
                   "Remove Velmo from this account",
                   {to.string()},
                   "",
                   false,
                   "Settings;"};
    WriteEntry(DataHome() / "applications" / "velmo-uninstall.desktop", AppEntryText(entry));
  }
  Status(83, "Copying files to home directory...");
  Status(87, "Clearing exception data...");
  // Done whether or not the uninstaller was found. The length 5 is the four letters and their NUL.
  store_.SetValue(RegistryRoot::CurrentUser, kProgramKey, "Exception", kRegSz, "None", 5, true);
}

void Installer::AddMenuEntries() {
  Status(89, "Adding menu entries...");
  AppEntry sheet{"Velmaric Screen Saver",
                 "Choose, edit and preview Velmo displays",
                 {(Bin() / "velmo").string(), "/c"},
                 "",
                 false,
                 "Settings;DesktopSettings;"};
  WriteEntry(DataHome() / "applications" / "velmo.desktop", AppEntryText(sheet));
}

void Installer::RegisterWithXscreensaver() {
  Status(91, "Adding Velmo to xscreensaver...");
  const fs::path file = Home() / ".xscreensaver";
  std::error_code ec;
  // An existing .xscreensaver file is enough: Velmo is added to it even when the program itself
  // was not found. The note appears only when both are missing.
  if (xs_.program.empty() && !fs::exists(file, ec)) {
    Note("xscreensaver is not installed: Velmo was not added to its programs.");
    return;
  }
  std::string reason;
  // Only the path is quoted; " -root" is added afterwards so that the shell sees it as a separate
  // argument.
  const std::string command = ShellWord((Bin() / "velmo").string()) + " -root";
  if (!RegisterHack(file, command, o_.defaultSaver, xs_, log_, &reason))
    Note("Not added to xscreensaver: " + reason);
}

void Installer::InstallSonivar() {
  const fs::path from = FindProgramFile(o_.source, "sonivar");
  // Checked before the status line, so the progress does not mention Sonivar when it is absent or
  // not wanted.
  if (from.empty() || !o_.installSonivar) return;
  Status(95, "Installing Sonivar...");
  const fs::path to = Bin() / "sonivar";
  // CopyWithRetry has already left a note; returning here keeps the store and the log free of keys
  // for a program that is not installed.
  if (!CopyWithRetry(from, to)) return;
  store_.Modify(RegistryRoot::LocalMachine, [&](StoreDocument& doc, bool* changed) {
    StoreKey& key = doc.AddKey(kSonivarKey);
    SetValue(key, "", kRegSz, to.c_str(), to.string().size() + 1);
    *changed = true;
    return kRegOk;
  });
  store_.Modify(RegistryRoot::CurrentUser, [&](StoreDocument& doc, bool* changed) {
    PutDword(doc.AddKey(kSonivarKey), "StructVer", 14);
    *changed = true;
    return kRegOk;
  });
  // The key was written under two roots, so each gets its own record.
  log_.Add("store", {RootName(RegistryRoot::LocalMachine), kSonivarKey});
  log_.Add("store", {RootName(RegistryRoot::CurrentUser), kSonivarKey});
}

// Has work of its own only without xscreensaver. Otherwise RegisterWithXscreensaver has already
// passed the defaultSaver choice on to RegisterHack, so that step has to come first.
void Installer::SetDefaultSaver() {
  if (!o_.defaultSaver) return;
  Status(97, "Setting default screen saver...");
  if (!xs_.program.empty()) return;  // done with the programs entry
  // Without xscreensaver: a menu entry that runs the saver full screen instead.
  AppEntry saver{"Velmaric Screen Saver (full screen)",
                 "Run the Velmo screen saver now",
                 {(Bin() / "velmo").string(), "--saver"},
                 "",
                 false,
                 "Screensaver;"};
  WriteEntry(DataHome() / "applications" / "velmo-saver.desktop", AppEntryText(saver));
}

void Installer::SetVideoMode() {
  Status(99, "Setting default video mode...");
  StoreValue old;
  // Moves a mode stored under the older name "DisplayMode" to the primary device's name, with type
  // and bytes unchanged. This comes before the return for kVideoCurrent, so a mode the user keeps
  // is carried over as well.
  if (store_.QueryValue(RegistryRoot::CurrentUser, kProgramKey, "DisplayMode", &old) == kRegOk) {
    store_.SetValue(RegistryRoot::CurrentUser, kProgramKey, kPrimaryDeviceName, old.type,
                    old.data.data(), old.data.size(), true);
    store_.DeleteValue(RegistryRoot::CurrentUser, kProgramKey, "DisplayMode");
  }
  if (o_.videoBits == kVideoCurrent) return;
  // For the default choice one empty mode list stands in for the displays, so the loop runs once,
  // for display 0, and the modes need not be listed. Otherwise there is one list for each display
  // found.
  const std::vector<std::vector<VideoMode>> displays =
      o_.videoBits == kVideoDefault ? std::vector<std::vector<VideoMode>>(1) : ListDisplayModes();
  if (displays.empty())
    Note("No display to choose a video mode for: the saver keeps the current mode.");
  for (size_t d = 0; d < displays.size(); ++d) {
    const std::string device = DeviceName(static_cast<int>(d));
    VideoMode best;
    if (o_.videoBits == kVideoDefault) {
      store_.DeleteValue(RegistryRoot::CurrentUser, kProgramKey, device);
    } else if (PickAutoMode(displays[d], static_cast<uint32_t>(o_.videoBits), &best)) {
      const std::vector<uint8_t> record = ModeRecord(best);
      store_.SetValue(RegistryRoot::CurrentUser, kProgramKey, device, kRegBinary, record.data(),
                      record.size(), true);
    }
  }
}

InstallResult Installer::Run() {
  // Comes first because later steps read xs_.program to choose between xscreensaver and a plain
  // menu entry.
  xs_ = FindXscreensaver();
  LoadEarlierLogs();
  auto finish = [&]() {
    std::string reason;
    // The note has to be added before result_ is copied for the return, or the caller would not
    // see that saving failed.
    if (!log_.Save(result_.logFile, &reason)) Note("The install record was not written: " + reason);
    std::error_code ec;
    if (!oldLog_.empty() && fs::exists(result_.logFile, ec)) fs::remove(oldLog_, ec);
    return result_;
  };
  if (!WriteFolderValues()) return finish();
  CopyPresets();
  if (!InstallProgram()) return finish();
  InstallUninstaller();
  AddMenuEntries();
  RegisterWithXscreensaver();
  if (o_.configOnDesktop) {
    Status(93, "Adding config to desktop...");
    AppEntry sheet{"Velmarics - Configure",
                   "Choose, edit and preview Velmo displays",
                   {(Bin() / "velmo").string(), "/c"},
                   "",
                   false,
                   ""};
    // Written with execute permission, unlike the entries in the applications folder, because file
    // managers commonly refuse to start an entry on the Desktop without it.
    WriteEntry(DesktopFolder() / "velmo-configure.desktop", AppEntryText(sheet), true);
  }
  InstallSonivar();
  SetDefaultSaver();
  if (o_.savedOnDesktop) {
    Status(98, "Adding link to saved settings...");
    WriteEntry(DesktopFolder() / "velmo-saved-displays.desktop",
               FolderLinkText("Velmarics - Saved Displays", Sub("Settings")), true);
  }
  SetVideoMode();
  // Set only here, after the two required steps have succeeded; notes from the other steps do not
  // change it.
  result_.ok = true;
  Status(100, "Installation complete.");
  return finish();
}

}  // namespace

InstallResult RunInstall(const InstallOptions& options, const ProgressFn& progress,
                         const AskFn& ask) {
  Installer installer(options, progress, ask);
  return installer.Run();
}

// Looks at the store and the files beside setup without changing either, so it can be called
// before the user has decided anything.
SetupFacts GatherFacts(const fs::path& source) {
  SetupFacts f;
  SettingsStore store;
  f.programKeyExisted = store.KeyExists(RegistryRoot::CurrentUser, kProgramKey);
  f.storedFolder = StoredString(store, kProgramKey, "VelmoDir");
  f.haveUninstaller = !FindProgramFile(source, "velmo-uninstall").empty();
  f.haveSonivar = !FindProgramFile(source, "sonivar").empty();
  std::error_code ec;
  f.haveXscreensaver = !FindXscreensaver().program.empty();
  StoreValue v;
  // Accepts the older name "DisplayMode" too, since SetVideoMode has not moved it yet at this
  // point.
  f.modeStored =
      store.QueryValue(RegistryRoot::CurrentUser, kProgramKey, kPrimaryDeviceName, &v) == kRegOk ||
      store.QueryValue(RegistryRoot::CurrentUser, kProgramKey, "DisplayMode", &v) == kRegOk;
  return f;
}

InstallOptions DefaultOptions(const SetupFacts& facts) {
  InstallOptions o;
  // Proposing the earlier folder means that its log is simply loaded and continued. If the user
  // picks another one, LoadEarlierLogs merges the old log instead.
  o.installFolder =
      facts.storedFolder.empty() ? fs::path(DefaultInstallFolder()) : facts.storedFolder;
  o.prefix = Home() / ".local";
  o.source = ProgramFolder();
  o.presets = FindPresetFolder();
  o.loadPresets = true;
  o.defaultSaver = true;
  o.installSonivar = facts.haveSonivar;
  // The saver runs at the display's own resolution unless a mode was chosen before.
  o.videoBits = facts.modeStored ? kVideoCurrent : kVideoDefault;
  return o;
}

std::string WizardCaption() {
  return "Setup for Velmo " + VersionText(BuildVersion());
}

// Checks the text and makes the folder ahead of the run. *made is appended to, not cleared, and
// *out is set only on success.
bool PrepareInstallFolder(const std::string& text, fs::path* out, std::vector<fs::path>* made,
                          std::string* reason) {
  fs::path folder;
  if (!ValidateUserPath(text, &folder, reason)) return false;
  // A temporary log that is never saved; it serves only to learn which folders MakeFolders
  // created.
  InstallLog log;
  const bool ok = MakeFolders(folder, log);
  // Done before the result is checked, so folders made on the way to a failure are reported too.
  // If only /x exists, asking for /x/y/z gives /x/y and then /x/y/z.
  for (const LogEntry& e : log.entries()) made->push_back(e.fields[0]);
  if (!ok) {
    *reason = "not a folder that can be made";
    return false;
  }
  *out = folder;
  return true;
}

}  // namespace velmo::setup
