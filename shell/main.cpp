// velmo: picks the run mode from the command line and hands over to it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/commands.h"

namespace velmo {

// Parses the command line once and passes the result to the code for its mode, whose return value
// becomes the process's exit status. The two message helpers stand outside the unnamed namespace
// because the command files call Fail as well. They write to standard error, which leaves standard
// output to a command's own results.
int NotBuiltYet(const std::string& what) {
  std::fprintf(stderr, "velmo: %s is not built yet\n", what.c_str());
  return 2;
}

int Fail(int status, const std::string& message) {
  // The message goes through "%s", so a percent sign in a file name or argument is printed as it
  // stands.
  std::fprintf(stderr, "velmo: %s\n", message.c_str());
  return status;
}

namespace {

const char kUsage[] =
    "Usage: velmo [MODE | COMMAND ...]\n"
    "\n"
    "Run modes:\n"
    "  (no argument), /c        open the configuration sheet\n"
    "  /s, --saver              run the saver full screen\n"
    "  /S FILE                  show a display file as a saver run\n"
    "  /p ID, /PID              run inside the X11 window ID (decimal or 0x-hex)\n"
    "  -root, -window-id ID     draw into a foreign X11 window (also XSCREENSAVER_WINDOW)\n"
    "  --window [DISPLAY]       show a display in a normal resizable window\n"
    "  /a                       change the password (not applicable on Linux)\n"
    "\n"
    "Commands:\n"
    "  render [DISPLAY] [--size WxH] [--detail N] [--frames N] [--frame-ms MS] [--seed N]\n"
    "         [--depth 8|24] [--sound FILE] [--out PATH] [--trace FILE] [--threads N]\n"
    "         [--png-level N] [--progress]\n"
    "  display list | show DISPLAY | save DISPLAY --to FOLDER [--name NAME]\n"
    "          | import FILE [--yes]\n"
    "  palette show FILE\n"
    "  image info FILE | grey FILE OUT.bmp [--mirror]\n"
    "  warp show FILE | make swirl|zoom|ripple FILE\n"
    "  settings list | get NAME | set NAME VALUE | unset NAME\n"
    "  sound status\n"
    "  video list | set DEVICE BITS WIDTH HEIGHT HZ | clear DEVICE | auto 8|24|0\n"
    "  --help, --version\n";

// Help and version text go to standard output with status 0; a parse error goes through Fail with
// status 2.
int Dispatch(const Invocation& inv, const std::vector<std::string>& argv) {
  switch (inv.mode) {
    case RunMode::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case RunMode::Version:
      std::printf("velmo %s (built %s)\n", VELMO_VERSION, VELMO_BUILD_DATE);
      return 0;
    case RunMode::Error:
      return Fail(2, inv.error);
    case RunMode::Password:
      std::puts("velmo: passwords belong to the host screen saver; nothing to change");
      return 0;
    case RunMode::Subcommand:
      // These names repeat the parser's subcommand table. A word added only there would be parsed
      // as a subcommand and then end at the "unknown command" line below.
      if (inv.subcommand == "render") return RunRenderCommand(inv.args);
      if (inv.subcommand == "display") return RunDisplayCommand(inv.args);
      if (inv.subcommand == "palette") return RunPaletteCommand(inv.args);
      if (inv.subcommand == "image") return RunImageCommand(inv.args);
      if (inv.subcommand == "warp") return RunWarpCommand(inv.args);
      if (inv.subcommand == "settings") return RunSettingsCommand(inv.args);
      if (inv.subcommand == "sound") return RunSoundCommand(inv.args);
      if (inv.subcommand == "video") return RunVideoCommand(inv.args);
      return Fail(2, "unknown command " + inv.subcommand);
    case RunMode::Configure:
    case RunMode::Setup:
      // Both modes share one entry point, which gets the whole argv because the parser leaves
      // inv.args empty for them.
      return RunConfigureMode(inv, argv);
    default:
      // Takes the remaining modes: Saver, DisplayFile, Preview, Launcher, Window and
      // ForeignWindow. A new RunMode without its own case would also land here.
      return RunSaverMode(inv);
  }
}

}  // namespace
}  // namespace velmo

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // getenv returns null when the variable is unset, which the parser accepts and treats like an
  // empty value.
  velmo::Invocation inv = velmo::ParseCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"));
  return velmo::Dispatch(inv, args);
}
