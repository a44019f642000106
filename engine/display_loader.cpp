// The one display loader registration of the program, set while the program is linked (like
// the built-in module operations) and read-only afterwards.
#include "engine/display_loader.h"

namespace velmo {

namespace {
// Constant-initialised, so registrations from other files' static initialisers find it ready.
DisplayLoader gDisplayLoader;
}  // namespace

const DisplayLoader& RegisteredDisplayLoader() {
  return gDisplayLoader;
}

void RegisterDisplayLoader(const DisplayLoader& loader) {
  gDisplayLoader = loader;
}

}  // namespace velmo
