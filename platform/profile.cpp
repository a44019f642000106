// Profile files: a file is kept as its list of lines, so that a write changes only the
// lines of the section or key it names and keeps everything else (comments, unknown keys,
// the blank lines between sections) as it was.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_set>

namespace velmo {

namespace {

// Profile files beyond this size are read as empty (a display file has a few kilobytes).
constexpr size_t kMaxProfileSize = 1 << 20;

// Only space and tab count as blanks here.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Returns a view into the same text, so the result lives only as long as its source. A line of
// blanks becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds A to Z only, independent of the locale; bytes of non-ASCII text are compared exactly.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The name of a section header line ("[name]", text after the last ']' ignored), or false.
bool HeaderName(std::string_view line, std::string_view* name) {
  std::string_view s = Trim(line);
  if (s.empty() || s[0] != '[') return false;
  // Searching from the end lets a name contain ']': "[a]b] x" is named "a]b". Blanks inside the
  // brackets stay part of the name.
  size_t close = s.rfind(']');
  if (close == std::string_view::npos) return false;
  *name = s.substr(1, close - 1);
  return true;
}

// Splits a key line into trimmed name and value (no '=': the whole line is the name).
void SplitKeyLine(std::string_view line, std::string_view* name, std::string_view* value) {
  // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives "a" and
  // "b=c".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    *name = Trim(line);
    *value = std::string_view();
    return;
  }
  *name = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
}

// Lines cannot hold CR or LF; they stand as blanks.
std::string LineSafe(std::string_view text) {
  // A line break left in place would turn into extra lines, perhaps even a header, when the file
  // is next parsed.
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Returns the number of characters copied, without the closing NUL; a null or zero-sized buffer
// gets nothing.
int32_t CopyOut(std::string_view value, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  value = value.substr(0, value.find('\0'));  // a text buffer ends at its first NUL
  // Keeps one byte for the NUL: "hello" into 4 bytes gives "hel" and returns 3. The size check
  // above keeps size - 1 from wrapping.
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  if (n > 0) std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

// Accepts both letter cases, though EncodeProfileStruct writes upper case; -1 marks a character
// that is no hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the whole text to a temporary file beside the target and renames it over, so the old
// content stays until the new is complete. The process id keeps the temporary files of different
// processes apart.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
  std::string temp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  // A write may take only part of the text, so the loop goes on from done. An interrupted call is
  // retried, while a result of 0 counts as failure and ends the loop.
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The close stands first so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  // Keep the permissions of a file that is replaced.
  struct stat st;
  if (ok && ::stat(path.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

// ---- reading ----

bool ProfileFile::Load(const std::string& path) {
  // Cleared first, so a failed load leaves an empty profile and not the previous file's lines.
  lines_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff length = in.tellg();
  // The size is checked before the buffer is allocated. An oversized file reports failure, which
  // also makes LoadForWrite refuse to replace it.
  if (length < 0 || static_cast<size_t>(length) > kMaxProfileSize) return false;
  in.seekg(0);
  std::string text(static_cast<size_t>(length), '\0');
  in.read(text.data(), length);
  // Drops the unread tail if the file yielded fewer bytes than its length promised.
  text.resize(static_cast<size_t>(in.gcount()));
  Parse(text);
  return true;
}

void ProfileFile::Parse(std::string_view text) {
  lines_.clear();
  // Skips a UTF-8 byte order mark; otherwise a header on the first line would not begin with '['.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines_.emplace_back(text.substr(start, i - start));
    // CR LF counts as one line end, while a lone CR or LF also ends a line: "a\r\n\nb" gives "a",
    // an empty line and "b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last line end still forms a line, but a final line end adds no empty one, so
  // saving and loading again does not grow the file.
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

// The first matching header wins; a later section of the same name is not reached. Returns an
// index into lines_, or -1.
int ProfileFile::FindSection(std::string_view section) const {
  std::string_view name;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (HeaderName(lines_[i], &name) && SameName(name, section)) return static_cast<int>(i);
  return -1;
}

// Index of the next header, or the line count for the last section, so the section's body is
// [header + 1, end).
size_t ProfileFile::SectionEnd(size_t header) const {
  std::string_view name;
  size_t i = header + 1;
  while (i < lines_.size() && !HeaderName(lines_[i], &name)) ++i;
  return i;
}

int ProfileFile::FindKeyLine(size_t header, std::string_view key) const {
  size_t end = SectionEnd(header);
  std::string_view name, value;
  for (size_t i = header + 1; i < end; ++i) {
    // Without this an empty key would match a blank line.
    if (Trim(lines_[i]).empty()) continue;
    SplitKeyLine(lines_[i], &name, &value);
    if (SameName(name, key)) return static_cast<int>(i);
  }
  return -1;
}

// On success the value is a view into lines_, valid only until the profile is edited or reloaded;
// on failure it is left unchanged.
bool ProfileFile::Find(std::string_view section, std::string_view key,
                       std::string_view* value) const {
  int header = FindSection(section);
  if (header < 0) return false;
  int line = FindKeyLine(static_cast<size_t>(header), key);
  if (line < 0) return false;
  std::string_view name;
  SplitKeyLine(lines_[static_cast<size_t>(line)], &name, value);
  return true;
}

std::vector<std::string> ProfileFile::Sections() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  std::string_view name;
  for (const std::string& line : lines_) {
    if (!HeaderName(line, &name)) continue;
    std::string lower(name);
    for (char& c : lower) c = LowerAscii(c);
    // Names differing only in letter case are listed once, in the first spelling, which matches
    // what FindSection can reach.
    if (seen.insert(lower).second) names.emplace_back(name);
  }
  return names;
}

// Each non-blank line gives a name in file order, also one without '='. Repeated keys are kept,
// unlike repeated names in Sections.
std::vector<std::string> ProfileFile::Keys(std::string_view section) const {
  std::vector<std::string> names;
  int header = FindSection(section);
  if (header < 0) return names;
  size_t end = SectionEnd(static_cast<size_t>(header));
  std::string_view name, value;
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (Trim(lines_[i]).empty()) continue;
    SplitKeyLine(lines_[i], &name, &value);
    names.emplace_back(name);
  }
  return names;
}

int32_t ProfileFile::GetString(std::string_view section, std::string_view key,
                               const char* defaultValue, char* buffer, uint32_t size) const {
  std::string_view value;
  // A key that is present with an empty value yields the empty text; the default applies only when
  // the key is missing.
  if (Find(section, key, &value)) return CopyOut(value, buffer, size);
  std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
  return CopyOut(fallback, buffer, size);
}

int32_t ProfileFile::GetInt(std::string_view section, std::string_view key,
                            int32_t defaultValue) const {
  std::string_view value;
  // Here an empty value does give the default, unlike in GetString.
  if (!Find(section, key, &value) || value.empty()) return defaultValue;
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  // Reading stops at the first non-digit, so "12px" gives 12 and "abc" gives 0. Unsigned
  // arithmetic makes large numbers wrap instead of overflowing: "4294967295" gives -1.
  uint32_t number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    number = number * 10u + static_cast<uint32_t>(value[i] - '0');
  if (negative) number = 0u - number;
  return static_cast<int32_t>(number);
}

int32_t ProfileFile::GetStruct(std::string_view section, std::string_view key, void* data,
                               uint32_t size) const {
  std::string_view value;
  if (!Find(section, key, &value)) return 0;
  // The caller's data is written only when length, digits and checksum all agree.
  return DecodeProfileStruct(value, data, size) ? 1 : 0;
}

// ---- editing ----

void ProfileFile::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
  std::vector<std::string> body;
  body.reserve(lines.size());
  for (const std::string& line : lines) body.push_back(LineSafe(line));
  int header = FindSection(section);
  if (header < 0) {
    // Sets a new section apart from the text before it by one blank line, unless there is one
    // already.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + LineSafe(section) + "]");
    lines_.insert(lines_.end(), body.begin(), body.end());
    return;
  }
  size_t begin = static_cast<size_t>(header) + 1;
  size_t end = SectionEnd(static_cast<size_t>(header));
  // Blank lines that close the section stay between it and the next one.
  size_t keptBlank = end;
  while (keptBlank > begin && Trim(lines_[keptBlank - 1]).empty()) --keptBlank;
  // With the header at 2, keys at 3 and 4, a blank at 5 and the next header at 6, this erases 3
  // and 4 only. The position begin stays valid for the insertion that follows.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
               lines_.begin() + static_cast<std::ptrdiff_t>(keptBlank));
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(begin), body.begin(), body.end());
}

void ProfileFile::SetKey(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = LineSafe(key) + "=" + LineSafe(value);
  int header = FindSection(section);
  if (header < 0) {
    // A missing section is created at the end of the file with this key as its only line.
    ReplaceSection(section, {line});
    return;
  }
  int found = FindKeyLine(static_cast<size_t>(header), key);
  if (found >= 0) {
    // Keep the name as the file spells it.
    std::string_view name, old;
    SplitKeyLine(lines_[static_cast<size_t>(found)], &name, &old);
    // The name is a view into the very line being replaced, so it is copied into a new string
    // before the assignment. Blanks around the old '=' are not kept.
    lines_[static_cast<size_t>(found)] = std::string(name) + "=" + LineSafe(value);
    return;
  }
  // Steps back over closing blank lines, so a new key joins the others and the gap before the next
  // section remains.
  size_t end = SectionEnd(static_cast<size_t>(header));
  while (end > static_cast<size_t>(header) + 1 && Trim(lines_[end - 1]).empty()) --end;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end), line);
}

void ProfileFile::DeleteKey(std::string_view section, std::string_view key) {
  int header = FindSection(section);
  if (header < 0) return;
  int found = FindKeyLine(static_cast<size_t>(header), key);
  // Removes the first matching line only; a repeated key further down then becomes the one that is
  // found.
  if (found >= 0) lines_.erase(lines_.begin() + found);
}

void ProfileFile::DeleteSection(std::string_view section) {
  int header = FindSection(section);
  if (header < 0) return;
  // The range runs up to the next header, so comments and blank lines in the section go with it.
  size_t end = SectionEnd(static_cast<size_t>(header));
  lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

// Ends each line with CR LF, whichever line end it was read with.
std::string ProfileFile::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool ProfileFile::Save(const std::string& path) const {
  return WriteFileAtomically(path, Text());
}

// ---- structure values ----

std::string EncodeProfileStruct(const void* data, uint32_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::string text;
  text.reserve(2 * (static_cast<size_t>(size) + 1));
  uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) {
    // The checksum is the byte sum modulo 256, appended as a last byte: FF 02 becomes "FF0201".
    sum = static_cast<uint8_t>(sum + bytes[i]);
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  text.push_back(kDigits[sum >> 4]);
  text.push_back(kDigits[sum & 15]);
  return text;
}

bool DecodeProfileStruct(std::string_view text, void* data, uint32_t size) {
  // The length must fit exactly, two digits per byte plus two for the checksum, so 2 bytes need 6
  // characters.
  if (text.size() != 2 * (static_cast<size_t>(size) + 1)) return false;
  // Decoded into a separate buffer so that a bad digit or checksum leaves data unchanged.
  std::vector<uint8_t> bytes(size);
  uint8_t sum = 0;
  // Runs one past size on purpose: the last pair is the checksum and is compared, not stored.
  for (size_t i = 0; i <= size; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    uint8_t byte = static_cast<uint8_t>(hi * 16 + lo);
    if (i == size) {
      if (byte != sum) return false;
    } else {
      bytes[i] = byte;
      sum = static_cast<uint8_t>(sum + byte);
    }
  }
  if (size > 0) std::memcpy(data, bytes.data(), size);
  return true;
}

// ---- the functions on a file path ----

namespace {

// A null or unreadable file gives an empty profile, so the getters fall back to their defaults.
// The file is read anew on each call.
ProfileFile LoadProfile(const char* file) {
  ProfileFile profile;
  if (file != nullptr) profile.Load(file);
  return profile;
}

// A file that exists but cannot be read is never replaced by a write.
bool LoadForWrite(const char* file, ProfileFile* profile) {
  if (profile->Load(file)) return true;
  struct stat st;
  // Only a file that does not exist may start out empty.
  return ::stat(file, &st) != 0 && errno == ENOENT;
}

// A string_view must not be built from a null pointer, hence the empty text.
const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

}  // namespace

int32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                char* buffer, uint32_t size, const char* file) {
  return LoadProfile(file).GetString(OrEmpty(section), OrEmpty(key), defaultValue, buffer, size);
}

int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                             const char* file) {
  return LoadProfile(file).GetInt(OrEmpty(section), OrEmpty(key), defaultValue);
}

int32_t GetPrivateProfileStruct(const char* section, const char* key, void* data, uint32_t size,
                                const char* file) {
  if (data == nullptr && size > 0) return 0;
  return LoadProfile(file).GetStruct(OrEmpty(section), OrEmpty(key), data, size);
}

int32_t WritePrivateProfileSection(const char* section, const std::vector<std::string>& lines,
                                   const char* file) {
  if (section == nullptr || file == nullptr) return 0;
  ProfileFile profile;
  if (!LoadForWrite(file, &profile)) return 0;
  profile.ReplaceSection(section, lines);
  return profile.Save(file) ? 1 : 0;
}

int32_t WritePrivateProfileString(const char* section, const char* key, const char* value,
                                  const char* file) {
  if (section == nullptr || file == nullptr) return 0;
  ProfileFile profile;
  if (!LoadForWrite(file, &profile)) return 0;
  // A null key deletes the whole section and a null value deletes the key. The file is saved even
  // when nothing matched.
  if (key == nullptr)
    profile.DeleteSection(section);
  else if (value == nullptr)
    profile.DeleteKey(section, key);
  else
    profile.SetKey(section, key, value);
  return profile.Save(file) ? 1 : 0;
}

int32_t WritePrivateProfileStruct(const char* section, const char* key, const void* data,
                                  uint32_t size, const char* file) {
  // The key is checked here because WritePrivateProfileString would take a null one as an order to
  // delete the section.
  if (section == nullptr || key == nullptr || file == nullptr) return 0;
  if (data == nullptr && size > 0) return 0;
  return WritePrivateProfileString(section, key, EncodeProfileStruct(data, size).c_str(), file);
}

}  // namespace velmo
