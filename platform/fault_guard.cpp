// The guarded call: a per-thread jump buffer that the fault handlers jump back to.
#include "platform/fault_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <mutex>

namespace velmo {
namespace {

// Runs a function so that a fault signal on its thread comes back as an error code. GuardedCall
// installs one handler for the listed signals on first use, saves a jump point in its own stack
// frame and publishes it through a thread-local pointer. The handler jumps there when the pointer
// is set, and otherwise passes the signal to the disposition saved at installation.
constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
struct sigaction gPrevious[kSignalCount];

thread_local sigjmp_buf* tGuard = nullptr;

int SignalIndex(int signal) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kGuardedSignals[i] == signal) return i;
  return -1;
}

void OnFault(int signal, siginfo_t* info, void* uc) {
  if (tGuard != nullptr) siglongjmp(*tGuard, signal);
  // Not ours: give the signal back to the handler before us. Returning re-runs the faulting
  // instruction under it.
  const int i = SignalIndex(signal);
  if (i < 0) return;
  const struct sigaction& previous = gPrevious[i];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, uc);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
      previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
    return;
  }
  // A default or ignore disposition is no function to call, so it is put back in place instead.
  sigaction(signal, &previous, nullptr);
}

void InstallHandlers() {
  struct sigaction action = {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kGuardedSignals[i], &action, &gPrevious[i]);
}

uint32_t CodeOf(int signal) {
  switch (signal) {
    case SIGFPE:
      return kDivideByZeroCode;
    case SIGILL:
      return kIllegalInstructionCode;
    default:
      return kAccessViolationCode;
  }
}

}  // namespace

GuardedResult GuardedCall(int32_t (*fn)(void* arg), void* arg) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
  sigjmp_buf here;
  sigjmp_buf* const outer = tGuard;
  GuardedResult result;
  // Gives 0 on the direct path and the signal number after a jump. The argument 1 saves the signal
  // mask too, so the jump restores it.
  const int signal = sigsetjmp(here, 1);
  if (signal != 0) {
    tGuard = outer;
    result.faultCode = CodeOf(signal);
    return result;
  }
  // Set only after sigsetjmp has filled the buffer, because a fault may jump to it from here on.
  tGuard = &here;
  result.value = fn(arg);
  tGuard = outer;
  return result;
}

}  // namespace velmo
