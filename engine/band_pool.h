// A small pool of worker threads for the row loops of a frame (composition, presentation,
// the stretch to the output, the cross-fade blend). A loop's rows are split into bands of
// consecutive rows, one per thread, the calling thread taking the first band; each row is
// computed exactly as a single-threaded loop computes it, so the bytes never depend on the
// number of threads. Workers are made when the thread count is set, wait on a condition
// variable between loops, and are joined when the count drops or the pool goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmo {

// Thread counts a pool accepts ("Threads", velmo render --threads).
constexpr int32_t kMinBandThreads = 1;
constexpr int32_t kMaxBandThreads = 64;

class BandPool {
 public:
  // One band's rows: [first, last).
  using BandWork = std::function<void(int32_t first, int32_t last)>;

  BandPool() = default;
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  // Threads taking part in a loop, the caller's own included (clamped to 1..64). Makes or
  // joins workers only when the count changes; 1 joins them all.
  void SetThreads(int32_t threads);
  int32_t Threads() const { return threads_; }

  // Runs work over rows [0, rows) in bands of at least minRows rows and returns when every
  // band is done. With one thread, or from inside a band, the whole range runs here.
  void Run(int32_t rows, const BandWork& work, int32_t minRows = 8);

 private:
  void WorkerLoop(int32_t index, uint64_t seen);
  void JoinWorkers();

  int32_t threads_ = 1;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  uint64_t generation_ = 0;  // advanced once per loop handed to the workers
  bool stopping_ = false;
  const BandWork* work_ = nullptr;
  int32_t rows_ = 0;
  int32_t bands_ = 0;
  int32_t pending_ = 0;  // worker bands of the current loop not yet finished
};

// The rows of band `band` of `bands` over [0, rows): [*first, *last).
void BandRows(int32_t rows, int32_t bands, int32_t band, int32_t* first, int32_t* last);

}  // namespace velmo
