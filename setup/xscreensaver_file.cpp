// Reading and editing the xscreensaver settings file as lines, so that everything not ours
// stays byte for byte as it was.
#include "setup/xscreensaver_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "setup/file_ops.h"

namespace velmo::setup {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadLines(const fs::path& file, bool* ok) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

bool Continues(const std::string& line) {
  std::string t = TrimRight(line);
  return !t.empty() && t.back() == '\\';
}

// The line index where a resource ("programs", "mode", ...) starts; -1 when absent. Lines that
// continue a value (the line before ends in a backslash) are part of it, never a resource. A
// leading '*' (the app-defaults form) is accepted when `star` is set.
int FindResource(const std::vector<std::string>& lines, const std::string& name, bool star) {
  bool inValue = false;  // the line continues the value of the line before it
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool continuation = inValue;
    inValue = Continues(lines[i]);
    if (continuation) continue;
    size_t p = lines[i].find_first_not_of(" \t");
    if (p == std::string::npos) continue;
    if (star && lines[i][p] == '*') ++p;
    if (lines[i].compare(p, name.size(), name) == 0 && p + name.size() < lines[i].size() + 1) {
      size_t q = p + name.size();
      while (q < lines[i].size() && (lines[i][q] == ' ' || lines[i][q] == '\t')) ++q;
      if (q < lines[i].size() && lines[i][q] == ':') return static_cast<int>(i);
    }
  }
  return -1;
}

// The last line of the resource that starts at `start`.
int BlockEnd(const std::vector<std::string>& lines, int start) {
  int i = start;
  while (i + 1 < static_cast<int>(lines.size()) && Continues(lines[i])) ++i;
  return i;
}

// The value of a one-line resource ("one" of "mode:\t\tone"); "-" when absent.
std::string ResourceValue(const std::vector<std::string>& lines, const std::string& name) {
  int i = FindResource(lines, name, false);
  if (i < 0) return "-";
  std::string v = lines[i].substr(lines[i].find(':') + 1);
  size_t p = v.find_first_not_of(" \t");
  return p == std::string::npos ? std::string() : TrimRight(v.substr(p));
}

void SetResource(std::vector<std::string>& lines, const std::string& name,
                 const std::string& value) {
  int i = FindResource(lines, name, false);
  if (i < 0) {
    size_t at = 0;  // after the opening comments
    while (at < lines.size() && !lines[at].empty() && lines[at][0] == '#') ++at;
    // Never where it would be read as continuing the line before it.
    if (at > 0 && Continues(lines[at - 1])) at = 0;
    lines.insert(lines.begin() + static_cast<long>(at), name + ":\t\t" + value);
    return;
  }
  // The spacing before the value stays as it was.
  size_t at = lines[i].find(':') + 1;
  at = std::min(lines[i].find_first_not_of(" \t", at), lines[i].size());
  lines[i] = lines[i].substr(0, at) + value;
}

// Number of entries in the programs value of lines[start..end].
int CountEntries(const std::vector<std::string>& lines, int start, int end) {
  std::string value;
  for (int i = start; i <= end; ++i) {
    std::string l = TrimRight(lines[i]);
    if (i == start) l = l.substr(l.find(':') + 1);
    if (!l.empty() && l.back() == '\\') l.pop_back();
    value += l;
  }
  int count = 0;
  size_t start_ = 0;
  for (;;) {
    size_t nl = value.find("\\n", start_);
    std::string piece =
        value.substr(start_, nl == std::string::npos ? std::string::npos : nl - start_);
    if (piece.find_first_not_of(" \t") != std::string::npos) ++count;
    if (nl == std::string::npos) return count;
    start_ = nl + 2;
  }
}

// The programs block of xscreensaver's defaults, as lines of a user file.
std::vector<std::string> DefaultPrograms(const fs::path& appDefaults) {
  bool ok = false;
  std::vector<std::string> lines = ReadLines(appDefaults, &ok);
  int start = ok ? FindResource(lines, "programs", true) : -1;
  if (start < 0) return {"programs:\t\t\t\t\t\t\t      \\"};
  int end = BlockEnd(lines, start);
  std::vector<std::string> block(lines.begin() + start, lines.begin() + end + 1);
  size_t star = block[0].find('*');
  if (star != std::string::npos && star < block[0].find(':')) block[0].erase(0, star + 1);
  return block;
}

}  // namespace

Xscreensaver FindXscreensaver() {
  Xscreensaver xs;
  const char* chosen = std::getenv("VELMO_XSCREENSAVER");
  std::string name = chosen != nullptr ? chosen : "xscreensaver";
  if (name.empty()) return xs;
  std::error_code ec;
  xs.program = name.find('/') != std::string::npos ? fs::path(name) : FindOnPath(name);
  if (!xs.program.empty() && !fs::exists(xs.program, ec)) xs.program.clear();
  if (xs.program.empty()) return xs;
  const fs::path prefix = xs.program.parent_path().parent_path();
  for (const fs::path& candidate : {prefix / "share/X11/app-defaults/XScreenSaver",
                                    prefix / "etc/X11/app-defaults/XScreenSaver",
                                    fs::path("/etc/X11/app-defaults/XScreenSaver"),
                                    fs::path("/usr/share/X11/app-defaults/XScreenSaver")})
    if (fs::is_regular_file(candidate, ec)) {
      xs.appDefaults = candidate;
      break;
    }
  return xs;
}

std::string HackEntryLine(const std::string& command) {
  return "  \"Velmo\"  " + command + " \\n";
}

std::string NormalizedEntry(const std::string& line) {
  std::string t = TrimRight(line);
  if (t.size() >= 3 && t.compare(t.size() - 3, 3, "\\n\\") == 0)
    t.resize(t.size() - 3);
  else if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\\n") == 0)
    t.resize(t.size() - 2);
  std::string out;
  bool blank = true;  // drops leading blanks
  for (char c : t) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

bool RegisterHack(const fs::path& file, const std::string& command, bool makeDefault,
                  const Xscreensaver& xs, InstallLog& log, std::string* reason) {
  std::error_code ec;
  const bool existed = fs::exists(file, ec);
  bool ok = true;
  std::vector<std::string> lines;
  if (existed) {
    lines = ReadLines(file, &ok);
    if (!ok) {
      *reason = file.string() + ": cannot be read";
      return false;
    }
  } else {
    lines = {"# XScreenSaver Preferences File", "# Velmo was added to the programs by velmo-setup.",
             ""};
  }
  if (makeDefault)
    for (const char* name : {"mode", "selected"}) {
      const int at = FindResource(lines, name, false);
      if (at >= 0 && Continues(lines[at])) {
        // Rewriting its first line would turn the lines it continues into resources.
        *reason = file.string() + ": its \"" + name +
                  ":\" value runs over several lines; Velmo was not added to it";
        return false;
      }
    }
  int start = FindResource(lines, "programs", false);
  if (start < 0 && !lines.empty() && Continues(lines.back())) {
    // A list added here would be read as part of that value.
    *reason = file.string() + ": ends inside a continued value; Velmo was not added to it";
    return false;
  }
  if (start < 0) {
    std::vector<std::string> block =
        xs.appDefaults.empty() ? DefaultPrograms({}) : DefaultPrograms(xs.appDefaults);
    lines.insert(lines.end(), block.begin(), block.end());
    start = FindResource(lines, "programs", false);
    log.Add("xsblock", {file.string()});  // the whole list is ours to take back
  }
  int end = BlockEnd(lines, start);

  const std::string entry = HackEntryLine(command);
  const std::string wanted = NormalizedEntry(entry);
  int index = -1;  // our entry's number in the list
  for (int i = start; i <= end; ++i)
    if (NormalizedEntry(lines[i]) == wanted) {
      index = CountEntries(lines, start, i) - 1;
      break;
    }
  if (index < 0) {
    index = CountEntries(lines, start, end);
    if (Continues(lines[end])) {
      // The list runs on to the end of the file: so does the entry after it.
      lines.insert(lines.begin() + end + 1, entry + "\\");
    } else if (TrimRight(lines[end]).empty() && end > start) {
      lines.insert(lines.begin() + end, entry + "\\");
    } else {
      lines[end] += "\\";
      lines.insert(lines.begin() + end + 1, entry);
    }
    log.Add("xsprogram", {file.string(), entry});
  }
  if (makeDefault) {
    // The last field says which of the two were there at all, since "-" may be a value.
    const bool hadMode = FindResource(lines, "mode", false) >= 0;
    const bool hadSelected = FindResource(lines, "selected", false) >= 0;
    log.Add("xsmode",
            {file.string(), ResourceValue(lines, "mode"), ResourceValue(lines, "selected"),
             std::string(hadMode ? "1" : "0") + (hadSelected ? "1" : "0")});
    SetResource(lines, "selected", std::to_string(index));
    SetResource(lines, "mode", "one");  // a new line goes above "selected:"
  }
  // A file setup made (and nobody changed since) stays setup's, to be removed as a whole;
  // in a file of the user's only the edits are ours.
  const LogEntry* made = log.Find("file", file.string());
  const bool ours = !existed || (made != nullptr && made->fields.size() > 1 &&
                                 made->fields[1] == ContentHash(file));
  InstallLog scratch;
  return InstallText(file, JoinLines(lines), ours ? log : scratch, reason);
}

}  // namespace velmo::setup
