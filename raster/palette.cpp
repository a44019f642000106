// Palette files: the reader and writer of the signed and raw forms.
#include "raster/palette.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace velmo {
namespace {

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Owns a file descriptor.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads up to `size` bytes, retrying short reads; the count read.
size_t ReadUpTo(int fd, uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PaletteReadResult ParsePaletteBytes(const uint8_t* data, size_t size, PlanePalette& destination,
                                    uint32_t signature) {
  if (size >= 4 && LoadLe32(data) == signature) {
    // A count that the file does not hold in full reads as nothing to take.
    uint32_t count = size >= 8 ? LoadLe32(data + 4) : 0;
    size_t take = std::min<size_t>({count, kPaletteFileEntryBytes, size >= 8 ? size - 8 : 0});
    std::memcpy(destination.entry, data + 8, take);
    return PaletteReadResult::kRead;
  }
  if (size != kRawPaletteFileSize) return PaletteReadResult::kNotPalette;
  // 256 6-bit triples stretched onto 236 entries: entry i takes triple 256 * i / 237.
  for (int i = 0; i < kPaletteEntries; ++i) {
    const uint8_t* triple = data + 3 * (256 * i / 237);
    destination[i] = {static_cast<uint8_t>(4 * triple[0]), static_cast<uint8_t>(4 * triple[1]),
                      static_cast<uint8_t>(4 * triple[2]), 1};
  }
  return PaletteReadResult::kRead;
}

PaletteReadResult ReadPaletteFileResult(LogicalPalette* object, PlanePalette& destination,
                                        const char* fileName, uint32_t signature) {
  if (fileName == nullptr || fileName[0] == '\0') return PaletteReadResult::kNoName;
  // Non-blocking so that a FIFO cannot stall the caller; only regular files are read.
  FileHandle file(open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return PaletteReadResult::kCannotOpen;
  // One byte more than either form needs tells a 768-byte file from a longer one.
  uint8_t buffer[8 + kPaletteFileEntryBytes + 1];
  size_t got = ReadUpTo(file.get(), buffer, sizeof buffer);
  PaletteReadResult result = ParsePaletteBytes(buffer, got, destination, signature);
  if (result == PaletteReadResult::kRead && object != nullptr) AnimatePalette(*object, destination);
  return result;
}

int32_t ReadPaletteFile(LogicalPalette* object, PlanePalette& destination, const char* fileName,
                        uint32_t signature) {
  return ReadPaletteFileResult(object, destination, fileName, signature) == PaletteReadResult::kRead
             ? 1
             : 0;
}

std::vector<uint8_t> PaletteFileBytes(const PlanePalette& source, uint32_t signature) {
  std::vector<uint8_t> bytes(8 + kPaletteFileEntryBytes);
  StoreLe32(bytes.data(), signature);
  StoreLe32(bytes.data() + 4, kPaletteFileEntryBytes);
  std::memcpy(bytes.data() + 8, source.entry, kPaletteFileEntryBytes);
  return bytes;
}

int32_t WritePaletteFile(const char* fileName, const PlanePalette& source, uint32_t signature) {
  if (fileName == nullptr || fileName[0] == '\0') return 0;
  // Written beside the target and renamed over it, so a failed write never leaves a
  // truncated palette in place of a good one.
  std::string temp = std::string(fileName) + ".XXXXXX";
  FileHandle file(mkstemp(temp.data()));
  if (file.get() < 0) return 0;
  std::vector<uint8_t> bytes = PaletteFileBytes(source, signature);
  bool ok = fchmod(file.get(), 0644) == 0 && WriteAll(file.get(), bytes.data(), bytes.size());
  ok = close(file.release()) == 0 && ok;
  if (ok && rename(temp.c_str(), fileName) == 0) return 1;
  unlink(temp.c_str());
  return 0;
}

}  // namespace velmo
