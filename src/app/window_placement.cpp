#include "app/window_placement.h"

#include <algorithm>
#include <array>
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

// Between the meter and a window placed beside it.
constexpr std::int64_t kMeterGap = 8;

// A side of the meter: across the monitor's width (right, left) or its height (below, above).
struct Side {
  bool horizontal;
  bool after;
  std::int64_t room;
};

// One axis of a rectangle: where it starts and how far it reaches.
struct Span {
  std::int64_t start;
  std::int64_t extent;
};

// Along the side's axis: the extent cut to the room there, just after or before the meter.
Span along(Span meter, std::int64_t extent, std::int64_t room, bool after) {
  extent = std::min(extent, std::max<std::int64_t>(0, room));
  return {after ? meter.start + meter.extent + kMeterGap : meter.start - kMeterGap - extent,
          extent};
}

// The window on that side; across the side's axis it is aligned with the meter as far as the
// monitor allows.
WindowRect on_side(const Side& side, const WindowRect& meter, shell::PhysicalSize size,
                   const shell::Monitor& monitor) {
  WindowRect out = fit_on_monitor({meter.at, size}, monitor);
  if (side.horizontal) {
    const Span x = along({meter.at.x, meter.size.width}, size.width, side.room, side.after);
    out.at.x = static_cast<std::int32_t>(x.start);
    out.size.width = static_cast<std::uint32_t>(x.extent);
  } else {
    const Span y = along({meter.at.y, meter.size.height}, size.height, side.room, side.after);
    out.at.y = static_cast<std::int32_t>(y.start);
    out.size.height = static_cast<std::uint32_t>(y.extent);
  }
  return out;
}

}  // namespace

std::optional<WindowRect> outer_rect(shell::Shell& shell, std::string_view label) {
  auto at = shell.outer_position(label);
  auto size = shell.outer_size(label);
  if (!at || !size) return std::nullopt;
  return WindowRect{*at, *size};
}

void set_outer_rect(shell::Shell& shell, std::string_view label, const WindowRect& now,
                    const WindowRect& wanted) {
  if (wanted.size != now.size) {
    // The frame stays as it is: the client changes by what the outer rectangle must.
    if (auto inner = shell.inner_size(label)) {
      const std::uint32_t frame_w = now.size.width - std::min(inner->width, now.size.width);
      const std::uint32_t frame_h = now.size.height - std::min(inner->height, now.size.height);
      (void)shell.set_size(
          label, shell::PhysicalSize{wanted.size.width - std::min(frame_w, wanted.size.width),
                                     wanted.size.height - std::min(frame_h, wanted.size.height)});
    }
  }
  if (wanted.at != now.at) (void)shell.set_position(label, wanted.at);
}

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

std::optional<WindowRect> beside_meter(const WindowRect& meter, shell::PhysicalSize size,
                                       shell::PhysicalSize min_size,
                                       const shell::Monitor& monitor) {
  const std::int64_t mx = monitor.position.x, my = monitor.position.y;
  const std::int64_t left = meter.at.x, top = meter.at.y;
  const std::int64_t right = left + meter.size.width, bottom = top + meter.size.height;
  const std::array<Side, 4> sides{{
      {true, true, mx + monitor.size.width - right - kMeterGap},
      {true, false, left - kMeterGap - mx},
      {false, true, my + monitor.size.height - bottom - kMeterGap},
      {false, false, top - kMeterGap - my},
  }};
  const auto needs = [](const Side& side, shell::PhysicalSize s) {
    return std::int64_t{side.horizontal ? s.width : s.height};
  };
  for (const Side& side : sides) {
    if (side.room >= needs(side, size)) return on_side(side, meter, size, monitor);
  }
  std::optional<WindowRect> roomiest;
  for (const Side& side : sides) {
    if (side.room < needs(side, min_size)) continue;
    const WindowRect rect = on_side(side, meter, size, monitor);
    const auto area = [](const WindowRect& r) {
      return std::uint64_t{r.size.width} * r.size.height;
    };
    if (!roomiest || area(rect) > area(*roomiest)) roomiest = rect;
  }
  return roomiest;
}

void keep_on_its_monitor(const AppHandle& app, std::string_view label) {
  shell::Shell& shell = app->shell();
  std::optional<WindowRect> placed = outer_rect(shell, label);
  if (!placed) return;
  if (auto monitors = shell.monitors()) {
    if (auto monitor = monitor_of(*placed, *monitors)) {
      const WindowRect fitted = fit_on_monitor(*placed, *monitor);
      set_outer_rect(shell, label, *placed, fitted);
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
