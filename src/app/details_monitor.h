#pragma once
// The live details window on a monitor of the user's choice ("dpsMeter.detailsMonitor"):
// placed to fill that monitor, the page told which monitor it is ("details-placed"), shown by
// a safety net 1.5 s after it was built, and brought back there 600 ms after start-up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "shell/geometry.h"
#include "shell/shell_result.h"

namespace korvane::app {

// Trimmed; empty or "off": none; else an unsigned decimal index, a leading "+" allowed.
std::optional<std::uint64_t> parse_details_monitor(std::string_view text);
// The setting's index; none before the application state is registered.
std::optional<std::uint64_t> details_monitor_setting(const AppHandle& app);

// A monitor's scale factor as a divisor: 0, less, or not finite count as 1.
double usable_scale(double scale);

// The "details-placed" payload for a monitor of the list, keys in byte order; none when the
// index is not in the list.
std::optional<std::string> details_placed_payload(const std::vector<shell::Monitor>& monitors,
                                                  const std::optional<shell::Monitor>& primary,
                                                  std::uint64_t index);

// Fails with the monitor query's text, "no monitors reported" or "monitor {} is not
// connected"; force (the command's explicit choice) places an existing window again and
// passes the saved geometry over. quiet (the program's own reopening, not the user's ask):
// the window is shown without taking the keyboard focus.
shell::ShellStatus open_details_window_on_monitor(const AppHandle& app, std::uint64_t index,
                                                  bool force, bool quiet = false);
void emit_details_placed(const AppHandle& app, std::uint64_t index);
void details_safety_net_task(const AppHandle& app, bool quiet = false);
void reopen_details_window_task(const AppHandle& app, std::uint64_t index);

}  // namespace korvane::app
