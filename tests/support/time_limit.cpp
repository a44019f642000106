// Bounded waits on threads and child processes.
#include "support/time_limit.h"

#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmo::test {

// Bounds waits on a thread, a condition or a child process and reports whether they ended in time.
// FinishesWithin joins its worker in both cases, because the worker uses its locals by reference;
// WaitForChild polls waitpid through BecomesTrueWithin.
bool FinishesWithin(std::chrono::milliseconds limit, const std::function<void()>& body,
                    const std::function<void()>& stop) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread worker([&] {
    body();
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
  });
  bool inTime = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    inTime = ended.wait_for(lock, limit, [&] { return done; });
  }
  // The mutex is released by now; the worker needs it to set done before it can be joined.
  if (!inTime) stop();
  worker.join();
  return inTime;
}

bool BecomesTrueWithin(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  const bool ended =
      BecomesTrueWithin(limit, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    // This wait may block: SIGKILL cannot be ignored, and the child must be reaped.
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace velmo::test
