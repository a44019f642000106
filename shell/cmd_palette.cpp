// velmo palette: not built yet.
#include "shell/commands.h"

namespace velmo {

int RunPaletteCommand(const Args& args) {
  return NotBuiltYet("velmo palette");
}

}  // namespace velmo
