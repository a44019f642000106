// Recognises run modes and subcommands from the exact forms of their switches.
#include "shell/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace velmo {

namespace {

// Turns the argument list into one Invocation without running anything. ParseCommandLine tests the
// first argument against each form in turn and returns at the first match, so the order of the
// tests decides which meaning wins. Window ids pass through WithWindow and ParseWindowId, and a
// bad one turns the whole result into an Error invocation carrying its message. The words in this
// table must match the subcommand names that the dispatcher compares.
const char* const kSubcommands[] = {"render", "display",  "palette", "image",
                                    "warp",   "settings", "sound",   "video"};

bool IsSubcommand(const std::string& word) {
  for (const char* s : kSubcommands)
    if (word == s) return true;
  return false;
}

// "/x" in either case, exactly two characters.
bool IsSlashSwitch(const std::string& arg, char letter) {
  // The cast keeps tolower defined for bytes above 127; `letter` must be given in lower case.
  return arg.size() == 2 && arg[0] == '/' &&
         std::tolower(static_cast<unsigned char>(arg[1])) == letter;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool NameContainsSetup(const std::string& path) {
  // Only the last path component counts: "/opt/setup/velmo" is no setup name, while
  // "/opt/Velmo-Setup" is.
  std::string base = BaseName(path);
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base.find("setup") != std::string::npos;
}

Invocation Fail(std::string message) {
  Invocation inv;
  inv.mode = RunMode::Error;
  inv.error = std::move(message);
  return inv;
}

Invocation WithWindow(RunMode mode, const std::string& idText) {
  Invocation inv;
  inv.mode = mode;
  // A failed parse drops the half-filled invocation and returns a fresh one whose mode is Error.
  if (!ParseWindowId(idText, &inv.windowId))
    return Fail("not a window id: \"" + idText + "\" (decimal or 0x-hex expected)");
  return inv;
}

Invocation Configure(const std::string& program) {
  Invocation inv;
  inv.mode = NameContainsSetup(program) ? RunMode::Setup : RunMode::Configure;
  return inv;
}

}  // namespace

bool ParseWindowId(const std::string& text, uint64_t* id) {
  if (text.empty()) return false;
  int base = 10;
  size_t start = 0;
  // The prefix needs at least one character after it. A bare "0x" stays in base 10 and is rejected
  // at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  // Checking each character first keeps out what strtoull would accept by itself, such as leading
  // spaces, a sign or trailing text: "-1" and "12ab" both fail.
  for (size_t i = start; i < text.size(); ++i)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(text[i]))
                     : std::isdigit(static_cast<unsigned char>(text[i]))))
      return false;
  // strtoull sets errno on overflow but does not reset it on success, so an older ERANGE would
  // otherwise reject a good id.
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str() + start, nullptr, base);
  if (errno == ERANGE) return false;
  *id = v;
  return true;
}

Invocation ParseCommandLine(const std::vector<std::string>& argv, const char* xscreensaverWindow) {
  const std::string program = argv.empty() ? "velmo" : argv[0];
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());

  if (args.empty()) {
    // With no arguments a non-empty variable wins over the configuration sheet, even under a setup
    // name; an empty one counts as unset.
    if (xscreensaverWindow != nullptr && xscreensaverWindow[0] != '\0')
      return WithWindow(RunMode::ForeignWindow, xscreensaverWindow);
    return Configure(program);
  }
  const std::string& a = args[0];
  Invocation inv;

  // Under a setup name the setup program reads its own options (--unattended, --prefix ...).
  if (NameContainsSetup(program) && a != "--version") return Configure(program);

  if (a == "--help" || a == "-h" || a == "help") {
    inv.mode = RunMode::Help;
    return inv;
  }
  if (a == "--version") {
    inv.mode = RunMode::Version;
    return inv;
  }
  if (IsSubcommand(a)) {
    inv.mode = RunMode::Subcommand;
    inv.subcommand = a;
    inv.args.assign(args.begin() + 1, args.end());
    return inv;
  }
  // "/c:5" is accepted but its id is not kept; "/c:" with nothing after the colon does not match.
  if (IsSlashSwitch(a, 'c') ||
      (a.size() > 3 && a[0] == '/' && (a[1] == 'c' || a[1] == 'C') && a[2] == ':'))
    return Configure(program);
  if (IsSlashSwitch(a, 's')) {
    // A second argument alone separates showing a file from the plain saver; the case of the
    // letter plays no part.
    if (args.size() >= 2) {
      inv.mode = RunMode::DisplayFile;
      inv.file = args[1];
      return inv;
    }
    inv.mode = RunMode::Saver;
    return inv;
  }
  if (IsSlashSwitch(a, 'p')) {
    if (args.size() < 2) return Fail("\"/p\" needs a window id");
    return WithWindow(RunMode::Preview, args[1]);
  }
  // Takes the joined form: "/p123" yields "123". Since the exact "/p" was handled above, the rest
  // is never empty here.
  if (a.size() > 2 && a[0] == '/' && (a[1] == 'p' || a[1] == 'P'))
    return WithWindow(RunMode::Preview, a.substr(2));
  if (IsSlashSwitch(a, 'a')) {
    inv.mode = RunMode::Password;
    return inv;
  }
  if (IsSlashSwitch(a, 'l')) {
    inv.mode = RunMode::Launcher;
    return inv;
  }
  if (a == "--saver") {
    inv.mode = RunMode::Saver;
    return inv;
  }
  if (a == "--window") {
    inv.mode = RunMode::Window;
    if (args.size() >= 2) inv.file = args[1];
    if (args.size() > 2) return Fail("--window takes at most one display");
    return inv;
  }
  if (a == "-root" || a == "--root") {
    // The variable names a specific window, so it takes precedence over the root window;
    // rootWindow stays false in that case.
    if (xscreensaverWindow != nullptr && xscreensaverWindow[0] != '\0')
      return WithWindow(RunMode::ForeignWindow, xscreensaverWindow);
    inv.mode = RunMode::ForeignWindow;
    inv.rootWindow = true;
    return inv;
  }
  if (a == "-window-id" || a == "--window-id") {
    if (args.size() < 2) return Fail("-window-id needs a window id");
    return WithWindow(RunMode::ForeignWindow, args[1]);
  }
  return Fail("unknown argument \"" + a + "\"; see velmo --help");
}

}  // namespace velmo
