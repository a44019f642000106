// How readers tell a live analyser from one that died without clearing `soundActive`
// (killed, crashed): the analyser holds an open-file-description write lock on one byte past
// the end of the shared block's object for as long as it runs, and sets the marker word in
// the block's reserved area (offset 1080) to say that it does. The kernel drops the lock the
// moment the process ends, however it ends. A reader that finds `soundActive` set, the
// marker set and no lock held knows the values are stale and clears both.
//
// An analyser that knows nothing of the lock never sets the marker, and its `soundActive` is
// trusted as it stands.
#pragma once

#include "platform/export.h"

#include <string>

#include "engine/sound_block.h"

namespace velmo {

// Offset of the marker word (unsigned 32-bit; 1: the writer holds the lock).
constexpr size_t kAnalyserLockMarkerOffset = 1080;

uint32_t AnalyserLockMarker(const SoundBlock& block);
VELMO_EXPORT void SetAnalyserLockMarker(SoundBlock& block, uint32_t value);

// The lock the analyser holds on the named block (SoundBlockName()). A default-made lock
// holds nothing. Move-only; releasing it (or the process ending) frees the byte.
class VELMO_EXPORT AnalyserLock {
 public:
  AnalyserLock() = default;
  ~AnalyserLock() { Release(); }
  AnalyserLock(AnalyserLock&& other) noexcept;
  AnalyserLock& operator=(AnalyserLock&& other) noexcept;
  AnalyserLock(const AnalyserLock&) = delete;
  AnalyserLock& operator=(const AnalyserLock&) = delete;

  // False with the reason; also false when another analyser holds the lock already.
  bool Acquire(std::string* error);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when some process holds the analyser lock on the named block.
bool AnalyserLockHeld();
// Clears soundActive and the marker when the marker says an analyser held the lock and it
// no longer does. True when the block was stale (and has been cleared).
VELMO_EXPORT bool ClearStaleSoundActive(SoundBlock& block);

struct Engine;
// Once per frame: probes the shared block (at most every kAnalyserProbeMs of the context's
// clock) and clears a stale soundActive. Nothing for a private block.
constexpr uint32_t kAnalyserProbeMs = 100;
void WatchAnalyser(Engine& ctx);

}  // namespace velmo
