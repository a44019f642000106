// How the frame loop's starters load displays: the display store registers its loader here
// when it is linked in (as module types register their operations), and the render command
// and the saver use whatever is registered. Nothing registered means no display files yet:
// the lists run as they stand.
#pragma once

#include <string>

namespace velmo {

struct Context;

struct DisplayLoader {
  // Reads the settings and loads `display` (a display name in the settings folder or a path
  // to a display file; the active display when empty) into ctx.lists. False with a message
  // naming the file and the reason in *error.
  bool (*readSettingsAndLoad)(Context& ctx, const std::string& display,
                              std::string* error) = nullptr;
  // Starts the loaded display (name null), or loads and starts the named one.
  void (*switchDisplay)(Context& ctx, const char* name) = nullptr;
  // Saves the running display as a new display file (a live run's capture request).
  void (*captureDisplay)(Context& ctx) = nullptr;
};

// The registered loader (all entries null when none is).
const DisplayLoader& RegisteredDisplayLoader();
void RegisterDisplayLoader(const DisplayLoader& loader);

struct DisplayLoaderRegistrar {
  explicit DisplayLoaderRegistrar(const DisplayLoader& loader) { RegisterDisplayLoader(loader); }
};

}  // namespace velmo
