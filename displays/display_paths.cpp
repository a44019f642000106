// Display names and paths: the file-name rule, folder tokens and separators.
#include "displays/display_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "displays/context.h"
#include "platform/file_lists.h"
#include "platform/text.h"

namespace velmo {

namespace {

// Position of `needle` in `hay` without regard to case, or null.
char* FindNoCase(char* hay, const char* needle) {
  size_t n = std::strlen(needle);
  for (char* p = hay; *p != '\0'; ++p) {
    if (strncasecmp(p, needle, n) == 0) return p;
  }
  return nullptr;
}

// Replaces every occurrence of folder by token, searching again from the start after each
// replacement. Each replacement makes the text shorter or, for a one-byte folder, leaves one
// match fewer, so the loop ends.
void ReplaceFolder(char* path, const char* folder, unsigned char token) {
  size_t n = std::strlen(folder);
  if (n == 0 || path[0] == '\0') return;
  while (char* at = FindNoCase(path, folder)) {
    at[0] = static_cast<char>(token);
    std::memmove(at + 1, at + n, std::strlen(at + n) + 1);
  }
}

bool AllowedNameByte(unsigned char c) {
  static constexpr char kAllowed[] = "$%'-_@ ~`!(){.}^#&+,;=[]";
  if (c >= 0x80) return false;
  if (std::isalnum(c)) return true;
  return c != '\0' && std::strchr(kAllowed, c) != nullptr;
}

}  // namespace

bool RegularFileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file of a display is NAME.VLM; a file whose extension differs only in case (as files
// copied from other systems often do) is the same display, so it is found and kept.
std::string DisplayPath(const Context& ctx, const char* name) {
  const std::string folder = ctx.folders.settings;
  std::string path = folder + '/' + name + ".VLM";
  if (RegularFileExists(path)) return path;
  for (const FileMatch& m : ListMatches(folder + "/*.VLM")) {
    const size_t n = m.name.size();
    if (n == std::strlen(name) + 4 && m.name.compare(0, n - 4, name) == 0) return m.path;
  }
  return path;
}

const char* TokenFolder(const Context& ctx, unsigned char token) {
  switch (token) {
    case kImageToken:
      return ctx.folders.image;
    case kPaletteToken:
      return ctx.folders.palette;
    case kPlugInToken:
      return ctx.folders.plugins;
    case kWarpToken:
      return ctx.folders.warp;
    case kBlendToken:
      return ctx.folders.blends;
    default:
      return nullptr;
  }
}

void TokenizePath(const Context& ctx, char* path, size_t size) {
  if (size == 0) return;
  path[size - 1] = '\0';
  for (unsigned char token : {kImageToken, kBlendToken, kPaletteToken, kPlugInToken, kWarpToken})
    ReplaceFolder(path, TokenFolder(ctx, token), token);
}

void ExpandPathToken(const Context& ctx, char* path, size_t size) {
  if (size == 0 || path[0] == '\0') return;
  const char* folder = TokenFolder(ctx, static_cast<unsigned char>(path[0]));
  if (folder == nullptr || folder[0] == '\0') return;
  std::string expanded = folder;
  expanded += path + 1;
  CopyText(path, size, expanded);
}

void ToStoredSeparators(char* path) {
  for (char* p = path; *p != '\0'; ++p)
    if (*p == '/') *p = '\\';
}

void ToProgramSeparators(char* path) {
  for (char* p = path; *p != '\0'; ++p)
    if (*p == '\\') *p = '/';
}

void SanitizeDisplayName(char* name) {
  for (char* p = name; *p != '\0'; ++p)
    if (!AllowedNameByte(static_cast<unsigned char>(*p))) *p = '_';
}

bool IsPlainDisplayName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "/\\") == nullptr;
}

int32_t DeleteDisplayFile(const Context& ctx, const char* name) {
  if (!IsPlainDisplayName(name)) return 0;
  std::string path = DisplayPath(ctx, name);
  if (!RegularFileExists(path)) return 1;
  chmod(path.c_str(), 0644);
  return unlink(path.c_str()) == 0 ? 1 : 0;
}

int32_t CountDisplays(const Context& ctx) {
  std::string pattern = std::string(ctx.folders.settings) + "/*.VLM";
  return CountFiles(pattern.c_str());
}

}  // namespace velmo
