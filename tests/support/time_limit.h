// Time limits for tests that wait on a thread or a child process: a wait that does not end in
// time stops what it waits on and reports failure instead of hanging the test program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace velmo::test {

// How long a test waits for work that takes milliseconds when it is sound; generous so that
// sanitizer builds on a loaded machine stay well inside it.
constexpr std::chrono::milliseconds kWaitLimit{20000};

// Runs `body` on a thread of its own and waits at most `limit` for it. When it is still running
// then, calls `stop` (which must make `body` return) and waits for the thread. True when
// `body` ended within the limit.
bool FinishesWithin(std::chrono::milliseconds limit, const std::function<void()>& body,
                    const std::function<void()>& stop);

// Waits until `done` holds, checking every millisecond, at most `limit`. True when it held.
bool BecomesTrueWithin(std::chrono::milliseconds limit, const std::function<bool()>& done);

// Waits at most `limit` for the child `pid` to exit; kills and reaps it when it does not.
// The exit status, 128 + signal when a signal ended it, or -1 when the limit ran out.
int WaitForChild(pid_t pid, std::chrono::milliseconds limit = kWaitLimit);

}  // namespace velmo::test
