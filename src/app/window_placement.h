#pragma once
// Where the program puts a tool window: beside the meter, wholly on the monitor it belongs to,
// and noted, so that a window found elsewhere later is known to have been placed by the user.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "shell/geometry.h"

namespace korvane::app {

// A window's outer rectangle, physical pixels.
struct WindowRect {
  shell::PhysicalPosition at;
  shell::PhysicalSize size;
  bool operator==(const WindowRect&) const = default;
};

// The window's outer rectangle; none when it cannot be read.
std::optional<WindowRect> outer_rect(shell::Shell& shell, std::string_view label);
// Moves and sizes the window from its outer rectangle `now` to `wanted`; its frame keeps its
// size. Failures leave the window as it is.
void set_outer_rect(shell::Shell& shell, std::string_view label, const WindowRect& now,
                    const WindowRect& wanted);

// The rectangle moved onto the monitor, and shrunk to it where it is larger.
WindowRect fit_on_monitor(WindowRect rect, const shell::Monitor& monitor);

// The monitor the rectangle belongs to: the one that holds its top-left corner, else the one it
// overlaps most; none when it touches none (or the list is empty).
std::optional<shell::Monitor> monitor_of(const WindowRect& rect,
                                         const std::vector<shell::Monitor>& monitors);

// Where a window of `size` goes so that it does not cover the meter: right of the meter, else
// left, else below, else above, on the side where the monitor has room for it; where no side has
// room for the whole window, on the roomiest side that holds at least `min_size`, shrunk to the
// room there. Each beside the meter with a small gap, aligned with its top (or left) edge as far
// as the monitor allows. None when no side holds even `min_size`.
std::optional<WindowRect> beside_meter(const WindowRect& meter, shell::PhysicalSize size,
                                       shell::PhysicalSize min_size, const shell::Monitor& monitor);

// Moves (and shrinks) a freshly placed window so that it lies wholly on its monitor, then notes
// where the program put it. Failures leave the window where it is.
void keep_on_its_monitor(const AppHandle& app, std::string_view label);

// True when the window's outer rectangle is not where the program last put it (also when the
// program never placed it); false when the rectangle cannot be read.
bool moved_since_placed(const AppHandle& app, std::string_view label);

}  // namespace korvane::app
