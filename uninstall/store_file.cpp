// Key sections of the settings store's text files: finding, dropping and pruning them.
#include "uninstall/store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace velmo::uninstall {

namespace fs = std::filesystem;

namespace {

// Only ASCII letters change and the length stays the same, so UTF-8 bytes survive and offsets
// found in the lowered text also fit the original line.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Section {
  std::string header;  // lower-cased "root\key path"; empty for lines before the first key
  std::vector<std::string> lines;  // the header line first (when there is one)
  bool HasValues() const {
    for (size_t i = 1; i < lines.size(); ++i) {
      size_t p = lines[i].find_first_not_of(" \t\r");
      if (p != std::string::npos && lines[i][p] != ';') return true;
    }
    return false;
  }
};

// The list starts with one section without a header for the lines before the first key, so back()
// is valid from the start and an unreadable file gives just that section. Lines are stored
// unchanged, even a trailing \r; only the header copy is trimmed and lowered.
std::vector<Section> ReadSections(const fs::path& file) {
  std::vector<Section> sections(1);
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A key header: "[root\\path]" alone on its line (blanks after it aside).
    size_t last = line.find_last_not_of(" \t\r");
    if (!line.empty() && line[0] == '[' && last != std::string::npos && last > 0 &&
        line[last] == ']') {
      Section s;
      s.header = Lower(line.substr(1, last - 1));
      sections.push_back(std::move(s));
    }
    sections.back().lines.push_back(line);
  }
  return sections;
}

// The backslash test keeps siblings apart: "root\ab" is not below "root\a", while "root\a\b" is. A
// key is not below itself.
bool Below(const std::string& header, const std::string& key) {
  return header.size() > key.size() && header.compare(0, key.size(), key) == 0 &&
         header[key.size()] == '\\';
}

// The store's lock, held for the scope.
class StoreLock {
 public:
  explicit StoreLock(const fs::path& folder) {
    fd_ = open((folder / "store.lock").c_str(), O_RDWR | O_CLOEXEC);
    // Waits while another process holds the lock; closing the descriptor in the destructor gives
    // it up.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 'n')
      out += '\n';
    else if (c == 'r')
      out += '\r';
    else if (c == 't')
      out += '\t';
    else if (c == 'x' && i + 2 < s.size() + 1) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

}  // namespace

fs::path StoreFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is ignored, as the XDG rules ask.
  if (config != nullptr && config[0] == '/') return fs::path(config) / "velmo";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".config" / "velmo";
}

fs::path StoreFileOf(const fs::path& folder, const std::string& root) {
  if (root == "HKEY_CURRENT_USER") return folder / "user.reg";
  if (root == "HKEY_LOCAL_MACHINE") return folder / "machine.reg";
  if (root == "HKEY_CLASSES_ROOT") return folder / "classes.reg";
  return {};
}

bool DeleteKeyTree(const fs::path& folder, const std::string& root, const std::string& key) {
  const fs::path file = StoreFileOf(folder, root);
  std::error_code ec;
  if (file.empty() || !fs::exists(file, ec)) return true;
  // Taken before the read, so that reading, changing and replacing the file happen under one lock.
  StoreLock lock(folder);
  std::vector<Section> sections = ReadSections(file);
  const std::string target = Lower(root + "\\" + key);
  std::vector<Section> kept;
  bool removed = false;
  for (Section& s : sections) {
    if (!s.header.empty() && (s.header == target || Below(s.header, target))) {
      removed = true;
      continue;
    }
    kept.push_back(std::move(s));
  }
  if (!removed) return true;
  // Keys above the removed one that hold nothing any more go too.
  for (bool again = true; again;) {
    again = false;
    // Each removal can leave the next key up without children, so the scan starts again after
    // every erase: once a\b\c is gone, a\b may go and then a. Only keys above the target qualify;
    // empty keys elsewhere stay.
    for (size_t i = 0; i < kept.size(); ++i) {
      const Section& s = kept[i];
      if (s.header.empty() || s.HasValues()) continue;
      if (!(Below(target, s.header) || s.header == Lower(root))) continue;
      bool hasChild = false;
      for (const Section& other : kept)
        if (Below(other.header, s.header)) hasChild = true;
      if (hasChild) continue;
      kept.erase(kept.begin() + static_cast<long>(i));
      again = true;
      break;
    }
  }
  bool anyKey = false;
  for (const Section& s : kept)
    if (!s.header.empty()) anyKey = true;
  // Comment lines before the first key do not keep the file alive.
  if (!anyKey) return fs::remove(file, ec) || !fs::exists(file, ec);

  std::ostringstream text;
  for (const Section& s : kept)
    for (const std::string& l : s.lines) text << l << '\n';
  // The new text is written beside the old file, so the rename stays on one file system and swaps
  // it in a single step.
  const fs::path temp = file.string() + ".uninstall-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out.flush()) return false;
  }
  fs::rename(temp, file, ec);
  return !ec;
}

std::string ReadStoreString(const fs::path& folder, const std::string& root, const std::string& key,
                            const std::string& name) {
  const std::string target = Lower(root + "\\" + key);
  // Matches string values only, since a quote must follow the equals sign. For
  // "VelmoDir"="/opt/velmo" the prefix is 12 characters and the closing quote is at 22, so 10
  // characters are taken, in their original case.
  const std::string prefix = "\"" + Lower(name) + "\"=\"";
  for (const Section& s : ReadSections(StoreFileOf(folder, root))) {
    if (s.header != target) continue;
    for (const std::string& line : s.lines) {
      if (Lower(line.substr(0, prefix.size())) != prefix) continue;
      // The last quote on the line ends the value, so escaped quotes inside it are kept.
      size_t end = line.rfind('"');
      if (end < prefix.size()) return {};
      return Unescape(line.substr(prefix.size(), end - prefix.size()));
    }
  }
  return {};
}

void RemoveStoreFolderIfEmpty(const fs::path& folder) {
  std::error_code ec;
  for (const char* name : {"user.reg", "machine.reg", "classes.reg"})
    if (fs::exists(folder / name, ec)) return;
  // The lock file has to go first, because remove deletes a folder only when it is empty.
  fs::remove(folder / "store.lock", ec);
  fs::remove(folder, ec);  // only when nothing else is left in it
}

}  // namespace velmo::uninstall
