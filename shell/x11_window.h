// The X11 side of the saver windows that SDL does not cover: checking the X server before
// anything opens, the root window, and asking after a foreign window.
#pragma once

#include <cstdint>
#include <string>

namespace velmo {

// A connection to $DISPLAY held for the life of the object. A server whose only client this
// process is resets itself when its last connection closes, which costs the next connection
// tens of milliseconds; holding one keeps it from doing that between our connections.
class HeldXConnection {
 public:
  HeldXConnection() = default;
  ~HeldXConnection();
  HeldXConnection(const HeldXConnection&) = delete;
  HeldXConnection& operator=(const HeldXConnection&) = delete;

 private:
  friend bool CheckXServer(std::string* error, HeldXConnection* hold);
  void* display_ = nullptr;  // Display*
};

// True when $DISPLAY names an X server that accepts a connection; otherwise false with a
// message for the user. With `hold`, the connection stays open in it.
bool CheckXServer(std::string* error, HeldXConnection* hold = nullptr);

// The root window of the default screen of $DISPLAY (0 when none).
uint64_t RootWindowId();

// XGetWindowAttributes on `display` (a Display*) with errors caught: false when the window
// does not exist. `attributes` is an XWindowAttributes*.
bool WindowAttributes(void* display, uint64_t window, void* attributes);
// The last window error the handler caught (0: none since the last WindowAttributes).
int LastWindowError();

// Keeps X errors about windows and drawables that have gone (a foreign window destroyed
// while we draw into it) from ending the process; other errors go to the previous handler.
void TolerateVanishedWindows();

}  // namespace velmo
