#pragma once
// The tool windows beside the meter: the live details window "details", one window per saved
// fight "details-<id>", "settings" and "history". Each loads the bundle's page with its view
// set by an init script, resizes by its edges and corners, and is placed by its saved
// geometry, beside the meter (the live details window), centred on the meter's monitor, or
// (fight windows) cascaded; the meter stays above them. Build failures are the only failures
// reported; every placement step after a good build ignores its own failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/application.h"
#include "shell/shell_result.h"
#include "shell/window_spec.h"

namespace korvane::app {

struct AppState;

inline constexpr std::string_view kMeterLabel = "main";
inline constexpr std::string_view kDetailsLabel = "details";
inline constexpr std::string_view kSettingsLabel = "settings";
inline constexpr std::string_view kHistoryLabel = "history";
inline constexpr std::string_view kFightLabelPrefix = "details-";
inline constexpr std::int32_t kLowestSavedCoordinate = -9999;

// Every character that is not an ASCII letter or digit becomes one "_" (a multi-byte
// character counts once).
std::string sanitize_file_component(std::string_view text);
std::string fight_details_label(std::string_view fight_id);

// The common attributes of a tool window with its view's init script, title and sizes.
shell::WindowSpec tool_window_spec(std::string_view label, std::string_view view,
                                   std::string_view title,
                                   std::optional<shell::LogicalSize> inner_size,
                                   std::optional<shell::LogicalSize> min_size);

shell::ShellStatus open_fight_details_window(const AppHandle& app, std::string_view label);
shell::ShellStatus show_details_window(const AppHandle& app);
shell::ShellStatus show_settings_window(const AppHandle& app);
shell::ShellStatus show_history_window(const AppHandle& app);

void center_on_meter_monitor(const AppHandle& app, std::string_view label);
// True when a saved position was applied (the size may or may not have been).
bool apply_saved_window_geometry(const AppHandle& app, std::string_view label);
// "window.<label>.<key>", trimmed, as a signed 32-bit number.
std::optional<std::int32_t> read_window_geometry_value(const AppState& state,
                                                       std::string_view label,
                                                       std::string_view key);

}  // namespace korvane::app
