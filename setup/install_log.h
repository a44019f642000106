// The install log: a record of everything setup made, kept as "velmo-install.log" in the
// installation folder, so that velmo-uninstall removes exactly that and nothing else.
//
// Text, one entry a line, fields separated by one TAB, and within a field "\\", "\t", "\n"
// and "\r" stand for a backslash, TAB, newline and carriage return; lines starting with '#'
// are comments. Entries:
//   dir          PATH                      a folder setup created (removed when empty)
//   file         PATH  HASH                a file setup wrote; HASH is ContentHash of what it
//                                          wrote (a file changed since is kept)
//   link         PATH  TARGET              a symbolic link setup made
//   store        ROOT  KEY                 a settings-store key tree setup wrote
//   storefolder  PATH                      the settings-store folder (its files go when empty)
//   mimedb       PATH                      a MIME database folder to update after removal
//   mimedefault  PATH  TYPE  ENTRY         "TYPE=ENTRY" was made the default in mimeapps PATH
//   xsprogram    PATH  LINE                LINE was added to the programs of ~/.xscreensaver
//   xsblock      PATH                      setup added the "programs:" list itself
//   xsmode       PATH  MODE  SELECTED  PRESENT
//                                          the "mode:" and "selected:" values before setup
//                                          changed them; PRESENT is two digits, 1 where the
//                                          resource was there ("11", "10", ...). Logs without
//                                          PRESENT write "-" for a resource that was absent.
// Later runs of setup merge into the log: the first record of a path wins for "xsmode"
// (so the values from before the first run are the ones put back), the last for "file".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmo::setup {

constexpr const char kInstallLogName[] = "velmo-install.log";

struct LogEntry {
  std::string kind;
  std::vector<std::string> fields;
};

// 64-bit FNV-1a of a file's bytes as 16 hex digits; empty when it cannot be read.
std::string ContentHash(const std::filesystem::path& file);

class InstallLog {
 public:
  // Reads a log; a missing file gives an empty log. False when it cannot be read.
  bool Load(const std::filesystem::path& file);
  // Writes the log atomically. False with a reason when it cannot.
  bool Save(const std::filesystem::path& file, std::string* error) const;

  void Add(const std::string& kind, std::vector<std::string> fields);
  // Adds the entries of another log as if recorded before this one's.
  void MergeOlder(const InstallLog& older);
  bool Has(const std::string& kind, const std::string& first) const;
  const LogEntry* Find(const std::string& kind, const std::string& first) const;
  const std::vector<LogEntry>& entries() const { return entries_; }

 private:
  std::vector<LogEntry> entries_;
};

}  // namespace velmo::setup
