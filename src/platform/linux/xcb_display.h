#pragma once
// A connection of its own to the X display over XCB, and the screen it names: for the threads
// that talk to the display apart from the window toolkit.

#include <xcb/xcb.h>

#include <string>

namespace korvane::platform {

class XcbDisplay {
 public:
  // An empty name opens $DISPLAY.
  explicit XcbDisplay(const std::string& display_name);
  ~XcbDisplay();
  XcbDisplay(const XcbDisplay&) = delete;
  XcbDisplay& operator=(const XcbDisplay&) = delete;

  xcb_connection_t* connection() const { return connection_; }
  // Null when the display cannot be opened or has no screen of the number its name gives.
  const xcb_screen_t* screen() const { return screen_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
};

}  // namespace korvane::platform
