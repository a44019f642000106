// The analyser's lock: fcntl open-file-description locks (F_OFD_SETLK, F_OFD_GETLK) on the
// shared-memory object. A probe asks with F_OFD_GETLK and takes nothing, so any number of
// readers may probe at once without disturbing each other or the analyser.
#include "engine/analyser_liveness.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/engine.h"

namespace velmo {

namespace {

// The locked byte: the first past the block, so no data byte is ever covered.
struct flock LockRange(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = kSoundBlockSize;
  range.l_len = 1;
  range.l_pid = 0;
  return range;
}

}  // namespace

uint32_t AnalyserLockMarker(const SoundBlock& block) {
  uint32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&block) + kAnalyserLockMarkerOffset, 4);
  return v;
}

void SetAnalyserLockMarker(SoundBlock& block, uint32_t value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&block) + kAnalyserLockMarkerOffset, &value, 4);
}

AnalyserLock::AnalyserLock(AnalyserLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

AnalyserLock& AnalyserLock::operator=(AnalyserLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool AnalyserLock::Acquire(std::string* error) {
  Release();
  const std::string name = SoundBlockName();
  const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot open the sound block " + name + " to lock it: " + std::strerror(errno);
    return false;
  }
  struct flock range = LockRange(F_WRLCK);
  if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
    *error = errno == EAGAIN || errno == EACCES
                 ? "another analyser is feeding the sound block " + name
                 : "cannot lock the sound block " + name + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void AnalyserLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor of the description drops the lock
  fd_ = -1;
}

bool AnalyserLockHeld() {
  const int fd = shm_open(SoundBlockName().c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct flock range = LockRange(F_WRLCK);
  const bool asked = fcntl(fd, F_OFD_GETLK, &range) == 0;
  close(fd);
  // When the question cannot be asked, assume the analyser lives rather than clear it.
  return !asked || range.l_type != F_UNLCK;
}

bool ClearStaleSoundActive(SoundBlock& block) {
  if (block.soundActive == 0 || AnalyserLockMarker(block) != 1) return false;
  if (AnalyserLockHeld()) return false;
  block.soundActive = 0;
  SetAnalyserLockMarker(block, 0);
  return true;
}

void WatchAnalyser(Engine& ctx) {
  if (!ctx.HasSharedSoundBlock() || ctx.Sound().soundActive == 0) return;
  uint32_t& next = ctx.animation.nextAnalyserProbe;
  const uint32_t now = ctx.Now();
  if (next != 0 && static_cast<int32_t>(now - next) < 0) return;
  next = now + kAnalyserProbeMs;
  if (next == 0) next = 1;
  ClearStaleSoundActive(ctx.Sound());
}

}  // namespace velmo
