// Tick sources over the monotonic clock.
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace velmo {

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Start at a nonzero tick so that "0 = not set" conventions (start tick, deadlines) hold.
RealClock::RealClock() : originMs_(MonotonicMs() - 1000) {}

uint32_t RealClock::Now() {
  return static_cast<uint32_t>(MonotonicMs() - originMs_);
}

void RealClock::Sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace velmo
