#pragma once
// How a window is to be built: the configured overlay and every tool window the back end
// opens later use this one description.

#include <optional>
#include <string>
#include <vector>

#include "shell/geometry.h"

namespace korvane::shell {

struct WindowSpec {
  std::string label;
  // A page of the bundle, relative to the program's own origin ("index.html").
  std::string url = "index.html";
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_size;
  // None: the window manager places the window (or it is centred, below).
  std::optional<LogicalPosition> position;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  // Without decorations: the window's edges and corners resize it, as a frame's would.
  bool resize_frame = false;
  // An RGBA visual and a transparent page background, so the page's own background shows.
  bool transparent = false;
  bool always_on_top = false;
  bool visible = true;
  bool focused = true;
  bool skip_taskbar = false;
  // Run in every frame at document start, before any page script, in this order.
  std::vector<std::string> init_scripts;
  // Window and page background; none keeps the toolkit's default.
  std::optional<Rgba> background_color;

  bool operator==(const WindowSpec&) const = default;
};

}  // namespace korvane::shell
