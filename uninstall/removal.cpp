// The removal steps in order: other programs' settings first, then files and links, the
// settings store, the MIME database and last the folders, deepest first.
#include "uninstall/removal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "uninstall/store_file.h"

namespace velmo::uninstall {

namespace fs = std::filesystem;

namespace {

// Undoes an installation by working through the log that setup left in the install folder. ReadLog
// turns the log into Entry records, and Remover picks them out by kind, reverses each kind in its
// own step and collects what went and what stayed in one report. Edits of shared files are undone
// only where the content still matches what the log says. The steps depend on each other: the
// xscreensaver step compares hashes before files are deleted, the MIME step looks at what the file
// step left, and folders can go only once they are empty.
constexpr const char kLogName[] = "velmo-install.log";
constexpr const char kProgramKey[] = "Control Panel\\Screen Saver.Velmo";

// One log line: `kind` is its first field and `f` the rest. ReadLog drops lines without further
// fields, so f[0] can be read without a check; higher indexes need a size check, as logs may hold
// shorter entries.
struct Entry {
  std::string kind;
  std::vector<std::string> f;
};

// A log field: "\\", "\t", "\n" and "\r" stand for a backslash, TAB, newline and CR.
std::string UnescapeField(const std::string& f) {
  std::string out;
  // A single pass from left to right, so an escaped backslash followed by "t" gives a backslash
  // and a "t", not a TAB. A lone backslash at the end is kept as it is.
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '\\' || i + 1 == f.size()) {
      out += f[i];
      continue;
    }
    const char c = f[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<Entry> ReadLog(const fs::path& file) {
  std::vector<Entry> entries;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // A log that cannot be opened gives no entries, and the steps that depend on entries then do
  // nothing.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Fields are TAB-separated; an empty last field (a value that was empty) stays a field.
    Entry e;
    // The line is split before its fields are unescaped, so a TAB inside a value cannot split it.
    // "file", TAB, "/a", TAB gives the kind "file" and the fields "/a" and "".
    size_t start = line.find('\t');
    e.kind = UnescapeField(line.substr(0, start));
    while (start != std::string::npos) {
      const size_t tab = line.find('\t', start + 1);
      e.f.push_back(UnescapeField(
          line.substr(start + 1, tab == std::string::npos ? std::string::npos : tab - start - 1)));
      start = tab;
    }
    if (!e.f.empty()) entries.push_back(std::move(e));
  }
  return entries;
}

// 64-bit FNV-1a of a file's bytes as 16 hex digits, as setup records it.
std::string ContentHash(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The empty result equals no recorded hash, so RemoveFiles keeps a file it cannot read when the
  // log holds a hash for it.
  if (!in) return {};
  uint64_t h = 14695981039346656037ull;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    // The last read is usually short and ends the loop, so gcount() and not the buffer size says
    // how many bytes count.
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      // Without the cast, a byte above 127 could be sign-extended and change the upper bits of the
      // hash as well.
      h ^= static_cast<unsigned char>(buf[i]);
      h *= 1099511628211ull;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  // Binary mode, and a CR stays at the end of its line, so WriteLines gives untouched lines back
  // with their own endings.
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool WriteLines(const fs::path& file, const std::vector<std::string>& lines) {
  // The new text goes into a file beside the target and is then renamed over it, so a failed write
  // leaves the old file whole. The inner scope closes the stream before the rename.
  const fs::path temp = file.string() + ".uninstall-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << '\n';
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  return !ec;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

// An xscreensaver programs entry without its spacing and its "\n" or "\n\" ending.
std::string NormalizedEntry(const std::string& line) {
  // Makes entries comparable after their spacing or place in the list changed: both `  "Velmo"  v
  // \n\` and `"Velmo" v \n` become `"Velmo" v`.
  std::string t = TrimRight(line);
  if (t.size() >= 3 && t.compare(t.size() - 3, 3, "\\n\\") == 0)
    t.resize(t.size() - 3);
  else if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\\n") == 0)
    t.resize(t.size() - 2);
  std::string out;
  bool blank = true;
  for (char c : t) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    // A run of blanks is written as one space only when another character follows, so leading and
    // trailing blanks vanish.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The line where resource `name` starts; lines continuing a value (the line before ends in a
// backslash) are part of that value, never a resource. -1 when absent.
int FindResource(const std::vector<std::string>& lines, const std::string& name) {
  bool inValue = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Taken before inValue is updated: whether this line continues a value depends on the line
    // before, while its own backslash matters for the next one.
    const bool continuation = inValue;
    const std::string trimmed = TrimRight(lines[i]);
    inValue = !trimmed.empty() && trimmed.back() == '\\';
    if (continuation) continue;
    size_t p = lines[i].find_first_not_of(" \t");
    if (p == std::string::npos || lines[i].compare(p, name.size(), name) != 0) continue;
    // The next non-blank after the name must be the colon, so looking for "mode" does not stop at
    // a longer name such as "modeX:".
    size_t q = lines[i].find_first_not_of(" \t", p + name.size());
    if (q != std::string::npos && lines[i][q] == ':') return static_cast<int>(i);
  }
  return -1;
}

std::string ResourceValue(const std::vector<std::string>& lines, const std::string& name) {
  int i = FindResource(lines, name);
  // "-" stands for an absent resource here, while one that is present without a value gives an
  // empty string.
  if (i < 0) return "-";
  std::string v = lines[i].substr(lines[i].find(':') + 1);
  size_t p = v.find_first_not_of(" \t");
  return p == std::string::npos ? std::string() : TrimRight(v.substr(p));
}

// Puts back a resource's value from before setup; `present` false removes it.
void PutResource(std::vector<std::string>& lines, const std::string& name, const std::string& value,
                 bool present) {
  int i = FindResource(lines, name);
  if (!present) {
    if (i >= 0) lines.erase(lines.begin() + i);
  } else if (i >= 0) {
    size_t at = lines[i].find(':') + 1;
    // Keeps the spacing after the colon: "mode:", two TABs and "one" becomes "mode:", two TABs and
    // "random". With nothing after the colon the search gives npos, which min() turns into the
    // line's end.
    at = std::min(lines[i].find_first_not_of(" \t", at), lines[i].size());
    lines[i] = lines[i].substr(0, at) + value;
  } else {
    lines.insert(lines.begin() + (lines.empty() ? 0 : 1), name + ":\t\t" + value);
  }
}

// Runs a program from PATH with its arguments as they are, no shell; its output discarded.
int RunTool(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit leaves without running the parent's exit handlers or flushing its copied stdio
    // buffers. The 127 makes a program that cannot be started look like a failed one to the
    // caller.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Remover {
 public:
  explicit Remover(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  RemovalReport Run(const fs::path& logFile);

 private:
  // The pointers lead into entries_, which must not change while a step uses them. Entries come in
  // log order.
  std::vector<const Entry*> Of(const char* kind) const {
    std::vector<const Entry*> out;
    for (const Entry& e : entries_)
      if (e.kind == kind) out.push_back(&e);
    return out;
  }
  bool MadeFolder(const fs::path& p) const {
    for (const Entry* e : Of("dir"))
      if (fs::path(e->f[0]) == p) return true;
    return false;
  }
  void Removed(const std::string& what) { report_.removed.push_back(what); }
  void Kept(const std::string& what) { report_.kept.push_back(what); }

  void RestoreXscreensaver();
  void RemoveMimeDefaults();
  void RemoveFiles();
  void RemoveStoreKeys();
  void UpdateMimeDatabases();
  void RemoveFolders();

  std::vector<Entry> entries_;
  RemovalReport report_;
};

void Remover::RestoreXscreensaver() {
  // A file that setup made and nobody changed goes as a whole with the other files.
  for (const Entry* program : Of("xsprogram")) {
    const fs::path file = program->f[0];
    bool madeAsIs = false;
    for (const Entry* e : Of("file"))
      if (fs::path(e->f[0]) == file && e->f.size() > 1 && e->f[1] == ContentHash(file))
        madeAsIs = true;
    // Editing such a file would change its hash, and RemoveFiles would then keep it as changed
    // since setup.
    if (madeAsIs) continue;
    std::vector<std::string> lines = ReadLines(file);
    const std::string ours = program->f.size() > 1 ? NormalizedEntry(program->f[1]) : "";
    for (size_t i = 0; i < lines.size(); ++i) {
      // An entry logged without text must match nothing, or the first blank line, which also
      // normalizes to "", would be taken for ours. It also means a matching line is never blank,
      // so back() below has a character to read.
      if (ours.empty() || NormalizedEntry(lines[i]) != ours) continue;
      // Read before the line is erased. If the list was `qix \n\` followed by our `v \n`, ours has
      // no trailing backslash, so the line before loses its own; otherwise the next resource would
      // be read as part of the list.
      const bool continued = TrimRight(lines[i]).back() == '\\';
      lines.erase(lines.begin() + static_cast<long>(i));
      // Ours ended the list: the line before ends it again.
      if (!continued && i > 0) {
        std::string& prev = lines[i - 1];
        if (!prev.empty() && prev.back() == '\\') prev.pop_back();
      }
      break;
    }
    // A programs list that setup started goes as a whole.
    for (const Entry* block : Of("xsblock")) {
      if (block->f[0] != program->f[0]) continue;
      const int start = FindResource(lines, "programs");
      if (start < 0) continue;
      int end = start;
      for (std::string t = TrimRight(lines[end]);
           end + 1 < static_cast<int>(lines.size()) && !t.empty() && t.back() == '\\';
           t = TrimRight(lines[end]))
        ++end;
      lines.erase(lines.begin() + start, lines.begin() + end + 1);
    }
    for (const Entry* mode : Of("xsmode")) {
      if (mode->f[0] != program->f[0] || mode->f.size() < 3) continue;
      // Put back only what still is as setup left it.
      if (ResourceValue(lines, "mode") == "one") {
        // Older logs have no presence field and write "-" for an absent resource.
        const std::string present = mode->f.size() > 3 ? mode->f[3] : std::string();
        // The presence field has one digit for "mode" and one for "selected": "10" puts the mode
        // back and removes "selected". With it, a recorded "-" is an ordinary value.
        const bool known = present.size() == 2;
        PutResource(lines, "mode", mode->f[1], known ? present[0] == '1' : mode->f[1] != "-");
        PutResource(lines, "selected", mode->f[2], known ? present[1] == '1' : mode->f[2] != "-");
      }
    }
    if (WriteLines(file, lines))
      Removed("Velmo's entry in " + file.string());
    else
      Kept(file.string() + " (cannot be rewritten)");
  }
}

void Remover::RemoveMimeDefaults() {
  for (const Entry* e : Of("mimedefault")) {
    // The fields are the file, the key, the value and a flag that is "1" when the file may go once
    // no entry is left.
    if (e->f.size() < 4) continue;
    const fs::path file = e->f[0];
    const std::string ours = e->f[1] + "=" + e->f[2];
    std::vector<std::string> lines = ReadLines(file);
    bool anyEntry = false, changed = false;
    std::vector<std::string> kept;
    for (std::string line : lines) {
      std::string t = TrimRight(line);
      // The entry also counts as ours with a closing semicolon, but not when other values were
      // added to it.
      if (t == ours || t == ours + ";") {
        changed = true;
        continue;
      }
      // Section headers and comments are not entries, so a file left with only "[Default
      // Applications]" can still be deleted when its flag allows it.
      if (!t.empty() && t[0] != '[' && t[0] != '#') anyEntry = true;
      kept.push_back(line);
    }
    std::error_code ec;
    if (!anyEntry && e->f[3] == "1") {
      fs::remove(file, ec);  // made for our default alone
      Removed(file.string());
    } else if (changed && WriteLines(file, kept)) {
      Removed(ours + " in " + file.string());
    }
  }
}

void Remover::RemoveFiles() {
  std::error_code ec;
  for (const Entry* e : Of("link")) {
    const fs::path link = e->f[0];
    // symlink_status looks at the link itself, so a link whose target is gone is still found. One
    // that now points elsewhere is left alone.
    if (fs::is_symlink(fs::symlink_status(link, ec)) && e->f.size() > 1 &&
        fs::read_symlink(link, ec) == fs::path(e->f[1])) {
      fs::remove(link, ec);
      Removed(link.string());
    }
  }
  for (const Entry* e : Of("file")) {
    const fs::path file = e->f[0];
    if (!fs::exists(fs::symlink_status(file, ec))) continue;
    // The hash check protects a file edited after setup; an entry logged without a hash is removed
    // unchecked.
    if (e->f.size() > 1 && ContentHash(file) != e->f[1]) {
      Kept(file.string() + " (changed since setup)");
      continue;
    }
    if (fs::remove(file, ec))
      Removed(file.string());
    else
      Kept(file.string() + " (" + ec.message() + ")");
  }
}

void Remover::RemoveStoreKeys() {
  const fs::path folder = StoreFolder();
  for (const Entry* e : Of("store")) {
    if (e->f.size() < 2) continue;
    if (DeleteKeyTree(folder, e->f[0], e->f[1]))
      Removed(e->f[0] + "\\" + e->f[1]);
    else
      Kept(e->f[0] + "\\" + e->f[1] + " (the settings store cannot be rewritten)");
  }
  // The program's settings go in any case.
  DeleteKeyTree(folder, "HKEY_CURRENT_USER", kProgramKey);
  // Comes after the key deletions, since the folder can only be empty once they are done.
  for (const Entry* e : Of("storefolder")) RemoveStoreFolderIfEmpty(e->f[0]);
}

// Removes what update-mime-database generates in a database folder: its index files and
// the media-type folders of *.xml files. Anything else stays.
void RemoveGeneratedMimeFiles(const fs::path& mime) {
  static const char* const kGenerated[] = {
      "aliases",    "generic-icons", "globs",     "globs2", "icons",   "magic",
      "mime.cache", "subclasses",    "treemagic", "types",  "version", "XMLnamespaces"};
  std::error_code ec;
  for (const char* name : kGenerated)
    if (fs::is_regular_file(mime / name, ec)) fs::remove(mime / name, ec);
  // The folders are collected first, because deleting entries while a directory is being iterated
  // leaves open what the iterator still sees.
  std::vector<fs::path> typeFolders;
  for (const auto& entry : fs::directory_iterator(mime, ec))
    if (entry.is_directory(ec) && entry.path().filename() != "packages")
      typeFolders.push_back(entry.path());
  for (const fs::path& folder : typeFolders) {
    // A single subfolder or file of another type keeps the whole folder, its *.xml files included.
    bool onlyXml = true;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (!entry.is_regular_file(ec) || entry.path().extension() != ".xml") onlyXml = false;
    if (!onlyXml) continue;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove(entry.path(), ec);
    fs::remove(folder, ec);
  }
}

void Remover::UpdateMimeDatabases() {
  std::error_code ec;
  for (const Entry* e : Of("mimedb")) {
    const fs::path mime = e->f[0];
    // Relies on RemoveFiles having deleted setup's own package file. A missing "packages" folder
    // counts as packages left, so only an existing, empty one leads to the removal by hand;
    // otherwise the tool rebuilds the database from what remains.
    const bool packagesLeft =
        !fs::is_directory(mime / "packages", ec) || !fs::is_empty(mime / "packages", ec);
    if (!packagesLeft && MadeFolder(mime)) {
      // A database made for our type alone: its generated files go, then the folders.
      RemoveGeneratedMimeFiles(mime);
      Removed("the MIME database in " + mime.string());
    } else if (RunTool({"update-mime-database", mime.string()}) != 0) {
      Kept("the MIME database in " + mime.string() + " (update-mime-database failed)");
    }
  }
}

void Remover::RemoveFolders() {
  std::vector<fs::path> folders;
  for (const Entry* e : Of("dir")) folders.push_back(e->f[0]);
  // A folder's path is longer than that of the folder holding it, so "/a/b/c" is removed before
  // "/a/b", which may be empty only then.
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().size() > b.string().size();
  });
  std::error_code ec;
  for (const fs::path& f : folders) {
    if (!fs::exists(f, ec)) continue;
    if (fs::is_directory(f, ec) && fs::is_empty(f, ec) && fs::remove(f, ec))
      Removed(f.string());
    else
      Kept(f.string() + " (holds other files)");
  }
}

RemovalReport Remover::Run(const fs::path& logFile) {
  RestoreXscreensaver();
  RemoveMimeDefaults();
  RemoveFiles();
  RemoveStoreKeys();
  UpdateMimeDatabases();
  std::error_code ec;
  // The log lies in the install folder, which could not be empty with the log still there. Its
  // entries are already in memory.
  fs::remove(logFile, ec);
  RemoveFolders();
  return report_;
}

}  // namespace

// Setup's stored location comes first, then XDG_DATA_HOME if it is an absolute path, then the
// default below HOME: "/home/u" gives "/home/u/.local/share/velmo". Call it before
// RemoveInstallation, which deletes the key holding the stored location.
fs::path InstallFolder() {
  const std::string stored =
      ReadStoreString(StoreFolder(), "HKEY_CURRENT_USER", kProgramKey, "VelmoDir");
  if (!stored.empty()) return stored;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return fs::path(data) / "velmo";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".local" / "share" / "velmo";
}

RemovalReport RemoveInstallation(const fs::path& installFolder) {
  const fs::path log = installFolder / kLogName;
  // The whole log is read before any step runs. Even with no entries, Run still deletes the
  // program's own settings key.
  Remover remover(ReadLog(log));
  return remover.Run(log);
}

}  // namespace velmo::uninstall
