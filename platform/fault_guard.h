// Calls into foreign code (plug-in libraries) that may crash: a guarded call turns SIGSEGV,
// SIGBUS, SIGFPE or SIGILL raised on the calling thread while the call runs into a failed
// result instead of the end of the process. The signal handlers are installed once per
// process and hand any signal raised outside a guarded call to the handler that was there
// before (the default one: the process ends as it would have).
//
// What this cannot contain: a fault that leaves the foreign code's own state broken (its
// locks, its heap), a stack overflow (no alternate stack is set), an endless loop, and a
// fault in the process's own code called back from the foreign code, whose C++ frames are
// jumped over without running their destructors.
#pragma once

#include <cstdint>

namespace velmo {

// Windows-style exception codes for the signals, as the exception report shows them.
constexpr uint32_t kAccessViolationCode = 0xC0000005u;     // SIGSEGV, SIGBUS
constexpr uint32_t kDivideByZeroCode = 0xC0000094u;        // SIGFPE
constexpr uint32_t kIllegalInstructionCode = 0xC000001Du;  // SIGILL

struct GuardedResult {
  int32_t value = 0;       // what the call returned (0 after a fault)
  uint32_t faultCode = 0;  // 0, or the code of the signal that ended the call
  bool Faulted() const { return faultCode != 0; }
};

// Calls fn(arg) under the guard. Guarded calls nest.
GuardedResult GuardedCall(int32_t (*fn)(void* arg), void* arg);

}  // namespace velmo
