// The settings store on disk: one file per root in the store folder, read afresh by every
// operation, replaced atomically under an flock so that processes writing at the same time
// lose nothing, and a damaged file moved aside (never overwritten) with a report.
#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Store files larger than this are not read (a settings file holds a few kilobytes).
constexpr off_t kMaxStoreFileSize = 4 << 20;

// File name of a root inside the store folder; a value outside the three enumerators falls through
// the switch to the user file.
const char* FileNameOf(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::CurrentUser:
      return "user.reg";
    case RegistryRoot::LocalMachine:
      return "machine.reg";
    case RegistryRoot::ClassesRoot:
      return "classes.reg";
  }
  return "user.reg";
}

// An open file descriptor, closed at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copying is off because two owners of one descriptor would close it twice, and the second close
  // could hit an unrelated file that had reused the number.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The store's exclusive lock: flock on "store.lock", held for the scope.
class StoreLock {
 public:
  // The lock lives in a file of its own because WriteLocked replaces the data files by rename: a
  // lock on a data file would stay with the old inode. Each StoreLock opens the file anew, so a
  // second one in the same process waits for the first too; nesting them would block forever.
  explicit StoreLock(const fs::path& folder)
      : fd_(::open((folder / "store.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!fd_.ok()) return;
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      // A signal merely interrupts the wait, so it is retried; any other error leaves locked()
      // false.
      if (errno != EINTR) return;
    }
    locked_ = true;
  }
  ~StoreLock() {
    if (locked_) ::flock(fd_.get(), LOCK_UN);
  }
  bool locked() const { return locked_; }

 private:
  Fd fd_;
  bool locked_ = false;
};

// The callers treat these differently: Missing counts as an empty store, TooLarge as damage that
// is moved aside, and Failed leaves the file where it is.
enum class ReadResult { Missing, Read, TooLarge, Failed };

ReadResult ReadWholeFile(const fs::path& path, std::string* text) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return ReadResult::Failed;
  if (st.st_size > kMaxStoreFileSize) return ReadResult::TooLarge;
  text->clear();
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadResult::Failed;
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
    // The file may grow after fstat, so the limit is checked again on the bytes really read.
    // Exactly 4194304 bytes still pass.
    if (text->size() > static_cast<size_t>(kMaxStoreFileSize)) return ReadResult::TooLarge;
  }
  return ReadResult::Read;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, as retrying it could loop without end.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// UTC time as eight digits, T, six digits and Z: 16 characters, sortable by name and free of
// colons.
std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

// A free name NAME.damaged-STAMP (or with -2, -3 ... when taken).
fs::path DamagedName(const fs::path& file) {
  std::string base = file.string() + ".damaged-" + UtcStamp();
  fs::path candidate = base;
  std::error_code ec;
  // rename replaces an existing target silently, so this probing is what keeps an earlier damaged
  // copy from the same second.
  for (int n = 2; fs::exists(candidate, ec) && n < 1000; ++n)
    candidate = base + "-" + std::to_string(n);
  return candidate;
}

}  // namespace

// An explicit folder_ wins, then an absolute XDG_CONFIG_HOME (a relative one is ignored), then
// HOME, then /tmp. The environment is consulted on each call when folder_ is empty.
fs::path SettingsStore::Folder() const {
  if (!folder_.empty()) return folder_;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return fs::path(config) / "velmo";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".config" / "velmo";
}

fs::path SettingsStore::FileOf(RegistryRoot root) const {
  return Folder() / FileNameOf(root);
}

// The callback gets a pointer into `line`, valid only during the call. Reports can come while the
// store lock is held, so a reporter must not start another store operation that takes the lock.
void SettingsStore::Report(const std::string& line) const {
  if (reporter_.report != nullptr)
    reporter_.report(reporter_.host, line.c_str());
  else
    std::fprintf(stderr, "velmo: %s\n", line.c_str());
}

// The caller must hold the StoreLock, since a damaged file is renamed here. True means doc may be
// edited and written back, be it parsed, or empty because the file was missing or moved aside;
// false means the file on disk must not be replaced.
bool SettingsStore::ReadLocked(RegistryRoot root, StoreDocument* doc) {
  fs::path file = FileOf(root);
  std::string text;
  ReadResult read = ReadWholeFile(file, &text);
  doc->keys.clear();
  // The empty path is the root itself; adding it lets lookups of the root succeed even in an empty
  // store.
  doc->AddKey("");
  if (read == ReadResult::Missing) return true;
  StoreParseError error;
  if (read == ReadResult::Read && ParseStoreText(text, root, doc, &error)) return true;
  if (read == ReadResult::Failed) {
    Report("cannot read settings file " + file.string() + ": " + std::strerror(errno));
    return false;
  }
  if (read == ReadResult::TooLarge) error = {0, "the file is larger than 4 MB"};
  // Drops whatever the failed parse left in doc, so that no half-read settings are used.
  doc->keys.clear();
  doc->AddKey("");
  fs::path aside = DamagedName(file);
  std::string where = file.string() + (error.line > 0 ? ":" + std::to_string(error.line) : "");
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    Report("settings file " + where + " is damaged (" + error.reason +
           ") and could not be moved aside (" + std::strerror(errno) +
           "); it is left as it is and nothing is written to it");
    return false;
  }
  Report("settings file " + where + " is damaged (" + error.reason + "); moved it aside to " +
         aside.string() + " and started with empty settings for " + RootName(root));
  return true;
}

// The caller must hold the StoreLock. The temporary file sits in the same folder because rename is
// atomic only within one file system.
bool SettingsStore::WriteLocked(RegistryRoot root, const StoreDocument& doc) {
  fs::path file = FileOf(root);
  fs::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
  std::string text = FormatStoreText(doc, root);
  bool ok = false;
  {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // The data is synced before the rename; otherwise a crash could leave the new name on
    // incomplete contents.
    ok = fd.ok() && WriteAll(fd.get(), text) && (!durable_ || ::fsync(fd.get()) == 0);
  }
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    Report("cannot write settings file " + file.string() + ": " + std::strerror(errno));
    ::unlink(temp.c_str());
    return false;
  }
  if (durable_) {
    // Syncing the folder makes the rename itself last. A failure here is ignored, as the new file
    // is already in place.
    Fd dir(::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.get());
  }
  return true;
}

// The first read takes no lock: writers swap in whole files by rename, so a reader sees the old or
// the new one. False reports damage or an unreadable file, even when the damaged file was moved
// aside and doc is now empty; the queries below ignore it and work on doc.
bool SettingsStore::Load(RegistryRoot root, StoreDocument* doc) {
  std::string text;
  fs::path file = FileOf(root);
  ReadResult read = ReadWholeFile(file, &text);
  if (read == ReadResult::Missing) {
    doc->keys.clear();
    doc->AddKey("");
    return true;
  }
  if (read == ReadResult::Read && ParseStoreText(text, root, doc, nullptr)) return true;
  // Damaged (or unreadable): look again under the lock, which also moves it aside.
  std::error_code ec;
  fs::create_directories(Folder(), ec);
  StoreLock lock(Folder());
  if (!lock.locked()) {
    doc->keys.clear();
    doc->AddKey("");
    return false;
  }
  StoreParseError ignored;
  text.clear();
  if (ReadWholeFile(file, &text) == ReadResult::Read && ParseStoreText(text, root, doc, &ignored))
    return true;  // another process replaced it meanwhile
  ReadLocked(root, doc);
  return false;
}

bool SettingsStore::KeyExists(RegistryRoot root, std::string_view path) {
  StoreDocument doc;
  Load(root, &doc);
  return doc.FindKey(NormalizeKeyPath(path)) != nullptr;
}

// A missing key and a missing value give the same code, and `out` is then left untouched; a null
// `out` only tests for existence.
int32_t SettingsStore::QueryValue(RegistryRoot root, std::string_view path, std::string_view name,
                                  StoreValue* out) {
  StoreDocument doc;
  Load(root, &doc);
  const StoreKey* key = doc.FindKey(NormalizeKeyPath(path));
  if (key == nullptr) return kRegNotFound;
  const StoreValue* value = FindValue(*key, name);
  if (value == nullptr) return kRegNotFound;
  if (out != nullptr) *out = *value;
  return kRegOk;
}

// Callers count up from 0: with two subkeys, 0 and 1 give names and 2 gives kRegNoMoreItems. Each
// call reads the file again, so a change between calls can shift the indexes.
int32_t SettingsStore::EnumSubkey(RegistryRoot root, std::string_view path, uint32_t index,
                                  std::string* name) {
  StoreDocument doc;
  Load(root, &doc);
  std::string normal = NormalizeKeyPath(path);
  if (doc.FindKey(normal) == nullptr) return kRegNotFound;
  std::vector<std::string> names = doc.Subkeys(normal);
  if (index >= names.size()) return kRegNoMoreItems;
  if (name != nullptr) *name = names[index];
  return kRegOk;
}

// Runs read, edit and write under one lock, so no other writer's change falls in between. `edit`
// must set *changed for its work to be stored, and must not call Modify again, which would wait on
// this lock forever.
int32_t SettingsStore::Modify(RegistryRoot root, const Edit& edit) {
  std::error_code ec;
  // The error is not examined: without a folder, the lock file cannot be opened and the failure is
  // reported below.
  fs::create_directories(Folder(), ec);
  ::chmod(Folder().c_str(), 0700);
  StoreLock lock(Folder());
  if (!lock.locked()) {
    Report("cannot lock the settings store in " + Folder().string() + ": " + std::strerror(errno));
    return kRegWriteFault;
  }
  StoreDocument doc;
  // Going on after a failed read would replace the user's file with a nearly empty one. ReadLocked
  // is used rather than Load, which may take the lock itself.
  if (!ReadLocked(root, &doc)) return kRegWriteFault;
  bool changed = false;
  int32_t status = edit(doc, &changed);
  if (changed && !WriteLocked(root, doc)) return kRegWriteFault;
  return status;
}

int32_t SettingsStore::CreateKey(RegistryRoot root, std::string_view path) {
  std::string normal = NormalizeKeyPath(path);
  return Modify(root, [&](StoreDocument& doc, bool* changed) {
    if (doc.FindKey(normal) == nullptr) {
      doc.AddKey(normal);
      *changed = true;
    }
    return kRegOk;
  });
}

int32_t SettingsStore::SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                                uint32_t type, const void* data, size_t size, bool createKey) {
  std::string normal = NormalizeKeyPath(path);
  return Modify(root, [&](StoreDocument& doc, bool* changed) {
    StoreKey* key = doc.FindKey(normal);
    if (key == nullptr && !createKey) return kRegNotFound;
    // The new key exists only in memory until Modify writes it together with its value.
    if (key == nullptr) key = &doc.AddKey(normal);
    const StoreValue* old = FindValue(*key, name);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // An identical type and data skip the write altogether. The size test comes first so that
    // memcmp is not handed null pointers for empty data.
    bool same = old != nullptr && old->type == type && old->data.size() == size &&
                (size == 0 || std::memcmp(old->data.data(), bytes, size) == 0);
    if (!same) {
      ::velmo::SetValue(*key, name, type, data, size);
      *changed = true;
    }
    return kRegOk;
  });
}

int32_t SettingsStore::DeleteValue(RegistryRoot root, std::string_view path,
                                   std::string_view name) {
  std::string normal = NormalizeKeyPath(path);
  return Modify(root, [&](StoreDocument& doc, bool* changed) {
    StoreKey* key = doc.FindKey(normal);
    if (key == nullptr || !RemoveValue(*key, name)) return kRegNotFound;
    *changed = true;
    return kRegOk;
  });
}

int32_t SettingsStore::DeleteKey(RegistryRoot root, std::string_view path) {
  std::string normal = NormalizeKeyPath(path);
  // The root cannot be deleted; this is refused before any lock is taken.
  if (normal.empty()) return kRegBadKey;
  return Modify(root, [&](StoreDocument& doc, bool* changed) {
    if (doc.FindKey(normal) == nullptr) return kRegNotFound;
    // A key with subkeys is refused, so a tree has to be deleted from its leaves upwards.
    if (!doc.Subkeys(normal).empty()) return kRegAccessDenied;
    doc.RemoveKey(normal);
    *changed = true;
    return kRegOk;
  });
}

}  // namespace velmo
