// velmo display: not built yet.
#include "shell/commands.h"

namespace velmo {

int RunDisplayCommand(const Args& args) {
  return NotBuiltYet("velmo display");
}

}  // namespace velmo
