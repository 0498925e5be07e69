#include "app/window_placement.h"

#include <algorithm>
#include <string>

#include "app/app_state.h"
#include "shell/shell.h"

namespace korvane::app {
namespace {

std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// One axis: the extent at most the monitor's, the start so that the whole lies on it.
void fit_axis(std::int32_t& start, std::uint32_t& extent, std::int32_t monitor_start,
              std::uint32_t monitor_extent) {
  extent = std::min(extent, monitor_extent);
  const std::int64_t last_start = std::int64_t{monitor_start} + monitor_extent - extent;
  start = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      start, monitor_start, std::max<std::int64_t>(monitor_start, last_start)));
}

std::optional<WindowRect> outer_rect(shell::Shell& shell, std::string_view label) {
  auto at = shell.outer_position(label);
  auto size = shell.outer_size(label);
  if (!at || !size) return std::nullopt;
  return WindowRect{*at, *size};
}

}  // namespace

WindowRect fit_on_monitor(WindowRect rect, const shell::Monitor& monitor) {
  fit_axis(rect.at.x, rect.size.width, monitor.position.x, monitor.size.width);
  fit_axis(rect.at.y, rect.size.height, monitor.position.y, monitor.size.height);
  return rect;
}

std::optional<shell::Monitor> monitor_of(const WindowRect& rect,
                                         const std::vector<shell::Monitor>& monitors) {
  const std::int64_t x = rect.at.x;
  const std::int64_t y = rect.at.y;
  for (const shell::Monitor& m : monitors) {
    if (m.position.x <= x && x < std::int64_t{m.position.x} + m.size.width && m.position.y <= y &&
        y < std::int64_t{m.position.y} + m.size.height) {
      return m;
    }
  }
  std::optional<shell::Monitor> best;
  std::int64_t best_area = 0;
  for (const shell::Monitor& m : monitors) {
    const std::int64_t area =
        overlap(x, x + rect.size.width, m.position.x, std::int64_t{m.position.x} + m.size.width) *
        overlap(y, y + rect.size.height, m.position.y, std::int64_t{m.position.y} + m.size.height);
    if (area > best_area) {
      best_area = area;
      best = m;
    }
  }
  return best;
}

void keep_on_its_monitor(const AppHandle& app, std::string_view label) {
  shell::Shell& shell = app->shell();
  std::optional<WindowRect> placed = outer_rect(shell, label);
  if (!placed) return;
  if (auto monitors = shell.monitors()) {
    if (auto monitor = monitor_of(*placed, *monitors)) {
      const WindowRect fitted = fit_on_monitor(*placed, *monitor);
      if (fitted.size != placed->size) {
        // The frame stays as it is: the client shrinks by what the outer rectangle must lose.
        if (auto inner = shell.inner_size(label)) {
          const std::uint32_t frame_w =
              placed->size.width - std::min(inner->width, placed->size.width);
          const std::uint32_t frame_h =
              placed->size.height - std::min(inner->height, placed->size.height);
          (void)shell.set_size(
              label,
              shell::PhysicalSize{fitted.size.width - std::min(frame_w, fitted.size.width),
                                  fitted.size.height - std::min(frame_h, fitted.size.height)});
        }
      }
      if (fitted.at != placed->at) (void)shell.set_position(label, fitted.at);
      placed = fitted;
    }
  }
  if (auto state = app->state()) {
    std::lock_guard lock(state->program_placements.mutex);
    state->program_placements.value[std::string(label)] = *placed;
  }
}

bool moved_since_placed(const AppHandle& app, std::string_view label) {
  std::optional<WindowRect> now = outer_rect(app->shell(), label);
  if (!now) return false;
  auto state = app->state();
  if (!state) return true;
  std::lock_guard lock(state->program_placements.mutex);
  auto found = state->program_placements.value.find(std::string(label));
  return found == state->program_placements.value.end() || found->second != *now;
}

}  // namespace korvane::app
