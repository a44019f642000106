// Run modes that show displays: not built yet.
#include "shell/commands.h"

namespace velmo {

int RunSaverMode(const Invocation& inv) {
  switch (inv.mode) {
    case RunMode::Window:
      return NotBuiltYet("the window mode (--window)");
    case RunMode::Preview:
      return NotBuiltYet("the preview mode (/p)");
    case RunMode::ForeignWindow:
      return NotBuiltYet("drawing into a foreign window (-root, -window-id)");
    case RunMode::DisplayFile:
      return NotBuiltYet("showing a display file (/S)");
    default:
      return NotBuiltYet("the full-screen saver (/s, --saver)");
  }
}

}  // namespace velmo
