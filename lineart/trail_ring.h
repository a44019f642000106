// The trail ring of a line-art module: one snapshot of the frame parameters per drawn frame.
// The head index is written every frame; once the module has drawn `lag` frames, the tail
// index is replayed every frame by the eraser, exactly `lag` frames behind the head. A lag of
// at least the ring size means nothing is ever erased.
#pragma once

#include <cstdint>

namespace velmo {

template <typename Entry, int32_t kEntries>
struct TrailRing {
  static constexpr int32_t kSize = kEntries;

  Entry entries[kEntries];
  int32_t lag = 0;           // frames between drawing a snapshot and erasing it
  int32_t frameCounter = 0;  // drawn frames, counted until the eraser starts
  int32_t head = 0;          // entry written this frame
  int32_t tail = 0;          // entry the eraser replays

  // Starts a new trail: the eraser runs once `lagFrames` frames have been drawn.
  void Restart(int32_t lagFrames) {
    lag = lagFrames;
    frameCounter = 0;
    head = tail = lag < kSize ? lag : 0;
  }
  bool Erases() const { return lag < kSize; }
  bool EraserDue() const { return Erases() && frameCounter >= lag; }
  Entry& Head() { return entries[head]; }
  const Entry& Tail() const { return entries[tail]; }
  void AdvanceTail() { tail = (tail + 1) % kSize; }
  void AdvanceHead() { head = (head + 1) % kSize; }
};

}  // namespace velmo
