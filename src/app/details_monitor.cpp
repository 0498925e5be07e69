/*
 * Takes a monitor's index in the shell's list and brings the details window up there. The index is
 * checked against a freshly read list and noted in the application state before any window is
 * touched. An existing window is shown and its page told where it is; otherwise one is built,
 * placed, kept on its monitor and handed to the delayed safety net. The delayed tasks hold their
 * own application handle and look the window or monitor up again when they run.
 */
#include "app/details_monitor.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/runtime.h"
#include "app/setting_numbers.h"
#include "app/tool_windows.h"
#include "app/window_placement.h"
#include "base/unicode_text.h"
#include "json/json_writer.h"
#include "shell/shell.h"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kSafetyNetDelay = 1500ms;
constexpr auto kReopenDelay = 600ms;
constexpr std::string_view kDetailsTitle = "Korvane DPS Meter — Details";

bool same_name(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a == b;  // two absent names count as equal
}

}  // namespace

std::optional<std::uint64_t> parse_details_monitor(std::string_view text) {
  // Trimmed before the comparison, so " off " counts as "off" too.
  text = base::trim_unicode_whitespace(text);
  if (text.empty() || text == "off") return std::nullopt;
  return parse_setting_u64(text);
}

std::optional<std::uint64_t> details_monitor_setting(const AppHandle& app) {
  auto state = app->state();
  if (!state) return std::nullopt;
  auto value = config::settings_get(*state->settings, "dpsMeter.detailsMonitor");
  if (!value) return std::nullopt;
  return parse_details_monitor(*value);
}

// Callers divide by the result: 1.5 stays 1.5, while 0, -2, NaN and infinity become 1.0, so no
// division by zero or NaN reaches the window's geometry.
double usable_scale(double scale) {
  return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

std::optional<std::string> details_placed_payload(const std::vector<shell::Monitor>& monitors,
                                                  const std::optional<shell::Monitor>& primary,
                                                  std::uint64_t index) {
  if (index >= monitors.size()) return std::nullopt;
  const std::optional<std::string> primary_name =
      primary ? primary->name : std::optional<std::string>();
  // Primary monitors first, then by list index.
  std::vector<std::size_t> order(monitors.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The stable sort moves monitors bearing the primary's name to the front and leaves the rest in
  // list order. With monitors A, B, C and primary B, the order becomes 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return same_name(monitors[a].name, primary_name) && !same_name(monitors[b].name, primary_name);
  });
  // The index was checked against the list above, so the search finds it. In the A, B, C example
  // index 0 sits at position 1 and is sent as number 2.
  const auto position = std::find(order.begin(), order.end(), index) - order.begin();
  const shell::Monitor& chosen = monitors[index];
  const bool is_primary = primary_name.has_value() && *primary_name == chosen.name.value_or("");
  json::JsonWriter json(json::JsonLayout::Compact);
  json.open_object();
  json.plain_key("height");
  json.integer(chosen.size.height);
  json.plain_key("isPrimary");
  json.boolean(is_primary);
  json.plain_key("number");
  json.integer(position + 1);
  json.plain_key("width");
  json.integer(chosen.size.width);
  json.close_object();
  return json.take();
}

shell::ShellStatus open_details_window_on_monitor(const AppHandle& app, std::uint64_t index,
                                                  bool force, bool quiet) {
  shell::Shell& shell = app->shell();
  auto monitors = shell.monitors();
  if (!monitors) return shell::shell_error(monitors.error());
  if (monitors->empty()) return shell::shell_error("no monitors reported");
  if (index >= monitors->size()) {
    return shell::shell_error(fmt::format("monitor {} is not connected", index));
  }
  // Noted after the index check and before the window work. Without a registered state the
  // placement still goes on.
  if (auto state = app->state()) {
    state->details_placed_monitor.store(static_cast<std::int64_t>(index));
  }
  const shell::Monitor& m = (*monitors)[index];
  // The monitor reports physical pixels, the window spec takes logical ones. A 2560x1440 monitor
  // at 1920,0 with scale 1.25 gives 2048x1152 at 1536,0.
  const double s = usable_scale(m.scale_factor);
  const double x = m.position.x;
  const double y = m.position.y;
  const double width = m.size.width;
  const double height = m.size.height;
  app_log().info(
      "details window -> monitor {} '{}' physical {}x{} at {},{} (scale {}) => logical {}x{} "
      "at {},{}",
      index, m.name.value_or(""), m.size.width, m.size.height, m.position.x, m.position.y, s,
      width / s, height / s, x / s, y / s);

  // Passes on the monitor's own physical position and size, so the scale plays no part here.
  auto cover_monitor = [&] {
    (void)shell.set_position(kDetailsLabel, m.position);
    (void)shell.set_size(kDetailsLabel, m.size);
  };

  if (shell.exists(kDetailsLabel)) {
    // Without force an existing window keeps its place and is just shown. With force it leaves the
    // maximized state first, so that the new position and size apply to a normal window.
    if (force) {
      (void)shell.unmaximize(kDetailsLabel);
      cover_monitor();
    }
    if (quiet) {
      (void)shell.show_no_activate(kDetailsLabel);
    } else {
      (void)shell.show(kDetailsLabel);
      (void)shell.unminimize(kDetailsLabel);
      (void)shell.focus(kDetailsLabel);
    }
    emit_details_placed(app, index);
    return {};
  }

  shell::WindowSpec spec =
      tool_window_spec(kDetailsLabel, "details", kDetailsTitle,
                       shell::LogicalSize{width / s, height / s}, std::nullopt);
  spec.position = shell::LogicalPosition{x / s, y / s};
  if (quiet) spec.focused = false;
  shell::ShellStatus built = shell.create_window(spec);
  if (!built) return built;
  // With force the saved geometry is not even tried, because || stops at the first true operand.
  // Otherwise the saved geometry wins, and the monitor is filled when none was applied.
  if (force || !apply_saved_window_geometry(app, kDetailsLabel)) cover_monitor();
  keep_on_its_monitor(app, kDetailsLabel);
  (void)shell.set_always_on_top(kDetailsLabel, true);
  (void)shell.show(kDetailsLabel);
  details_safety_net_task(app, quiet);
  return {};
}

void emit_details_placed(const AppHandle& app, std::uint64_t index) {
  shell::Shell& shell = app->shell();
  auto monitors = shell.monitors();
  if (!monitors) return;
  auto primary = shell.primary_monitor();
  std::optional<shell::Monitor> primary_monitor;
  // A failed primary query does not hold the event back: the payload then says isPrimary false.
  if (primary) primary_monitor = *primary;
  auto payload = details_placed_payload(*monitors, primary_monitor, index);
  // The monitor may have been unplugged since the index was chosen; then nothing is sent.
  if (!payload) return;
  (void)shell.emit(kDetailsLabel, "details-placed", *payload);
}

void details_safety_net_task(const AppHandle& app, bool quiet) {
  app->runtime().spawn_after(kSafetyNetDelay, [app, quiet] {
    shell::Shell& shell = app->shell();
    // The window can be closed during the delay, and this task must not act on one that is gone.
    if (!shell.exists(kDetailsLabel)) return;
    if (quiet) {
      (void)shell.show_no_activate(kDetailsLabel);
    } else {
      (void)shell.show(kDetailsLabel);
      (void)shell.focus(kDetailsLabel);
    }
    app_log().info("details window revealed (safety net)");
  });
}

void reopen_details_window_task(const AppHandle& app, std::uint64_t index) {
  app->runtime().spawn_after(kReopenDelay, [app, index] {
    // Opened by the program at start: the game keeps the keyboard.
    auto placed = open_details_window_on_monitor(app, index, false, true);
    if (!placed) app_log().warn("details window reopen failed: {}", placed.error());
  });
}

}  // namespace korvane::app
