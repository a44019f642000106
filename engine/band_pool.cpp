// The frame's worker pool: one loop at a time, bands handed out by index, completion
// counted under the pool's mutex.
#include "engine/band_pool.h"

#include <algorithm>

namespace velmo {

namespace {
// Set on the pool's workers and while the caller runs its own band, so that a loop started
// from inside a band runs inline instead of waiting on the busy pool.
thread_local bool tInBand = false;
}  // namespace

void BandRows(int32_t rows, int32_t bands, int32_t band, int32_t* first, int32_t* last) {
  const int64_t r = rows, b = bands;
  *first = static_cast<int32_t>(r * band / b);
  *last = static_cast<int32_t>(r * (band + 1) / b);
}

BandPool::~BandPool() {
  JoinWorkers();
}

void BandPool::JoinWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

void BandPool::SetThreads(int32_t threads) {
  threads = std::clamp(threads, kMinBandThreads, kMaxBandThreads);
  if (threads == threads_ && static_cast<int32_t>(workers_.size()) == threads - 1) return;
  JoinWorkers();
  threads_ = threads;
  workers_.reserve(static_cast<size_t>(threads - 1));
  // Each worker starts from the generation of now, so no loop handed out after this is missed.
  for (int32_t i = 1; i < threads; ++i)
    workers_.emplace_back(&BandPool::WorkerLoop, this, i, generation_);
}

void BandPool::WorkerLoop(int32_t index, uint64_t seen) {
  tInBand = true;
  for (;;) {
    const BandWork* work = nullptr;
    int32_t rows = 0, bands = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (index >= bands_) continue;  // this loop has fewer bands than threads
      work = work_;
      rows = rows_;
      bands = bands_;
    }
    int32_t first = 0, last = 0;
    BandRows(rows, bands, index, &first, &last);
    (*work)(first, last);
    bool last_done = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_done = --pending_ == 0;
    }
    if (last_done) done_.notify_one();
  }
}

void BandPool::Run(int32_t rows, const BandWork& work, int32_t minRows) {
  if (rows <= 0) return;
  const int32_t bands =
      std::min(static_cast<int32_t>(workers_.size()) + 1, std::max(1, rows / std::max(1, minRows)));
  if (bands <= 1 || tInBand) {
    work(0, rows);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    rows_ = rows;
    bands_ = bands;
    pending_ = bands - 1;
    ++generation_;
  }
  start_.notify_all();
  int32_t first = 0, last = 0;
  BandRows(rows, bands, 0, &first, &last);
  tInBand = true;
  work(first, last);
  tInBand = false;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return pending_ == 0; });
  work_ = nullptr;
}

}  // namespace velmo
