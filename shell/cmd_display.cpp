// velmo display list | show DISPLAY | save DISPLAY --to FOLDER [--name NAME]
//              | import FILE [--yes]
// Displays load as the configuration sheet loads them, so sound sources stay as stored.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/display_file.h"
#include "displays/display_paths.h"
#include "displays/display_store.h"
#include "engine/palette.h"
#include "platform/file_lists.h"
#include "platform/text.h"
#include "shell/commands.h"

namespace velmo {

namespace {

// Each verb runs against a fresh Context that RunDisplayCommand prepares, hands to Dispatch and
// then empties of its modules. Show and Save first load the display into that Context through
// LoadNamedDisplay, then print or write what it holds, while Import passes the file and a question
// callback to the display store. The status is 2 for a wrong command line, 1 for an operation that
// failed and 0 for success. Results are printed to stdout; the overwrite question and warnings go
// to stderr, so the output can be piped.
const char kDisplayUsage[] =
    "usage: velmo display list | show DISPLAY | save DISPLAY --to FOLDER [--name NAME]"
    " | import FILE [--yes]";

// The context of a configuration-sheet load: folders from the settings store, and the
// random display palettes that every run starts with (a plane whose custom palette is
// refused keeps them, and a save writes them).
void PrepareContext(Context& ctx) {
  StartProgramSettings(ctx);
  InitializePalettes(ctx);
  ctx.configDialogRunning = 1;
  // As the configuration sheet opens: an empty settings folder gets the default displays.
  if (CountDisplays(ctx) == 0) MakeDefaultDisplays(ctx);
}

void WarnWithoutModules(const Context& ctx, const std::string& file) {
  if (!DisplayHoldsModules(ctx)) std::fprintf(stderr, "velmo: %s holds no modules\n", file.c_str());
}

bool LoadNamedDisplay(Context& ctx, const std::string& display, std::string* name) {
  std::string error, path;
  if (LoadDisplayArgument(ctx, display, name, &error, &path)) {
    WarnWithoutModules(ctx, path);
    return true;
  }
  std::fprintf(stderr, "velmo: %s\n", error.c_str());
  return false;
}

// The array reference admits only a whole field of kPathSize characters; an empty path prints no
// line.
void PrintPath(const char* label, const char (&path)[kPathSize]) {
  if (path[0] != '\0') std::printf("  %s %s\n", label, std::string(FieldText(path)).c_str());
}

// The paths a module's type uses, as its display file section stores them.
void PrintPaths(const ModuleRecord& m) {
  const ModuleType t = m.type;
  if (t == ModuleType::Bitmap) PrintPath("bitmap", m.bitmapPath);
  if (t == ModuleType::Warp) PrintPath("warp", m.warpPath);
  if (t == ModuleType::PlugIn) PrintPath("plugin", m.pluginPath);
  if (t == ModuleType::Bitmap || t == ModuleType::Stain || t == ModuleType::Pattern)
    PrintPath("alpha", m.alphaPath);
  if (t == ModuleType::Plane) PrintPath("palette", m.palettePath);
}

void PrintModule(const ModuleRecord& m) {
  std::printf("[%s]\n  type %s\n  plane %lu\n", m.name, ModuleTypeName(m.type),
              static_cast<unsigned long>(m.plane));
  PrintPaths(m);
  const ControlTable& c = m.controls;
  for (int s = 0; s < kControlSlotCount; ++s)
    if (c.used[s])
      std::printf("  %s = %d %d %d %d %d\n", std::string(FieldText(c.name[s])).c_str(), c.source[s],
                  c.value[s], c.lo[s], c.hi[s], c.rate[s]);
}

void PrintDisplay(const Context& ctx) {
  std::printf("ClearFirst = %ld\n", static_cast<long>(ctx.clearFirst));
  // The sequence is kept in ctx.displays rather than in a module record, so the presence of a
  // Sequencer module decides whether it is printed.
  if (ctx.lists.Head(ModuleType::Sequencer) != nullptr) {
    const Sequence& seq = ctx.displays.sequence;
    std::printf("SeqItems = %lu\nOrderedPlay = %ld\n", static_cast<unsigned long>(seq.Count()),
                static_cast<long>(seq.orderedPlay));
    // Each item takes two lines: item 3 with 30 seconds and clearFirst 1 prints "3 = NAME" and
    // then "3A = 30 1".
    for (uint32_t i = 0; i < seq.Count(); ++i)
      std::printf("%lu = %s\n%luA = %ld %ld\n", static_cast<unsigned long>(i),
                  std::string(FieldText(seq.items[i].displayName)).c_str(),
                  static_cast<unsigned long>(i), static_cast<long>(seq.items[i].seconds),
                  static_cast<long>(seq.items[i].clearFirst));
  }
  ForEachModule(ctx.lists, [](ModuleRecord* r) { PrintModule(*r); });
}

int List(Context& ctx) {
  // The pattern ends in a four-character extension, so cutting four characters leaves the bare
  // name: "PLASMA.VLM" has 10 and prints as "PLASMA".
  for (const FileMatch& m : ListMatches(std::string(ctx.folders.settings) + "/*.VLM"))
    std::printf("%s\n", m.name.substr(0, m.name.size() - 4).c_str());
  return 0;
}

int Show(Context& ctx, const std::string& display) {
  std::string name;
  if (!LoadNamedDisplay(ctx, display, &name)) return 1;
  PrintDisplay(ctx);
  return 0;
}

// The name under which a display with an empty name is saved, as the editor saves it.
constexpr const char kEmptyNameSavedAs[] = "Scratch";

int Save(Context& ctx, const Args& args) {
  std::string display, folder, newName;
  bool renamed = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--to" && i + 1 < args.size())
      folder = args[++i];
    else if (args[i] == "--name" && i + 1 < args.size())
      newName = args[++i], renamed = true;
    else if (display.empty() && args[i].rfind("--", 0) != 0)
      display = args[i];
    else
      return Fail(2, kDisplayUsage);
  }
  if (display.empty() || folder.empty()) return Fail(2, kDisplayUsage);
  if (!std::filesystem::is_directory(folder)) return Fail(1, folder + ": no such folder");
  std::string name;
  if (!LoadNamedDisplay(ctx, display, &name)) return 1;
  char saved[kDisplayNameSize];
  CopyText(saved, renamed ? newName : name);
  if (saved[0] == '\0') CopyText(saved, kEmptyNameSavedAs);
  // A failed save has said why on standard error already.
  if (!SaveDisplay(ctx, saved, folder.c_str())) return 1;
  std::printf("%s\n", (std::filesystem::path(folder) / (std::string(saved) + ".VLM")).c_str());
  return 0;
}

// The overwrite question on the terminal: "y" or "yes" (any case) goes on.
bool AskOnTerminal(const std::string& name) {
  std::fprintf(stderr, "%s\n%s [y/N] ", kImportQuestionCaption, ImportQuestionText(name).c_str());
  std::fflush(stderr);
  std::string answer;
  // End of input counts as a no, so a run with stdin closed declines unless --yes was given.
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

int Import(Context& ctx, const Args& args) {
  std::string file;
  bool yes = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--yes")
      yes = true;
    else if (file.empty())
      file = args[i];
    else
      return Fail(2, kDisplayUsage);
  }
  if (file.empty()) return Fail(2, kDisplayUsage);
  ImportQuestion ask =
      yes ? ImportQuestion([](const std::string&) { return true; }) : ImportQuestion(AskOnTerminal);
  std::string name;
  if (!ImportDisplayFile(ctx, file, ask, &name)) return Fail(1, ctx.displays.lastError);
  std::printf("imported %s\n", name.c_str());
  if (!ctx.displays.lastError.empty())
    std::fprintf(stderr, "velmo: %s\n", ctx.displays.lastError.c_str());
  else
    WarnWithoutModules(ctx, file);
  return 0;
}

// Needs at least one argument, which RunDisplayCommand has checked. The argument counts of list
// and show are tested here, while save and import parse their own options.
int Dispatch(Context& ctx, const Args& args) {
  const std::string& verb = args[0];
  if (verb == "list" && args.size() == 1) return List(ctx);
  if (verb == "show" && args.size() == 2) return Show(ctx, args[1]);
  if (verb == "save") return Save(ctx, args);
  if (verb == "import") return Import(ctx, args);
  return Fail(2, kDisplayUsage);
}

}  // namespace

int RunDisplayCommand(const Args& args) {
  // Refused before PrepareContext, so a bare command does not create default displays.
  if (args.empty()) return Fail(2, kDisplayUsage);
  Context ctx;
  PrepareContext(ctx);
  // The status is held rather than returned at once, so the modules are freed after a failure too.
  int status = Dispatch(ctx, args);
  FreeAllModules(ctx.lists);  // the records were never started: nothing else to release
  return status;
}

}  // namespace velmo
