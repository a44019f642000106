// The program's context: the engine core plus the state owned above the engine (the
// command line, the run-time settings, the settings store and the display store). A run mode
// or a test makes one; its constructor fills the engine's services table with the settings
// reader and the exception report writer of this layer.
#pragma once

#include "platform/export.h"

#include <string>
#include <vector>

#include "displays/display_state.h"
#include "displays/registry_settings.h"
#include "engine/engine.h"

namespace velmo {

struct VELMO_EXPORT Context : Engine {
  Context();
  // Stops a running animation thread before the state it reads goes away.
  ~Context();

  // The process's arguments (argv, the program first), set by the program at start.
  std::vector<std::string> commandLine;

  RuntimeSettings settings;
  RegistryState registry;

  DisplayState displays;
};

// The program context an engine belongs to. Every engine of the program is made as part of
// a Context; the engine's services and records reach their program through this.
inline Context& ProgramOf(Engine& engine) {
  return static_cast<Context&>(engine);
}
inline const Context& ProgramOf(const Engine& engine) {
  return static_cast<const Context&>(engine);
}

}  // namespace velmo
