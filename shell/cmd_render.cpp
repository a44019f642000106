// velmo render: not built yet.
#include "shell/commands.h"

namespace velmo {

int RunRenderCommand(const Args& args) {
  return NotBuiltYet("velmo render");
}

}  // namespace velmo
