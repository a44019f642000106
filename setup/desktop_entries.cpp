// Desktop entries, the MIME type and the Desktop folder, by the freedesktop.org rules.
#include "setup/desktop_entries.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "setup/file_ops.h"

namespace velmo::setup {

namespace fs = std::filesystem;

namespace {

// An unset, empty or relative HOME falls back to /tmp, so the paths built on it are always
// absolute.
fs::path Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] == '/' ? fs::path(home) : fs::path("/tmp");
}

// A relative or empty value counts as unset, as the XDG base directory rules ask.
fs::path XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return Home() / fallback;
}

// Escapes for a desktop-entry string value.
std::string EscapeString(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// Works on the bytes of the path, so a space becomes %20 and a UTF-8 character becomes one escape
// per byte. The unsigned char matters: a negative value would be invalid for isalnum and would
// index outside hex.
std::string FileUrl(const fs::path& folder) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : folder.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

}  // namespace

// Two layers of escaping apply, in this order: first the quoting rules of the Exec key, then those
// of any string value. The argument $5 becomes "\$5" with its quotes, and then "\\$5" in the file.
std::string ExecArgument(const std::string& arg) {
  if (arg.size() == 2 && arg[0] == '%') return arg;  // a field code
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument needs quotes as well, or it would vanish from the command line.
  bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
  std::string out;
  for (char c : arg) {
    if (c == '%') {
      // A lone percent sign would be read as the start of a field code, so it is doubled whether
      // or not the argument is quoted.
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  return EscapeString(quote ? "\"" + out + "\"" : out);
}

std::string AppEntryText(const AppEntry& e) {
  std::string exec;
  // Each argument is quoted on its own before joining, so the spaces added here are the only ones
  // that separate arguments.
  for (const std::string& a : e.exec) exec += (exec.empty() ? "" : " ") + ExecArgument(a);
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + EscapeString(e.name) + "\n";
  if (!e.comment.empty()) text += "Comment=" + EscapeString(e.comment) + "\n";
  text += "Exec=" + exec + "\nTerminal=false\n";
  // The MIME type and category lists are written as given, without escaping, so the caller
  // supplies them in their final form.
  if (!e.mimeType.empty()) text += "MimeType=" + e.mimeType + "\n";
  if (!e.categories.empty()) text += "Categories=" + e.categories + "\n";
  if (e.noDisplay) text += "NoDisplay=true\n";
  return text;
}

std::string FolderLinkText(const std::string& name, const fs::path& folder) {
  return "[Desktop Entry]\nType=Link\nVersion=1.0\nName=" + EscapeString(name) +
         "\nURL=" + FileUrl(folder) + "\nIcon=folder\n";
}

fs::path DataHome() {
  return XdgFolder("XDG_DATA_HOME", ".local/share");
}
fs::path ConfigHome() {
  return XdgFolder("XDG_CONFIG_HOME", ".config");
}

// Takes the first usable XDG_DESKTOP_DIR line of user-dirs.dirs. A missing file simply yields no
// lines and leads to the Desktop folder under the home folder.
fs::path DesktopFolder() {
  std::ifstream in(ConfigHome() / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // The prefix test comes first and guarantees a non-empty line, which back() requires.
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // Skips the slash after $HOME as well: "$HOME/Desk" leaves "Desk". Joining with "/Desk" would
    // drop the home folder, since an absolute right-hand path replaces the left one.
    if (value.rfind("$HOME", 0) == 0) return Home() / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return Home() / "Desktop";
}

std::string MimePackageText() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"application/velmo\">\n"
         "    <comment>Velmo display</comment>\n"
         "    <glob pattern=\"*.vlm\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// Returns false, with reason set, only when the package folder or file cannot be put in place.
// Failures of the two desktop tools become notes, and the result is still true.
bool RegisterMimeType(const std::string& entryName, InstallLog& log,
                      std::vector<std::string>* notes, std::string* reason) {
  const fs::path mime = DataHome() / "mime";
  if (!MakeFolders(mime / "packages", log)) {
    *reason = (mime / "packages").string() + ": cannot make the folder";
    return false;
  }
  if (!InstallText(mime / "packages" / "velmo.xml", MimePackageText(), log, reason)) return false;
  // Logged before the tool runs, so the record is there even if the database update fails.
  log.Add("mimedb", {mime.string()});
  std::string output;
  if (RunTool({"update-mime-database", mime.string()}, &output) != 0)
    notes->push_back("update-mime-database " + mime.string() +
                     " failed or is missing (package shared-mime-info): " + output);

  const fs::path mimeapps = ConfigHome() / "mimeapps.list";
  std::error_code ec;
  // Must be checked before xdg-mime runs, because that tool can create the file itself.
  const bool existed = fs::exists(mimeapps, ec);
  MakeFolders(ConfigHome(), log);
  // Cleared so that text from the first tool cannot turn up in the second note.
  output.clear();
  if (RunTool({"xdg-mime", "default", entryName, "application/velmo"}, &output) != 0) {
    notes->push_back("xdg-mime could not make " + entryName +
                     " the default for application/velmo (package xdg-utils): " + output);
    return true;
  }
  // Reached only when the default was really set. The last field is "1" when mimeapps.list did not
  // exist beforehand and "0" when it did.
  log.Add("mimedefault", {mimeapps.string(), "application/velmo", entryName, existed ? "0" : "1"});
  return true;
}

}  // namespace velmo::setup
