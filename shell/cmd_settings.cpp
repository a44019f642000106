// velmo settings: not built yet.
#include "shell/commands.h"

namespace velmo {

int RunSettingsCommand(const Args& args) {
  return NotBuiltYet("velmo settings");
}

}  // namespace velmo
