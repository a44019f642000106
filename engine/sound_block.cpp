// POSIX shared memory and semaphore behind the sound block.
#include "engine/sound_block.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace velmo {

namespace {

// Maps one named shared memory object into the process and keeps the counts of its users there.
// OpenSoundBlock creates the object or joins it, checks the header and hands the mapping and the
// semaphore to a view, whose Close lets go of both. PeekSoundBlock only copies what exists. The
// Count functions come in start and end pairs and, like StepAnalyser, work on whichever block they
// are given, shared or private. A successful open never unlinks the names, so the block and its
// counts outlive the processes using them.
constexpr const char* kBlockBaseName = "/TSVSNVSharedFileMappingQXRW";
constexpr const char* kEventBaseName = "/QXRWNewFrameEvent";

// Keeps the objects of different users apart: user id 1000 gets "-1000".
std::string UserSuffix() {
  return "-" + std::to_string(getuid());
}

// Reads errno at the call, so callers build the message before close or munmap can overwrite it.
std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A creator makes the object, then sizes it and writes the header; an opener that arrives
// in between waits a little for the header rather than refusing a block being born.
bool WaitForHeader(int fd, SoundBlock** out, std::string* error) {
  // The wait ends at attempt 10 at the latest, after ten sleeps of 2 ms, because both branches
  // below return by then.
  for (int attempt = 0; attempt < 50; ++attempt) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      *error = Errno("cannot inspect the sound block");
      return false;
    }
    // The size is checked before mapping, since touching pages past the end of the object would
    // raise SIGBUS.
    if (st.st_size >= static_cast<off_t>(kSoundBlockSize)) {
      void* p = mmap(nullptr, kSoundBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p == MAP_FAILED) {
        *error = Errno("cannot map the sound block");
        return false;
      }
      auto* block = static_cast<SoundBlock*>(p);
      // A zero blockSize means the creator has not written its header yet. From attempt 10 on such
      // a block is handed over all the same, and OpenSoundBlock refuses it for its size.
      if (block->blockSize != 0 || attempt >= 10) {
        *out = block;
        return true;
      }
      munmap(p, kSoundBlockSize);
    } else if (st.st_size != 0 || attempt >= 10) {
      *error = "the sound block " + SoundBlockName() + " has size " + std::to_string(st.st_size) +
               ", not " + std::to_string(kSoundBlockSize);
      return false;
    }
    // Reached with an empty object, as it is between the creator's shm_open and ftruncate, or with
    // a full-sized one whose blockSize is still zero. Other short sizes fail at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  *error = "the sound block " + SoundBlockName() + " was never initialised";
  return false;
}

}  // namespace

std::string SoundBlockName() {
  const char* env = std::getenv("VELMO_SOUNDBLOCK_NAME");
  if (env != nullptr && env[0] != '\0') return env;
  return kBlockBaseName + UserSuffix();
}

std::string SoundEventName() {
  const char* env = std::getenv("VELMO_SOUNDBLOCK_NAME");
  // With the variable set to "/test" the block is "/test" and the semaphore "/test-event"; an
  // empty variable counts as unset.
  if (env != nullptr && env[0] != '\0') return std::string(env) + "-event";
  return kEventBaseName + UserSuffix();
}

SoundBlockView::SoundBlockView(SoundBlockView&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)), event_(std::exchange(other.event_, nullptr)) {}

SoundBlockView& SoundBlockView::operator=(SoundBlockView&& other) noexcept {
  // Without this test a self-move would unmap the view's own block.
  if (this != &other) {
    Close();
    block_ = std::exchange(other.block_, nullptr);
    event_ = std::exchange(other.event_, nullptr);
  }
  return *this;
}

// Clearing both pointers makes a second call harmless, such as the destructor's after
// CloseSoundBlock.
void SoundBlockView::Close() {
  if (event_ != nullptr) sem_close(static_cast<sem_t*>(event_));
  if (block_ != nullptr) munmap(block_, kSoundBlockSize);
  event_ = nullptr;
  block_ = nullptr;
}

bool OpenSoundBlock(SoundBlockView& view, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  // Closing first leaves the view empty on every failure below.
  view.Close();
  const std::string name = SoundBlockName();

  bool created = false;
  // O_EXCL lets just one of several racing openers become the creator; the others get EEXIST and
  // join.
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    created = true;
    if (ftruncate(fd, kSoundBlockSize) != 0) {
      *error = Errno("cannot size the sound block " + name);
      close(fd);
      // Left in place, the empty object would make later openers wait for a header that never
      // comes.
      shm_unlink(name.c_str());
      return false;
    }
  } else if (errno == EEXIST) {
    fd = shm_open(name.c_str(), O_RDWR, 0600);
  }
  if (fd < 0) {
    *error = Errno("cannot open the sound block " + name);
    return false;
  }

  SoundBlock* block = nullptr;
  if (created) {
    void* p = mmap(nullptr, kSoundBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      *error = Errno("cannot map the sound block " + name);
      close(fd);
      return false;
    }
    block = static_cast<SoundBlock*>(p);
    std::memset(block, 0, kSoundBlockSize);
  } else if (!WaitForHeader(fd, &block, error)) {
    close(fd);
    return false;
  }
  // The mapping stays valid after its descriptor is closed.
  close(fd);

  if (!created &&
      (block->blockSize != kSoundBlockSize || block->blockVersion != kSoundBlockVersion)) {
    *error = "the sound block " + name + " has size " + std::to_string(block->blockSize) +
             " and version " + std::to_string(block->blockVersion) + ", expected " +
             std::to_string(kSoundBlockSize) + " and " + std::to_string(kSoundBlockVersion);
    // The view does not own the block yet, so it has to be unmapped here.
    munmap(block, kSoundBlockSize);
    return false;
  }
  // In a new block this write is what ends the wait in WaitForHeader.
  block->blockSize = kSoundBlockSize;
  block->blockVersion = kSoundBlockVersion;

  // Creates the semaphore with count 0 or joins the existing one. A failure is not fatal: the view
  // opens with a null event_.
  sem_t* event = sem_open(SoundEventName().c_str(), O_CREAT, 0600, 0);
  view.event_ = event == SEM_FAILED ? nullptr : event;
  block->saverVersion[0] = 2000;
  block->saverVersion[1] = 79;
  view.block_ = block;
  return true;
}

void CloseSoundBlock(SoundBlockView& view) {
  view.Close();
}

// Unlike in OpenSoundBlock, error must not be null. The header is not checked, so the caller may
// receive a block of another version.
bool PeekSoundBlock(SoundBlock* copy, std::string* error) {
  const std::string name = SoundBlockName();
  int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    *error = errno == ENOENT ? "no sound block " + name + " exists (no program has opened it)"
                             : Errno("cannot open the sound block " + name);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kSoundBlockSize)) {
    *error = "the sound block " + name + " is not " + std::to_string(kSoundBlockSize) + " bytes";
    close(fd);
    return false;
  }
  void* p = mmap(nullptr, kSoundBlockSize, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    *error = Errno("cannot map the sound block " + name);
    return false;
  }
  std::memcpy(copy, p, kSoundBlockSize);
  munmap(p, kSoundBlockSize);
  return true;
}

void CountSaverStart(SoundBlock& block) {
  block.analyserStep = 1;
  block.saverCount = block.saverCount + 1;
  block.userCount = block.userCount + 1;
  // Requests left over from before this start are dropped.
  block.recordFramesRequest = 0;
  block.wallpaperRequest = 0;
  block.screenCaptureRequest = 0;
}

void CountSaverEnd(SoundBlock& block, bool countedFullScreen) {
  block.saverCount = block.saverCount - 1;
  block.userCount = block.userCount - 1;
  block.displaySoundFlag = 0;
  block.soundNeeded = 0;
  // CountSaverStart does not raise fullScreenCount, so the caller must say whether it did so
  // itself.
  if (countedFullScreen) block.fullScreenCount = block.fullScreenCount - 1;
}

void CountDialogStart(SoundBlock& block) {
  // A dialog counts as a user but not as a saver.
  block.userCount = block.userCount + 1;
}
void CountDialogEnd(SoundBlock& block) {
  block.userCount = block.userCount - 1;
}

void StepAnalyser(SoundBlock& block, int delta) {
  // The signed 64-bit sum cannot wrap: a stored 0 with delta -1 gives -1 and is raised to 1, where
  // 32-bit unsigned arithmetic would have ended at 20.
  int64_t step = static_cast<int64_t>(block.analyserStep) + delta;
  if (step < 1) step = 1;
  if (step > 20) step = 20;
  block.analyserStep = static_cast<uint32_t>(step);
}

void InitPrivateSoundBlock(SoundBlock& block) {
  std::memset(&block, 0, sizeof block);
  block.blockSize = kSoundBlockSize;
  block.blockVersion = kSoundBlockVersion;
  block.saverVersion[0] = 2000;
  block.saverVersion[1] = 79;
}

}  // namespace velmo
