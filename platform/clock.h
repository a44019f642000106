// The one tick source every read of the time goes through: milliseconds since an arbitrary
// origin, and a pause. RealClock follows the monotonic clock and sleeps for real;
// VirtualClock only moves when told to (a pause advances it), so headless renders are
// deterministic and never wait.
#pragma once

#include <atomic>
#include <cstdint>

namespace velmo {

class TickSource {
 public:
  virtual ~TickSource() = default;
  // Milliseconds, wrapping at 2^32 like a tick count.
  virtual uint32_t Now() = 0;
  // Pause the calling thread for ms milliseconds (a virtual clock advances instead).
  virtual void Sleep(uint32_t ms) = 0;
  virtual bool IsVirtual() const = 0;
};

class RealClock final : public TickSource {
 public:
  RealClock();
  uint32_t Now() override;
  void Sleep(uint32_t ms) override;
  bool IsVirtual() const override { return false; }

 private:
  int64_t originMs_;
};

class VirtualClock final : public TickSource {
 public:
  explicit VirtualClock(uint32_t start = 0) : now_(start) {}
  uint32_t Now() override { return now_.load(std::memory_order_relaxed); }
  void Sleep(uint32_t ms) override { Advance(ms); }
  bool IsVirtual() const override { return true; }
  void Advance(uint32_t ms) { now_.fetch_add(ms, std::memory_order_relaxed); }
  void Set(uint32_t ms) { now_.store(ms, std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> now_;
};

// Monotonic milliseconds of the machine, independent of any tick source (for measurements).
int64_t MonotonicMs();

}  // namespace velmo
