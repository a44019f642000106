// The frame's worker pool: every row of a loop runs exactly once, in bands that do not depend
// on timing, for any thread count; counts out of range are clamped; a loop started inside a
// band runs inline; the pool is reused across many loops and resized.
#include "engine/band_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "support/time_limit.h"

namespace velmo {
namespace {

// Runs body on its own thread; a body still running after the limit fails the test and
// ends the program, so a deadlocked pool never hangs the run.
void WithinLimit(const std::function<void()>& body) {
  std::packaged_task<void()> task(body);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(test::kWaitLimit) != std::future_status::ready) {
    ADD_FAILURE() << "the pool did not finish its loops";
    std::fflush(nullptr);
    _exit(1);
  }
  runner.join();
}

TEST(BandPool, EveryRowRunsOnceForAnyThreadCount) {
  WithinLimit([] {
    BandPool pool;
    for (int32_t threads : {1, 2, 3, 4, 7}) {
      pool.SetThreads(threads);
      for (int32_t rows : {0, 1, 5, 8, 9, 100, 1081}) {
        for (int32_t minRows : {1, 8}) {
          for (int repeat = 0; repeat < 20; ++repeat) {
            std::vector<std::atomic<int>> seen(static_cast<size_t>(rows));
            pool.Run(
                rows,
                [&](int32_t first, int32_t last) {
                  for (int32_t r = first; r < last; ++r) seen[r].fetch_add(1);
                },
                minRows);
            for (int32_t r = 0; r < rows; ++r)
              ASSERT_EQ(seen[r].load(), 1) << threads << " threads, row " << r << " of " << rows;
          }
        }
      }
    }
  });
}

TEST(BandPool, BandsAreFixedByRowsAndBandCount) {
  struct Case {
    int32_t rows, bands, band, first, last;
  } cases[] = {
      {10, 1, 0, 0, 10}, {10, 3, 0, 0, 3},         {10, 3, 1, 3, 6},
      {10, 3, 2, 6, 10}, {2160, 4, 3, 1620, 2160},
  };
  for (const Case& c : cases) {
    int32_t first = -1, last = -1;
    BandRows(c.rows, c.bands, c.band, &first, &last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

TEST(BandPool, ThreadCountsAreClampedToTheRange) {
  WithinLimit([] {
    BandPool pool;
    pool.SetThreads(0);
    EXPECT_EQ(pool.Threads(), kMinBandThreads);
    pool.SetThreads(1000);
    EXPECT_EQ(pool.Threads(), kMaxBandThreads);
    pool.SetThreads(2);
    EXPECT_EQ(pool.Threads(), 2);
  });
}

TEST(BandPool, ALoopInsideABandRunsInline) {
  WithinLimit([] {
    BandPool pool;
    pool.SetThreads(4);
    std::atomic<int> inner{0};
    pool.Run(
        4,
        [&](int32_t first, int32_t last) {
          for (int32_t r = first; r < last; ++r)
            pool.Run(
                10, [&](int32_t a, int32_t b) { inner.fetch_add(b - a); }, 1);
        },
        1);
    EXPECT_EQ(inner.load(), 40);
  });
}

}  // namespace
}  // namespace velmo
