// The program embedded in another program: the state behind the C entry points of
// include/velmo/host.h (InitializeSaver, DisplayAFrame, StartAnimationThread, CleanUpSaver).
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace velmo {

struct Context;

// What DisplayAFrame does on its next call.
enum class HostAction : int32_t { SetUpFrame = 0, DrawFrame = 1, CleanUpFrame = 2 };

// The embedded program's context while it is initialised, else null (exported for the tests that
// load the library as a host does).
VELMO_EXPORT Context* HostedContext();
// The host breadcrumb: the last step DisplayAFrame took.
const char* HostBreadcrumb();

}  // namespace velmo
