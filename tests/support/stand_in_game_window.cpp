/*
 * Opens its own X connection, maps a titled 1280x720 window on it and keeps both until
 * destruction; if the connection fails, the object stays empty and ok() is false.
 */
#include "support/stand_in_game_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace korvane::testing {

StandInGameWindow::StandInGameWindow(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return;
  display_ = display;
  window_ =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 720, 0, 0, 0x203040);
  XStoreName(display, window_, "AION2");
  const std::string title = "AION2";
  // XStoreName sets the older WM_NAME; this property carries the same title as UTF-8, its length
  // counted in bytes without a terminator.
  XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XMapWindow(display, window_);
  // Xlib buffers requests and no event loop runs here, so without the flush the window might not
  // appear.
  XFlush(display);
}

StandInGameWindow::~StandInGameWindow() {
  // The server destroys the window together with the connection that created it.
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

}  // namespace korvane::testing
