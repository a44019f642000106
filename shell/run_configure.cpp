// The configuration sheet and the setup wizard: not built yet.
#include "shell/commands.h"

namespace velmo {

int RunConfigureMode(const Invocation& inv) {
  if (inv.mode == RunMode::Setup) return NotBuiltYet("the setup wizard");
  return NotBuiltYet("the configuration sheet");
}

}  // namespace velmo
