// The settings store: the program's registry. Three roots (current user, local machine,
// classes) each live in one text file in the per-user store folder
// ($XDG_CONFIG_HOME/velmo/, default ~/.config/velmo/):
//   user.reg     HKEY_CURRENT_USER
//   machine.reg  HKEY_LOCAL_MACHINE
//   classes.reg  HKEY_CLASSES_ROOT
// Each file is in the registry-export syntax, every key header carrying its root:
//   [HKEY_CURRENT_USER\Control Panel\Screen Saver.Velmo]
//   "Active"="[D] Line"            string: its NUL is counted in the size, not written
//   "Detail"=dword:0000012c        DWORD: 4 bytes, little-endian
//   "PreviewPos"=hex:2c,00,...     binary; hex(N): any other type or odd-sized data
//   @="Velmo"                      the key's default (unnamed) value
// Strings escape \\ \" \n \r \t and other control bytes as \xHH; bytes from 0x80 stand as
// they are. Lines starting with ';' are comments; a hex list may continue on the next line
// after a trailing backslash. Key and value names match without regard to case (ASCII).
//
// Readers see a whole file or its predecessor, never a mixture: every write replaces the
// file atomically (temporary file, fsync, rename) under an advisory lock (flock on
// "store.lock" in the folder) with the read-modify-write inside the lock, so concurrent
// processes lose nothing. A file that cannot be parsed is reported with its path and line,
// renamed to NAME.damaged-YYYYMMDDTHHMMSSZ and never overwritten; the store then starts
// that root empty and says where the old file went.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

enum class RegistryRoot : int32_t { CurrentUser = 0, LocalMachine = 1, ClassesRoot = 2 };
constexpr int kRegistryRootCount = 3;

// Value types (the registry's numbers).
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

// Status codes (the registry's numbers).
constexpr int32_t kRegOk = 0;
constexpr int32_t kRegNotFound = 2;       // key or value missing
constexpr int32_t kRegAccessDenied = 5;   // deleting a key that still has subkeys
constexpr int32_t kRegWriteFault = 29;    // the file could not be written (or was damaged)
constexpr int32_t kRegMoreData = 234;     // the value does not fit the buffer
constexpr int32_t kRegNoMoreItems = 259;  // enumeration past the last subkey
constexpr int32_t kRegBadKey = 1010;      // empty key path where one is needed

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT".
VELMO_EXPORT const char* RootName(RegistryRoot root);

struct StoreValue {
  std::string name;  // empty: the key's default value
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

struct StoreKey {
  std::string path;  // below the root, components separated by '\'; "" is the root itself
  std::vector<StoreValue> values;
};

// One root's keys. Every ancestor of a key is itself a key of the document.
struct VELMO_EXPORT StoreDocument {
  std::vector<StoreKey> keys;

  StoreKey* FindKey(std::string_view path);
  const StoreKey* FindKey(std::string_view path) const;
  // Finds or creates the key and its ancestors.
  StoreKey& AddKey(std::string_view path);
  // Removes the key (only the key, not its subkeys). True when it existed.
  bool RemoveKey(std::string_view path);
  // Names of the direct subkeys, sorted without regard to case.
  std::vector<std::string> Subkeys(std::string_view path) const;
};

VELMO_EXPORT StoreValue* FindValue(StoreKey& key, std::string_view name);
VELMO_EXPORT const StoreValue* FindValue(const StoreKey& key, std::string_view name);
// Sets (adds or replaces) a value of the key.
VELMO_EXPORT void SetValue(StoreKey& key, std::string_view name, uint32_t type, const void* data,
                           size_t size);
// True when the value existed.
bool RemoveValue(StoreKey& key, std::string_view name);

// Key paths: separators '\' (a '/' is taken as '\'), no empty components, compared
// without regard to case. A file's key paths may be up to 2048 bytes and 128 levels.
VELMO_EXPORT std::string NormalizeKeyPath(std::string_view path);
bool SameName(std::string_view a, std::string_view b);

struct StoreParseError {
  int line = 0;  // 1-based line of the fault
  std::string reason;
};

// Parses one root's file text. False (with line and reason) when the text is not a store
// file of that root; the document is then unspecified.
bool ParseStoreText(std::string_view text, RegistryRoot root, StoreDocument* doc,
                    StoreParseError* error);
// The file text of a document; ParseStoreText of it gives back the same keys and values.
std::string FormatStoreText(const StoreDocument& doc, RegistryRoot root);

// Escapes a string's bytes for a quoted store string (without the quotes).
VELMO_EXPORT std::string EscapeStoreString(std::string_view text);

// The store on disk. Every operation reads the file afresh; nothing is cached, so several
// processes share one store. Operations return the status codes above.
class VELMO_EXPORT SettingsStore {
 public:
  // The folder follows the environment ($XDG_CONFIG_HOME/velmo, else $HOME/.config/velmo)
  // at each call.
  SettingsStore() = default;
  explicit SettingsStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::filesystem::path Folder() const;
  std::filesystem::path FileOf(RegistryRoot root) const;

  // Where damaged files and write failures are reported, one line of text each, with the
  // caller's own `host` pointer. With no `report`: standard error, prefixed "velmo: ".
  struct Reporter {
    void (*report)(void* host, const char* line) = nullptr;
    void* host = nullptr;
  };
  void SetReporter(Reporter reporter) { reporter_ = reporter; }
  // Whether writes fsync the file and the folder (on by default).
  void SetDurable(bool durable) { durable_ = durable; }

  // A snapshot of one root (empty when the file is missing). A damaged file is moved
  // aside and reported; the snapshot is then empty and the result false.
  bool Load(RegistryRoot root, StoreDocument* doc);

  bool KeyExists(RegistryRoot root, std::string_view path);
  int32_t QueryValue(RegistryRoot root, std::string_view path, std::string_view name,
                     StoreValue* out);
  // The index-th subkey name (sorted without regard to case); kRegNoMoreItems past the end.
  int32_t EnumSubkey(RegistryRoot root, std::string_view path, uint32_t index, std::string* name);

  int32_t CreateKey(RegistryRoot root, std::string_view path);
  // Writes a value; without createKey the key must exist (else kRegNotFound, nothing written).
  int32_t SetValue(RegistryRoot root, std::string_view path, std::string_view name, uint32_t type,
                   const void* data, size_t size, bool createKey);
  int32_t DeleteValue(RegistryRoot root, std::string_view path, std::string_view name);
  // Deletes a key that has no subkeys (kRegAccessDenied when it has some). The root itself
  // cannot be deleted (kRegBadKey).
  int32_t DeleteKey(RegistryRoot root, std::string_view path);

  // Runs edit on the current document under the store's lock and writes the result when
  // edit sets *changed. Returns edit's status, or kRegWriteFault when the file could not be
  // read safely or written.
  using Edit = std::function<int32_t(StoreDocument& doc, bool* changed)>;
  int32_t Modify(RegistryRoot root, const Edit& edit);

 private:
  void Report(const std::string& line) const;
  // Reads and parses the file; on damage moves it aside (the caller holds the lock).
  // False only when a damaged file could not be moved aside.
  bool ReadLocked(RegistryRoot root, StoreDocument* doc);
  bool WriteLocked(RegistryRoot root, const StoreDocument& doc);

  std::filesystem::path folder_;
  Reporter reporter_;
  bool durable_ = true;
};

}  // namespace velmo
