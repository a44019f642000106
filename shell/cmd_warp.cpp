// velmo warp: not built yet.
#include "shell/commands.h"

namespace velmo {

int RunWarpCommand(const Args& args) {
  return NotBuiltYet("velmo warp");
}

}  // namespace velmo
