// Key events sent with xcb over the sheet's own X connection.
#include "config/x11_keys.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstring>

namespace velmo::config {

// Builds an X key event by hand and sends it over the connection Qt already holds, so a missing
// application or another platform ends in false. True means the event was queued and flushed, not
// that the window accepted it.
bool SendKeyToWindow(uint64_t window, bool press, uint32_t keyCode, uint32_t state) {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  // Key codes are one byte in the X protocol; unchecked, 265 would be cut to 9 and arrive as
  // another key.
  if (connection == nullptr || window == 0 || keyCode > 255) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  xcb_key_press_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
  event.detail = static_cast<xcb_keycode_t>(keyCode);
  event.time = XCB_CURRENT_TIME;
  event.root = screen != nullptr ? screen->root : XCB_NONE;
  event.event = static_cast<xcb_window_t>(window);
  event.child = XCB_NONE;
  event.state = static_cast<uint16_t>(state);
  event.same_screen = 1;
  xcb_send_event(connection, 0, static_cast<xcb_window_t>(window),
                 press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                 reinterpret_cast<const char*>(&event));
  // xcb only queues the request; the flush sends it now.
  xcb_flush(connection);
  return true;
}

}  // namespace velmo::config
