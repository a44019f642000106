// Folder enumeration with case-insensitive masks, sorted by name.
#include "platform/file_lists.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace velmo {

namespace {

// Lists the regular files in one folder whose names fit a wildcard mask. The counting, indexing
// and visiting functions all go through ListMatches, so they share its filter and its sort order.
// Each call reads the folder again; nothing is cached between calls.
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Iterative wildcard match with backtracking to the last '*'.
bool WildMatch(const char* mask, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*mask == '*') {
      // Remembers the star, which at first takes no characters. On a later mismatch it takes one
      // more and matching restarts behind it: for "*.pal" and "a.b.pal" the star grows until it
      // holds "a.b".
      star = mask++;
      resume = name;
    } else if (*mask == '?' || (*mask != '\0' && Lower(*mask) == Lower(*name))) {
      ++mask;
      ++name;
    } else if (star != nullptr) {
      mask = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  return *mask == '\0';
}

}  // namespace

void SplitPattern(const std::string& pattern, std::string* folder, std::string* mask) {
  size_t cut = pattern.find_last_of("/\\");
  if (cut == std::string::npos) {
    *folder = ".";
    *mask = pattern;
    return;
  }
  *folder = pattern.substr(0, cut);
  *mask = pattern.substr(cut + 1);
  if (folder->empty()) *folder = "/";
}

bool MaskMatches(const std::string& mask, const std::string& name) {
  return WildMatch(mask.c_str(), name.c_str());
}

std::vector<FileMatch> ListMatches(const std::string& pattern) {
  std::string folder, mask;
  SplitPattern(pattern, &folder, &mask);
  std::vector<FileMatch> matches;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return matches;
  // The root already ends in a slash; adding another would give "//name".
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !MaskMatches(mask, name)) continue;
    std::string path = prefix + name;
    struct stat st {};
    // stat follows links, so a link to a regular file passes and a dangling one is skipped.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    matches.push_back({name, path});
  }
  closedir(dir);
  std::sort(matches.begin(), matches.end(),
            [](const FileMatch& a, const FileMatch& b) { return a.name < b.name; });
  return matches;
}

int32_t CountFiles(const char* pattern) {
  return static_cast<int32_t>(ListMatches(pattern).size());
}

int32_t NthFile(const char* pattern, char* buffer, int32_t n) {
  std::vector<FileMatch> matches = ListMatches(pattern);
  if (matches.empty()) return 0;
  // With 3 matches, n = 7 gives index 2 and n = -1 gives index 0. The subtraction needs the empty
  // check above.
  size_t index = n < 0 ? 0 : std::min(static_cast<size_t>(n), matches.size() - 1);
  CopyText(buffer, kPathSize, matches[index].path);
  return 1;
}

int32_t ForEachFile(const char* pattern, FileVisitor visitor, void* data) {
  std::vector<FileMatch> matches = ListMatches(pattern);
  if (matches.empty()) return 0;
  for (const FileMatch& m : matches)
    if (visitor(m, data) == 0) break;
  return 1;
}

}  // namespace velmo
