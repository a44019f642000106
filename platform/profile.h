// Profile (INI) files with the semantics the display files rely on:
// - lines are "[section]" headers and "key=value" lines; CRLF, LF and lone CR all end a line;
// - section and key names match without regard to case (ASCII); the first occurrence of a
//   section, and of a key within it, is the one read and the one replaced;
// - names and values are read with surrounding blanks (space, tab) removed; a line without
//   '=' is a key with an empty value; lines before the first section belong to no section;
// - reads fill fixed buffers and cut longer values to the buffer;
// - a structure value is two upper-case hexadecimal digits per byte followed by a checksum
//   byte (the sum of the data bytes modulo 256) in the same form;
// - writes rewrite the whole file atomically (temporary file and rename) with CRLF line
//   ends, keeping every line they do not replace as it was; a new section is appended at
//   the end after a blank line. What a write stores reads back identically (values keep
//   every byte but CR and LF, which cannot stand in a line and are written as blanks;
//   leading and trailing blanks are not kept, as reads remove them).
// A file larger than 1 MB (a display file has a few kilobytes) or one that cannot be read
// reads as empty and is never replaced by a write (the write fails).
// Paths are the program's own (Linux) paths; bytes are taken as they are (token bytes
// 0x80..0x84 included). The function names and argument orders are those of the profile
// functions the display-file code was written against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// One profile file in memory: its lines as read, and the readers over them. Reading a
// file once and asking it many times is what the display reader does.
class ProfileFile {
 public:
  // Empty when the file is missing or unreadable (then false).
  bool Load(const std::string& path);
  void Parse(std::string_view text);

  // The value of a key, trimmed; false when the section or key is missing.
  bool Find(std::string_view section, std::string_view key, std::string_view* value) const;
  // Section names in file order (each once, first spelling).
  std::vector<std::string> Sections() const;
  // Key names of the (first) section in file order.
  std::vector<std::string> Keys(std::string_view section) const;

  // Same contracts as the free functions below.
  int32_t GetString(std::string_view section, std::string_view key, const char* defaultValue,
                    char* buffer, uint32_t size) const;
  int32_t GetInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
  int32_t GetStruct(std::string_view section, std::string_view key, void* data,
                    uint32_t size) const;

  // Edits in memory.
  void ReplaceSection(std::string_view section, const std::vector<std::string>& lines);
  void SetKey(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void DeleteSection(std::string_view section);
  // The file text, CRLF line ends.
  std::string Text() const;
  // Writes Text() to path atomically; false on failure.
  bool Save(const std::string& path) const;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Index of the (first) section's header line, or -1.
  int FindSection(std::string_view section) const;
  // One past the section's last line (the next header or the end).
  size_t SectionEnd(size_t header) const;
  int FindKeyLine(size_t header, std::string_view key) const;

  std::vector<std::string> lines_;
};

// Copies the trimmed value of key in section into buffer (size bytes, always terminated,
// cut to size - 1 characters); when the section or key is missing copies defaultValue
// (null = "") with its trailing blanks removed. Returns the number of characters copied.
int32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                char* buffer, uint32_t size, const char* file);
// The value's leading decimal number (blanks, an optional sign, digits; 32-bit wrap-around;
// no digits give 0); defaultValue when the key is missing or its value empty.
int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                             const char* file);
// Reads a structure value of exactly size bytes; 1 on success, 0 (data unchanged) when the
// key is missing or its length, digits or checksum do not match.
int32_t GetPrivateProfileStruct(const char* section, const char* key, void* data, uint32_t size,
                                const char* file);

// Replaces every line of the section (creating it, and the file, when missing) with lines,
// each kept whole. 1 on success, 0 when the file could not be written.
int32_t WritePrivateProfileSection(const char* section, const std::vector<std::string>& lines,
                                   const char* file);
// Adds or replaces key=value in section, creating section and file as needed; a null value
// deletes the key, a null key deletes the section. 1 on success, 0 on failure.
int32_t WritePrivateProfileString(const char* section, const char* key, const char* value,
                                  const char* file);
// Writes data as a structure value (see above). 1 on success, 0 on failure.
int32_t WritePrivateProfileStruct(const char* section, const char* key, const void* data,
                                  uint32_t size, const char* file);

// The structure form of data: hex digits and checksum.
std::string EncodeProfileStruct(const void* data, uint32_t size);
// Decodes a structure value of exactly size bytes into data; false on any mismatch.
bool DecodeProfileStruct(std::string_view text, void* data, uint32_t size);

}  // namespace velmo
