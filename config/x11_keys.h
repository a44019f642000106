// Keys handed to a saver child drawing into one of our X11 windows: the interactive preview
// passes on the keys it does not use itself, so the saver's keyboard commands work in it.
#pragma once

#include <cstdint>

namespace velmo::config {

// The X key code of Esc on servers with the usual (evdev) key map.
constexpr uint32_t kEscapeKeyCode = 9;

// Sends a key press or release with that X key code and modifier state to `window` and
// its listeners. False when the sheet does not run on X11.
bool SendKeyToWindow(uint64_t window, bool press, uint32_t keyCode, uint32_t state);

}  // namespace velmo::config
