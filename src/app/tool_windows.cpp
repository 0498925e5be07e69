/*
 * Builds, places and shows the program's windows other than the meter. Each opener describes its
 * window through tool_window_spec and hands build_and_place a placement step, which runs once the
 * window exists and before it is shown. The placement reads saved geometry from the settings in
 * the application state where the window has any, and otherwise works from the meter's position or
 * monitor. Windows are known to the shell by label alone, so the label ties together the spec, the
 * settings keys and every later call.
 */
#include "app/tool_windows.h"

#include <algorithm>
#include <cmath>

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/setting_numbers.h"
#include "app/window_placement.h"
#include "base/unicode_text.h"
#include "shell/shell.h"

namespace korvane::app {
namespace {

// Physical pixels, added both to the right and downwards for each further fight window.
constexpr std::int32_t kCascadeStep = 34;
constexpr std::size_t kCascadePositions = 6;
constexpr std::int64_t kOffDesktopSlack = 64;
// In physical pixels. A saved size with either extent below its limit is ignored as a whole, so
// 200 x 600 leaves the window at the size it was built with.
constexpr std::int32_t kSmallestRestoredWidth = 201;
constexpr std::int32_t kSmallestRestoredHeight = 151;
constexpr shell::Rgba kToolBackground{10, 14, 22, 255};
// Shared by the window's spec and by place_beside_meter, so that shrinking beside the meter stops
// at the same minimum the window itself has.
constexpr shell::LogicalSize kDetailsMinSize{520, 360};

constexpr std::string_view kDetailsTitle = "Korvane DPS Meter — Details";
constexpr std::string_view kFightTitle = "Korvane DPS Meter — Fight";
constexpr std::string_view kSettingsTitle = "Korvane DPS Meter — Settings";
constexpr std::string_view kHistoryTitle = "Korvane DPS Meter — Battle History";

// Fixed ranges instead of std::isalnum, whose answer depends on the C locale. The cast to char in
// sanitize_file_component relies on every accepted value being below 128.
bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Keep-above once more after the window has been moved: some window managers drop it when
// a window changes place.
void keep_above(shell::Shell& shell, std::string_view label) {
  (void)shell.set_always_on_top(label, true);
}

// Builds the window; on success runs the placement, keeps the window wholly on its monitor
// and above, and shows it there.
template <typename Place>
shell::ShellStatus build_and_place(const AppHandle& app, const shell::WindowSpec& spec,
                                   Place place) {
  shell::ShellStatus built = app->shell().create_window(spec);
  if (!built) return built;
  // Runs while the window is still hidden. The fit to the monitor must come after it, because it
  // corrects whatever position and size the placement chose.
  place();
  keep_on_its_monitor(app, spec.label);
  keep_above(app->shell(), spec.label);
  (void)app->shell().show(spec.label);
  return {};
}

// Beside the meter on the meter's monitor, shrunk to the room there when need be (never below
// the window's minimum size); false when the meter, its monitor or no side has room for it.
bool place_beside_meter(const AppHandle& app, std::string_view label, shell::LogicalSize min_size) {
  shell::Shell& shell = app->shell();
  if (!shell.exists(kMeterLabel)) return false;
  auto meter = outer_rect(shell, kMeterLabel);
  auto window = outer_rect(shell, label);
  auto monitor = shell.current_monitor(kMeterLabel);
  // The monitor query can fail, or succeed without naming a monitor; the double dereference
  // further down needs both checks.
  if (!meter || !window || !monitor || !monitor.value()) return false;
  auto factor = shell.scale_factor(label);
  const double scale = factor ? *factor : 1.0;
  // The minimum is in logical pixels and the placement works in physical ones. Rounding up keeps
  // it from falling short: at scale 1.33, 520 x 360 becomes 692 x 479.
  const shell::PhysicalSize min_physical{
      static_cast<std::uint32_t>(std::ceil(min_size.width * scale)),
      static_cast<std::uint32_t>(std::ceil(min_size.height * scale))};
  auto placed = beside_meter(*meter, window->size, min_physical, **monitor);
  if (!placed) return false;
  set_outer_rect(shell, label, *window, *placed);
  return true;
}

}  // namespace

// Gives one ASCII character for each decoded code point, so empty text stays empty, and "a-b" and
// "a.b" both become "a_b".
std::string sanitize_file_component(std::string_view text) {
  std::string out;
  for (char32_t c : base::decode_utf8_lossy(text)) {
    out.push_back(is_ascii_alnum(c) ? static_cast<char>(c) : '_');
  }
  return out;
}

// The id "12:7" gives "details-12_7". open_fight_details_window counts the open fight windows by
// this prefix.
std::string fight_details_label(std::string_view fight_id) {
  return std::string(kFightLabelPrefix) + sanitize_file_component(fight_id);
}

shell::WindowSpec tool_window_spec(std::string_view label, std::string_view view,
                                   std::string_view title,
                                   std::optional<shell::LogicalSize> inner_size,
                                   std::optional<shell::LogicalSize> min_size) {
  shell::WindowSpec spec;
  spec.label = std::string(label);
  spec.url = "index.html";
  spec.title = std::string(title);
  spec.inner_size = inner_size;
  spec.min_size = min_size;
  spec.resizable = true;
  spec.decorations = false;
  spec.resize_frame = true;
  // The details view's own panel background (its opacity a setting) is the window's.
  spec.transparent = view == "details";
  spec.always_on_top = true;
  spec.skip_taskbar = false;
  // Shown once placed: the window manager answers moves of a shown window later, so the
  // placement could not read back where the window is, and the window would jump.
  spec.visible = false;
  // The view name goes between the quotes as it stands, so it must be a plain word, as "details",
  // "settings" and "history" are here.
  spec.init_scripts = {"window.__KV_VIEW__ = '" + std::string(view) + "';"};
  spec.background_color = kToolBackground;
  return spec;
}

shell::ShellStatus open_fight_details_window(const AppHandle& app, std::string_view label) {
  shell::Shell& shell = app->shell();
  // Counted before the new window is built, so it does not count itself. The live window's label
  // "details" lacks the dash of the prefix and is left out.
  const auto labels = shell.labels();
  const auto open_fights = static_cast<std::size_t>(
      std::count_if(labels.begin(), labels.end(),
                    [](const std::string& l) { return l.starts_with(kFightLabelPrefix); }));
  // The first fight window gets 0, the second 34, the sixth 170; with six already open the
  // remainder is 0 again and the cascade starts over.
  const std::int32_t offset =
      static_cast<std::int32_t>(open_fights % kCascadePositions) * kCascadeStep;
  const auto spec = tool_window_spec(label, "details", kFightTitle, shell::LogicalSize{1180, 760},
                                     shell::LogicalSize{520, 360});
  return build_and_place(app, spec, [&] {
    // The cascade is added to the position read back after centring; if that cannot be read, the
    // window stays centred.
    center_on_meter_monitor(app, label);
    if (offset <= 0) return;
    auto at = shell.outer_position(label);
    if (!at) return;
    (void)shell.set_position(label, shell::PhysicalPosition{at->x + offset, at->y + offset});
  });
}

shell::ShellStatus show_details_window(const AppHandle& app) {
  const auto spec = tool_window_spec(kDetailsLabel, "details", kDetailsTitle,
                                     shell::LogicalSize{1180, 760}, kDetailsMinSize);
  return build_and_place(app, spec, [&] {
    // UiTick::save_geometry sets this flag once the user has moved the window. Until then a saved
    // position is passed over and the window goes beside the meter, or to the centre of its
    // monitor when there is no room.
    bool user_placed = false;
    if (auto state = app->state()) {
      auto value = config::settings_get(*state->settings, "window.details.userPlaced");
      user_placed = value && base::trim_unicode_whitespace(*value) == "true";
    }
    if (user_placed && apply_saved_window_geometry(app, kDetailsLabel)) return;
    if (!place_beside_meter(app, kDetailsLabel, kDetailsMinSize))
      center_on_meter_monitor(app, kDetailsLabel);
  });
}

// Only the position is restored for this label, never a size, and the fallback is the shell's own
// centring, not the meter's monitor.
shell::ShellStatus show_settings_window(const AppHandle& app) {
  const auto spec = tool_window_spec(kSettingsLabel, "settings", kSettingsTitle,
                                     shell::LogicalSize{760, 820}, shell::LogicalSize{520, 420});
  return build_and_place(app, spec, [&] {
    if (!apply_saved_window_geometry(app, kSettingsLabel))
      (void)app->shell().center(kSettingsLabel);
  });
}

shell::ShellStatus show_history_window(const AppHandle& app) {
  const auto spec = tool_window_spec(kHistoryLabel, "history", kHistoryTitle,
                                     shell::LogicalSize{1100, 720}, shell::LogicalSize{480, 360});
  return build_and_place(app, spec, [&] {
    if (!apply_saved_window_geometry(app, kHistoryLabel))
      center_on_meter_monitor(app, kHistoryLabel);
  });
}

void center_on_meter_monitor(const AppHandle& app, std::string_view label) {
  shell::Shell& shell = app->shell();
  if (!shell.exists(kMeterLabel)) {
    (void)shell.center(label);
    return;
  }
  auto monitor = shell.current_monitor(kMeterLabel);
  auto size = shell.outer_size(label);
  // Without a monitor or a size there is nothing to compute from, and the window stays where it
  // was created.
  if (!monitor || !monitor.value() || !size) return;
  const shell::Monitor& m = **monitor;
  // Wrapping 32-bit differences read as signed: a window larger than the monitor goes to
  // the monitor's top-left corner.
  auto offset = [](std::uint32_t monitor_extent, std::uint32_t window_extent) {
    // On a monitor 1920 wide, a window of 1180 leaves 740 and starts 370 from the left edge; a
    // window of 2000 gives -80, which becomes offset 0.
    const auto spare = static_cast<std::int32_t>(monitor_extent - window_extent);
    const std::int32_t half = spare / 2;
    return half > 0 ? half : 0;
  };
  (void)shell.set_position(
      label, shell::PhysicalPosition{m.position.x + offset(m.size.width, size->width),
                                     m.position.y + offset(m.size.height, size->height)});
}

std::optional<std::int32_t> read_window_geometry_value(const AppState& state,
                                                       std::string_view label,
                                                       std::string_view key) {
  // The meter's own position is saved as "window.x" and "window.y", with no label in between, so
  // it is not read through here.
  const std::string name = "window." + std::string(label) + "." + std::string(key);
  auto value = config::settings_get(*state.settings, name);
  if (!value) return std::nullopt;
  return parse_setting_i32(base::trim_unicode_whitespace(*value));
}

bool apply_saved_window_geometry(const AppHandle& app, std::string_view label) {
  auto state = app->state();
  if (!state) return false;
  auto x = read_window_geometry_value(*state, label, "x");
  auto y = read_window_geometry_value(*state, label, "y");
  // Both coordinates are needed. UiTick::save_geometry applies the same lower limit when it writes
  // them.
  if (!x || !y || *x < kLowestSavedCoordinate || *y < kLowestSavedCoordinate) return false;

  shell::Shell& shell = app->shell();
  auto monitors = shell.monitors();
  const bool on_desktop =
      monitors && std::any_of(monitors->begin(), monitors->end(), [&](const shell::Monitor& m) {
        // A window may start up to 64 pixels left of or above a monitor.
        const std::int64_t mx = m.position.x;
        // 64-bit, because a signed 32-bit position plus an unsigned extent would be computed
        // unsigned and wrap for monitors at negative coordinates.
        const std::int64_t my = m.position.y;
        // The far edge is exclusive: a monitor at x -1920 with width 1920 accepts a saved x from
        // -1984 to -1.
        return mx - kOffDesktopSlack <= *x && *x < mx + m.size.width &&
               my - kOffDesktopSlack <= *y && *y < my + m.size.height;
      });
  // A monitor list that could not be read ends here too, and the caller then uses its fallback
  // placement.
  if (!on_desktop) {
    app_log().info("{} window: saved position {},{} is off-desktop; ignoring", label, *x, *y);
    return false;
  }
  (void)shell.set_position(label, shell::PhysicalPosition{*x, *y});
  if (label != kSettingsLabel) {
    auto w = read_window_geometry_value(*state, label, "w");
    auto h = read_window_geometry_value(*state, label, "h");
    // Compared while still signed, so a zero or negative saved value never reaches the casts and
    // turns into a huge extent.
    if (w && h && *w >= kSmallestRestoredWidth && *h >= kSmallestRestoredHeight) {
      (void)shell.set_size(label, shell::PhysicalSize{static_cast<std::uint32_t>(*w),
                                                      static_cast<std::uint32_t>(*h)});
    }
  }
  // Also true when no size was restored: the caller must not run its fallback, which would move
  // the window away again.
  return true;
}

}  // namespace korvane::app
