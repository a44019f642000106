// velmo-uninstall: removes what setup installed. It first copies itself to a private
// temporary folder and runs the copy (which waits on nothing of the installation), so that
// the installed program files can all go; the copy removes itself at the end.
//
// Questions are message boxes when a display is there, terminal questions when standard
// input is a terminal; --yes answers them all with Yes (no display needed).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "uninstall/removal.h"

namespace {

namespace fs = std::filesystem;
using velmo::uninstall::RemovalReport;

constexpr const char kRunCopy[] = "--run-copy";  // internal: this is the temporary copy

const char kUsage[] =
    "Usage: velmo-uninstall [--yes]\n"
    "Removes the Velmaric Screen Saver as setup installed it. --yes removes without "
    "questions.\n";

struct Options {
  bool yes = false;
  fs::path copyFolder;  // set in the copy: its temporary folder
};

// Copies this program into a fresh private folder and runs the copy with the same
// arguments; returns its exit status.
int RunCopy(int argc, char** argv) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  std::string templ = (fs::temp_directory_path(ec) / "velmo-uninstall-XXXXXX").string();
  if (self.empty() || mkdtemp(templ.data()) == nullptr) {
    std::fprintf(stderr, "velmo-uninstall: cannot make a temporary copy of itself\n");
    return 2;
  }
  const fs::path copy = fs::path(templ) / "velmo-uninstall";
  if (!fs::copy_file(self, copy, ec)) {
    std::fprintf(stderr, "velmo-uninstall: %s: %s\n", copy.c_str(), ec.message().c_str());
    fs::remove_all(templ, ec);
    return 2;
  }
  chmod(copy.c_str(), 0700);
  std::vector<std::string> args{copy.string()};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(kRunCopy);
  args.push_back(templ);
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execv(copy.c_str(), cargs.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && x[0] != '\0') || (w != nullptr && w[0] != '\0');
}

// Asks and tells, in a terminal or with message boxes.
class Dialogue {
 public:
  Dialogue(bool yes, int& argc, char** argv) : yes_(yes) {
    terminal_ = isatty(0) != 0;
    if (!yes_ && !terminal_ && HaveDisplay()) app_ = std::make_unique<QApplication>(argc, argv);
  }
  bool CanAsk() const { return yes_ || terminal_ || app_ != nullptr; }
  bool Ask(const char* text, const char* caption) {
    if (yes_) return true;
    if (app_)
      return QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No) ==
             QMessageBox::Yes;
    std::printf("%s: %s [y/N] ", caption, text);
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
  }
  void Tell(const std::string& text, const char* caption, const RemovalReport& report) {
    for (const std::string& r : report.removed) std::printf("removed %s\n", r.c_str());
    for (const std::string& k : report.kept) std::printf("kept %s\n", k.c_str());
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (app_) {
      std::string kept;
      for (const std::string& k : report.kept) kept += "\n" + k;
      QMessageBox::information(
          nullptr, caption,
          QString::fromStdString(kept.empty() ? text : text + "\n\nKept:" + kept));
    }
  }

 private:
  bool yes_;
  bool terminal_ = false;
  std::unique_ptr<QApplication> app_;
};

int RunRemoval(int argc, char** argv, const Options& options) {
  Dialogue dialogue(options.yes, argc, argv);
  if (!dialogue.CanAsk()) {
    std::fprintf(stderr,
                 "velmo-uninstall: no terminal and no display to ask on; nothing was removed "
                 "(use --yes to remove without questions)\n");
    return 2;
  }
  if (!dialogue.Ask("Are you sure you want to remove the Velmaric Screen Saver from your system?",
                    "UnInstall")) {
    std::printf("Nothing was removed.\n");
    return 1;
  }
  const fs::path folder = velmo::uninstall::InstallFolder();
  RemovalReport report = velmo::uninstall::RemoveInstallation(folder);
  dialogue.Tell("The Velmaric Screen Saver has been removed.", "UnInstall Complete", report);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--yes" || a == "-y") {
      options.yes = true;
    } else if (a == kRunCopy && i + 1 < argc) {
      options.copyFolder = argv[++i];
    } else {
      std::fprintf(stderr, "velmo-uninstall: unknown argument \"%s\"\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (options.copyFolder.empty()) return RunCopy(argc, argv);

  int qtArgc = 1;
  const int status = RunRemoval(qtArgc, rest.data(), options);
  // The copy and its folder go last; a running program's file may be removed.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && self.parent_path() == options.copyFolder) fs::remove_all(options.copyFolder, ec);
  return status;
}
