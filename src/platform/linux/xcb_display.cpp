/*
 * Connects to an X server and steps through its screens to the numbered one; if the connection
 * fails, the screen stays null.
 */
#include "platform/linux/xcb_display.h"

namespace korvane::platform {

XcbDisplay::XcbDisplay(const std::string& display_name) {
  int screen_number = 0;
  connection_ = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  // xcb_connect returns an object even on failure, so the destructor must disconnect it in either
  // case.
  if (xcb_connection_has_error(connection_)) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem > 0) screen_ = screens.data;
}

XcbDisplay::~XcbDisplay() {
  xcb_disconnect(connection_);
}

}  // namespace korvane::platform
