// Frame hand-over with pacing by the refresh interval; all waits are condition waits.
#include "shell/paced_output.h"

#include <chrono>
#include <cstring>

namespace velmo {

namespace {

// The steady clock only moves forward, so setting the system time cannot stretch or skip a refresh
// slot.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

void PacedOutput::MakeFrame(int32_t width, int32_t height, int32_t bitsPerPixel,
                            uint32_t refreshMs) {
  // Sizes below 1 become 1, and each depth other than 8 becomes 32, the two cases ScaledRow tells
  // apart.
  frame_ =
      gfx::Bitmap(width > 0 ? width : 1, height > 0 ? height : 1, bitsPerPixel == 8 ? 8 : 32, true);
  refreshMs_ = refreshMs > 0 ? refreshMs : 16;
}

void PacedOutput::SetPalette(const OutputColour* colours, int count) {
  // Entries from count upward keep their earlier colours.
  for (int i = 0; i < count && i < kOutputPaletteSize; ++i)
    palette_[i] = static_cast<uint32_t>(colours[i].red) << 16 |
                  static_cast<uint32_t>(colours[i].green) << 8 | colours[i].blue;
}

void PacedOutput::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return;
  pending_ = true;
  flushed_.fetch_add(1);
  flushed_cv_.notify_all();
  // The mutex is still held here, so an override of Wake must not call a method that locks it,
  // such as MsUntilPresent.
  Wake();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  taken_.wait_until(lock, deadline, [&] { return !pending_ || closed_; });
  // After a timeout this withdraws the frame. Otherwise PresentPending could later copy the frame
  // memory while the animation thread is already drawing the next one into it.
  pending_ = false;
  while (suspended_.load() && !closed_) taken_.wait_for(lock, std::chrono::milliseconds(100));
}

int32_t PacedOutput::MsUntilPresent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending_) return -1;
  // With the last frame shown at 1000 and a refresh of 16 ms, a call at 1010 gives 6 and one at
  // 1016 or later gives 0.
  const uint64_t due = lastShownMs_ + refreshMs_;
  const uint64_t now = NowMs();
  return now >= due ? 0 : static_cast<int32_t>(due - now);
}

void PacedOutput::WaitForFrame(int32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  flushed_cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pending_ || closed_; });
}

bool PacedOutput::PresentPending() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!pending_ || closed_) return false;
  const uint64_t now = NowMs();
  // The frame stays pending when it is early, so a later call can still show it while Flush waits.
  if (now < lastShownMs_ + refreshMs_) return false;
  const bool copied = CopyFrame(frame_.surface(), palette_);
  pending_ = false;
  lock.unlock();
  taken_.notify_all();
  lastShownMs_ = now;
  if (copied) Show();
  shown_.fetch_add(1);
  return true;
}

void PacedOutput::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  taken_.notify_all();
  flushed_cv_.notify_all();
}

void PacedOutput::Reopen() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = false;
  pending_ = false;
}

void PacedOutput::SetSuspended(bool suspended) {
  suspended_.store(suspended);
  // Notified without the mutex, so a Flush just about to sleep can miss it; its 100 ms timed wait
  // then notices the change.
  taken_.notify_all();
}

void PacedOutput::ScaledRow(const gfx::Surface& f, const uint32_t* palette,
                            const OutputRect& source, int32_t y, int32_t width, int32_t height,
                            uint8_t* row) {
  const int32_t sw = source.Width();
  const int32_t sh = source.Height();
  const bool sameSize = width == sw && height == sh;
  // Rounding down keeps the row inside the source: for 300 rows scaled to 600, y = 599 gives 299.
  // The 64-bit product cannot overflow.
  const int32_t sy =
      source.top + (sameSize ? y : static_cast<int32_t>(static_cast<int64_t>(y) * sh / height));
  const uint8_t* src = f.Row(sy) + static_cast<ptrdiff_t>(source.left) * f.BytesPerPixel();
  if (sameSize && f.bitsPerPixel == 32) {
    std::memcpy(row, src, static_cast<size_t>(width) * 4);
    return;
  }
  uint32_t* out = reinterpret_cast<uint32_t*>(row);
  for (int32_t x = 0; x < width; ++x) {
    const int32_t sx = sameSize ? x : static_cast<int32_t>(static_cast<int64_t>(x) * sw / width);
    if (f.bitsPerPixel == 8) {
      out[x] = palette[src[sx]];
    } else {
      uint32_t v;
      std::memcpy(&v, src + 4 * static_cast<size_t>(sx), 4);
      out[x] = v & 0x00FFFFFFu;
    }
  }
}

}  // namespace velmo
