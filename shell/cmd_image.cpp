// velmo image: not built yet.
#include "shell/commands.h"

namespace velmo {

int RunImageCommand(const Args& args) {
  return NotBuiltYet("velmo image");
}

}  // namespace velmo
