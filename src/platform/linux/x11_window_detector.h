#pragma once
// The game window detector on X11. With a window manager that keeps the EWMH client list
// the windows are its clients and the window in front is its active window; on a bare
// X server the window tree is walked and the input focus tells the window in front.

#include <memory>
#include <string>

#include "platform/window_detector.h"

namespace korvane::platform {

// One read of an X display, on its own connection, closed when the read is dropped.
// Empty name: the display $DISPLAY names. Null when the display cannot be opened.
std::unique_ptr<DesktopWindows> open_x11_desktop(const std::string& display_name);

class X11GameWindowDetector final : public GameWindowDetector {
 public:
  explicit X11GameWindowDetector(std::string display_name = {});

  std::optional<std::string> find_game_window() override;
  std::optional<std::uint64_t> find_game_window_id() override;
  bool is_game_foreground() override;
  std::vector<std::string> list_game_lookalikes() override;

 private:
  std::string display_name_;
};

}  // namespace korvane::platform
