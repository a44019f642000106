// The setup program's entry: the wizard, or with --unattended the same install steps
// without questions (no display needed), reporting on standard output what they did.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/program_files.h"
#include "setup/file_ops.h"
#include "setup/installer.h"
#include "setup/setup_wizard.h"

namespace {

using namespace velmo::setup;
namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: velmo-setup [--unattended [--folder DIR] [--prefix DIR] [--no-presets]\n"
    "                   [--no-default-saver] [--desktop] [--video 8|24|0|64]]\n"
    "\n"
    "Without --unattended the setup wizard opens. --unattended installs without questions:\n"
    "  --folder DIR        installation folder (default: the one chosen before, else\n"
    "                      $XDG_DATA_HOME/velmo)\n"
    "  --prefix DIR        programs into DIR/bin, libraries into DIR/lib, presets into\n"
    "                      DIR/share/velmo/presets (default ~/.local)\n"
    "  --no-presets        leave the preset displays out of the installation folder\n"
    "  --no-default-saver  do not make Velmo the default screen saver\n"
    "  --desktop           add the configuration sheet and the saved displays to the Desktop\n"
    "  --video BITS        the saver's video mode: 8 fastest, 24 true colour, 0 the display's\n"
    "                      own (default), 64 keep what is stored\n";

// Prints the message to standard error and returns 2, so a caller can write return Fail(...) and
// the 2 travels up as the result of velmo_setup_main.
int Fail(const std::string& message) {
  std::fprintf(stderr, "velmo-setup: %s\n", message.c_str());
  return 2;
}

// Starts from DefaultOptions and lets the arguments overwrite choices from left to right, so a
// repeated option takes its last value. PrepareInstallFolder and RunInstall are called only after
// the whole command line was accepted; a bad argument returns before either.
int RunUnattended(const std::vector<std::string>& args) {
  const SetupFacts facts = GatherFacts(velmo::ProgramFolder());
  InstallOptions options = DefaultOptions(facts);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--unattended") continue;
    if (a == "--folder" || a == "--prefix") {
      if (i + 1 >= args.size()) return Fail(a + " needs a folder");
      fs::path folder;
      std::string reason;
      // The ++i moves on to the value, so args[i] in the message is the folder text, while a still
      // refers to the option before it.
      if (!ValidateUserPath(args[++i], &folder, &reason))
        return Fail("invalid folder \"" + args[i] + "\": " + reason);
      (a == "--folder" ? options.installFolder : options.prefix) = folder;
    } else if (a == "--no-presets") {
      options.loadPresets = false;
    } else if (a == "--no-default-saver") {
      options.defaultSaver = false;
    } else if (a == "--video") {
      const std::string bits = i + 1 < args.size() ? args[++i] : "";
      // Whole strings are compared, so "08" or a missing value (an empty string) is refused and
      // std::stoi below cannot throw.
      if (bits != "8" && bits != "24" && bits != "0" && bits != "64")
        return Fail("--video takes 8 (256 colours), 24 (true colour), 0 (default) or 64 (current)");
      options.videoBits = std::stoi(bits);
    } else if (a == "--desktop") {
      options.configOnDesktop = options.savedOnDesktop = true;
    } else {
      return Fail("unknown argument \"" + a + "\"; see velmo-setup --help");
    }
  }
  std::string reason;
  // This does the work of the folder page: madeFolders carries the new folders on to RunInstall.
  // string() makes a copy, so the same path can be input and output.
  if (!PrepareInstallFolder(options.installFolder.string(), &options.installFolder,
                            &options.madeFolders, &reason))
    return Fail("Invalid directory name! " + options.installFolder.string() + ": " + reason);

  std::printf("Installing Velmo into %s (programs in %s)\n", options.installFolder.c_str(),
              (options.prefix / "bin").c_str());
  std::string last;
  InstallResult result = RunInstall(
      options,
      [&](int percent, const std::string& status) {
        // A line is printed only when its text changes: 10 and then 12 percent with the same
        // status give one line, showing 10%.
        if (status == last) return;
        last = status;
        std::printf("%3d%%  %s\n", percent, status.c_str());
      },
      [](const std::string& text, const std::string& caption) {
        // Nobody can press OK here, so the message is printed and control returns at once.
        std::printf("%s: %s\n", caption.c_str(), text.c_str());
      });
  // The notes come before the check of ok, so a failed run shows them too.
  for (const std::string& note : result.notes) std::printf("note: %s\n", note.c_str());
  if (!result.ok) return Fail(result.caption + " " + result.error);
  std::printf("Record of the installation: %s\n", result.logFile.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

// The arguments are scanned in separate passes, so their position does not matter: help wins over
// everything, then --unattended, and only then must each argument be a "/c" form. That test looks
// at the first two characters alone, so "/C:123" passes too.
extern "C" __attribute__((visibility("default"))) int velmo_setup_main(int argc, char** argv) {
  // With argc 0 the range is empty instead of starting past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  for (const std::string& a : args)
    if (a == "--unattended") return RunUnattended(args);
  // The configuration switch "/c" (any case, with or without a window) opens the wizard.
  for (const std::string& a : args)
    if (!(a.size() >= 2 && a[0] == '/' && (a[1] == 'c' || a[1] == 'C')))
      return Fail("unknown argument \"" + a + "\"; see velmo-setup --help");
  return RunSetupWizard(argc, argv);
}
