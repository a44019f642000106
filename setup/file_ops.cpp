// Folder and file operations of the install steps, and running outside tools with exec.
#include "setup/file_ops.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace velmo::setup {

namespace fs = std::filesystem;

// Puts folders, files and links in place and notes in the InstallLog what was made, so that an
// uninstaller can undo it. InstallFile, InstallText and InstallLink first call MakeFolders for the
// parent folder and add their own log entry only after the file or link is in place. File contents
// go to a ".velmo-new" file next to the target and are then renamed over it, so the target does
// not pass through a half-written state. RunTool works apart from the log and uses FindOnPath for
// program names without a slash.
bool ValidateUserPath(const std::string& text, fs::path* out, std::string* reason) {
  if (text.empty()) {
    *reason = "no folder given";
    return false;
  }
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) {
      *reason = "the name holds a control character";
      return false;
    }
  fs::path p = text;
  if (text == "~" || text.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      *reason = "HOME is not set";
      return false;
    }
    // Skips "~/" (two characters) or a lone "~" (one): with HOME=/home/u, "~/saver" becomes
    // /home/u/saver. A lone "~" gives "/home/u/", whose trailing slash is cut further down.
    p = fs::path(home) / text.substr(text.size() > 1 ? 2 : 1);
  }
  std::error_code ec;
  if (p.is_relative()) p = fs::absolute(p, ec);
  if (ec) {
    *reason = ec.message();
    return false;
  }
  p = p.lexically_normal();
  // A trailing slash leaves an empty filename: "/a/b/" becomes "/a/b", so the same folder compares
  // equal however it was typed. The root "/" has no filename either and must stay as it is.
  if (p.has_filename() == false && p != p.root_path()) p = p.parent_path();
  *out = p;
  return true;
}

// Walks up from the folder to the first ancestor that exists, then creates the missing ones from
// the top down. If only /a exists, /a/b/c collects c, b and then makes and logs /a/b before
// /a/b/c.
bool MakeFolders(const fs::path& folder, InstallLog& log) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    // The root is its own parent; without this the loop would not end if even the root were
    // reported missing.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // create_directory returns false for a folder that already exists, so a folder made by someone
    // else in the meantime is not logged as ours.
    if (fs::create_directory(*it, ec)) log.Add("dir", {it->string()});
  }
  return fs::is_directory(folder, ec);
}

namespace {

bool CopyOnce(const fs::path& from, const fs::path& to, std::string* reason) {
  std::error_code ec;
  const fs::path temp = to.string() + ".velmo-new";
  fs::remove(temp, ec);
  if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
    *reason = from.string() + " -> " + to.string() + ": " + ec.message();
    return false;
  }
  // Permissions are set on the temporary file, before the rename, so a program is already
  // executable when it appears under its final name.
  fs::permissions(temp, fs::status(from, ec).permissions(), fs::perm_options::replace, ec);
  fs::rename(temp, to, ec);
  if (ec) {
    *reason = to.string() + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

bool InstallFile(const fs::path& from, const fs::path& to, InstallLog& log, std::string* reason) {
  std::error_code ec;
  // Returns without a log entry, because setup did not make this file: it is the source itself, as
  // when setup runs from the installed folder.
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return true;
  if (!MakeFolders(to.parent_path(), log)) {
    *reason = to.parent_path().string() + ": cannot make the folder";
    return false;
  }
  if (!CopyOnce(from, to, reason)) {
    // A read-only file in the way: make it writable and try once more.
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove(to, ec);
    if (!CopyOnce(from, to, reason)) return false;
  }
  log.Add("file", {to.string(), ContentHash(to)});
  return true;
}

bool InstallText(const fs::path& to, const std::string& text, InstallLog& log, std::string* reason,
                 bool executable) {
  if (!MakeFolders(to.parent_path(), log)) {
    *reason = to.parent_path().string() + ": cannot make the folder";
    return false;
  }
  const fs::path temp = to.string() + ".velmo-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      *reason = temp.string() + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  if (executable)
    fs::permissions(temp, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  fs::rename(temp, to, ec);
  if (ec) {
    *reason = to.string() + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  // The hash is taken from the file as it now stands on disk; comparing it later shows whether the
  // file was changed since.
  log.Add("file", {to.string(), ContentHash(to)});
  return true;
}

bool InstallLink(const fs::path& link, const fs::path& target, InstallLog& log,
                 std::string* reason) {
  std::error_code ec;
  if (!MakeFolders(link.parent_path(), log)) {
    *reason = link.parent_path().string() + ": cannot make the folder";
    return false;
  }
  // symlink_status looks at the link itself, so a dangling link or one to a folder is replaced
  // too. A real folder is left alone, and create_symlink then fails with a reason.
  if (fs::is_symlink(fs::symlink_status(link, ec)) || fs::is_regular_file(link, ec))
    fs::remove(link, ec);
  fs::create_symlink(target, link, ec);
  if (ec) {
    *reason = link.string() + ": " + ec.message();
    return false;
  }
  log.Add("link", {link.string(), target.string()});
  return true;
}

fs::path FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    std::string dir =
        list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Empty PATH entries are skipped rather than taken as the current folder.
    if (!dir.empty()) {
      fs::path candidate = fs::path(dir) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

int RunTool(const std::vector<std::string>& argv, std::string* output, int seconds) {
  if (argv.empty()) return -1;
  const fs::path program =
      argv[0].find('/') != std::string::npos ? fs::path(argv[0]) : FindOnPath(argv[0]);
  if (program.empty()) return -1;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    // The pipe ends are close-on-exec, but the copies dup2 makes are not, so the tool keeps just
    // descriptors 1 and 2 of it.
    dup2(out[1], 1);
    dup2(out[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    // _exit, unlike exit, does not run the parent's exit handlers or flush its copied stdio
    // buffers a second time.
    _exit(127);
  }
  // The parent must drop its write end, or read would never report the end of the output.
  close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[4096];
  bool timedOut = false;
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    if (output != nullptr) output->append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  // The killed child is still reaped by waitpid below, so no zombie remains.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (timedOut || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace velmo::setup
