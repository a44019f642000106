// Xlib calls for the saver's window checks. The error handler is process-wide in Xlib, so it
// also covers the connection SDL opens.
#include "shell/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cstdlib>

namespace velmo {

namespace {

// Asks the X server about displays and windows, and turns errors about vanished windows into a
// stored code, where Xlib's default handler would end the process. WindowAttributes clears
// lastWindowError, installs OnXError for its own request and then reads the code, while
// TolerateVanishedWindows leaves OnXError in place. OnXError hands other errors to
// previousHandler, or drops them when there is none.
XErrorHandler previousHandler = nullptr;
std::atomic<int> lastWindowError{0};

int OnXError(Display* display, XErrorEvent* event) {
  if (event->error_code == BadWindow || event->error_code == BadDrawable ||
      event->error_code == BadMatch) {
    lastWindowError.store(event->error_code);
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

}  // namespace

HeldXConnection::~HeldXConnection() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

bool CheckXServer(std::string* error, HeldXConnection* hold) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') {
    *error = "no X server: DISPLAY is not set (the saver needs an X11 display)";
    return false;
  }
  Display* d = XOpenDisplay(name);
  if (d == nullptr) {
    *error = std::string("cannot open the X display \"") + name + "\"";
    return false;
  }
  // An object that already holds a connection keeps it, and the new one is closed like a mere
  // test.
  if (hold != nullptr && hold->display_ == nullptr)
    hold->display_ = d;
  else
    XCloseDisplay(d);
  return true;
}

uint64_t RootWindowId() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 0;
  const uint64_t root = DefaultRootWindow(d);
  XCloseDisplay(d);
  return root;
}

bool WindowAttributes(void* display, uint64_t window, void* attributes) {
  if (display == nullptr) return false;
  Display* d = static_cast<Display*>(display);
  lastWindowError.store(0);
  XErrorHandler old = XSetErrorHandler(OnXError);
  const Status ok = XGetWindowAttributes(d, static_cast<Window>(window),
                                         static_cast<XWindowAttributes*>(attributes));
  // Waits until the server has handled what was sent, so that its errors arrive while OnXError is
  // still installed.
  XSync(d, False);
  XSetErrorHandler(old);
  return ok != 0 && lastWindowError.load() == 0;
}

int LastWindowError() {
  return lastWindowError.load();
}

void TolerateVanishedWindows() {
  XErrorHandler old = XSetErrorHandler(OnXError);
  // A second call finds OnXError already installed; storing it here would make OnXError call
  // itself without end.
  if (old != OnXError) previousHandler = old;
}

}  // namespace velmo
