// State of the display store: the current display's name, the sequence, the Random module's
// player and the library loader for Plug-In sections. One member of the program context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "displays/display_paths.h"
#include "displays/random_module.h"
#include "displays/sequence.h"

namespace velmo {

struct Context;
struct ModuleRecord;

struct DisplayState {
  // The display loaded last (up to 127 characters), also copied into the sound block.
  char currentName[kDisplayNameSize] = {};
  Sequence sequence;
  RandomPlayer player;
  // Why the last LoadDisplay or SaveDisplay failed, naming the file; empty after success.
  std::string lastError;
  // Shows the message for a plug-in library that lacks a required export (caption, text);
  // empty (the saver): nothing is shown.
  std::function<void(const std::string& caption, const std::string& text)> reportMissingExport;
};

}  // namespace velmo
