// The pages' own windows: the overlay's lock, lock button, drag and size; opening, revealing
// and closing the tool windows; quitting. Window operations that fail are ignored; only the
// two commands that may have to build a window answer with an error text.
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/details_monitor.h"
#include "app/overlay_lock.h"
#include "app/tool_windows.h"
#include "shell/shell.h"

namespace korvane::app::commands {
namespace {

CommandResult boolean_reply(bool value) {
  return CommandResult::json(value ? "true" : "false");
}

// A status that tests true means success and gives null; otherwise its error text becomes the
// page's error.
CommandResult error_reply(const shell::ShellStatus& status) {
  return status ? CommandResult::null() : CommandResult::error(status.error());
}

// Rounded up to a whole pixel, within 0 ... 4 294 967 295.
std::uint32_t physical_pixels(double logical, double scale) {
  // For example, 100.5 at scale 1.5 is 150.75 and becomes 151.
  const double value = std::ceil(logical * scale);
  // Written as a negated comparison so that NaN ends here too, along with zero and negative
  // values.
  if (!(value > 0)) return 0;
  constexpr double kMost = std::numeric_limits<std::uint32_t>::max();
  // The limit is tested before the cast, since converting a double outside the target's range is
  // undefined behaviour.
  return value >= kMost ? std::numeric_limits<std::uint32_t>::max()
                        : static_cast<std::uint32_t>(value);
}

// A close request goes through the event loop, like the window's own close button.
CommandResult close_if_open(const CommandContext& context, std::string_view label) {
  shell::Shell& shell = context.app->shell();
  // A window that does not exist is not an error: nothing is closed and the page still gets null.
  if (shell.exists(label)) (void)shell.close(label);
  return CommandResult::null();
}

}  // namespace

CommandResult overlay_lock_supported_command(const CommandContext& context, const Arguments&) {
  return boolean_reply(overlay_lock_supported(context.app->shell()));
}

CommandResult is_overlay_locked(const CommandContext& context, const Arguments&) {
  return boolean_reply(context.state->overlay->locked.load());
}

// The page gets null in every case and so learns nothing here about the outcome; is_overlay_locked
// reports the stored state.
CommandResult set_overlay_locked(const CommandContext& context, const Arguments& args) {
  apply_overlay_lock(context.app, args.boolean("locked"));
  return CommandResult::null();
}

CommandResult set_lock_button_rect(const CommandContext& context, const Arguments& args) {
  store_lock_button_rect(
      *context.state->overlay,
      make_lock_button_rect(args.number("x"), args.number("y"), args.number("width"),
                            args.number("height"), args.number("scale")));
  return CommandResult::null();
}

// Always the overlay, whichever window asks; never while it is locked.
CommandResult start_drag(const CommandContext& context, const Arguments&) {
  if (context.state->overlay->locked.load()) return CommandResult::null();
  shell::Shell& shell = context.app->shell();
  // Without an overlay window there is nothing to drag, and the answer is the same null as when
  // the overlay is locked.
  if (shell.exists(kMeterLabel)) (void)start_native_drag(shell, kMeterLabel);
  return CommandResult::null();
}

CommandResult resize_window(const CommandContext& context, const Arguments& args) {
  shell::Shell& shell = context.app->shell();
  if (!shell.exists(kMeterLabel)) return CommandResult::null();
  const double width = args.number("width");
  const double height = args.number("height");
  const std::optional<double> scale = args.optional_number("scale");
  // With a usable scale the size is converted here: 300 by 200 at 1.5 becomes 450 by 300 physical
  // pixels. A scale that is missing, zero, negative, infinite or NaN falls through to the logical
  // size.
  if (scale && std::isfinite(*scale) && *scale > 0) {
    (void)shell.set_size(kMeterLabel, shell::PhysicalSize{physical_pixels(width, *scale),
                                                          physical_pixels(height, *scale)});
  } else {
    // The shell converts with the window's own scale factor.
    (void)shell.set_size(kMeterLabel, shell::LogicalSize{width, height});
  }
  return CommandResult::null();
}

CommandResult open_settings_window(const CommandContext& context, const Arguments&) {
  shell::Shell& shell = context.app->shell();
  // A window that does not exist yet is built, and only this path can answer with an error. An
  // existing one is reused: shown, restored, raised and focused, then told by an event that it is
  // visible again. Failures of those steps are ignored.
  if (!shell.exists(kSettingsLabel)) return error_reply(show_settings_window(context.app));
  (void)shell.show(kSettingsLabel);
  (void)shell.unminimize(kSettingsLabel);
  (void)shell.set_always_on_top(kSettingsLabel, true);
  (void)shell.focus(kSettingsLabel);
  (void)shell.emit(kSettingsLabel, "settings-shown", "null");
  return CommandResult::null();
}

CommandResult close_settings_window(const CommandContext& context, const Arguments&) {
  return close_if_open(context, kSettingsLabel);
}

// The window is named by the argument, not taken from the caller, so it may have been closed in
// the meantime; that case is answered with null.
CommandResult tool_window_ready(const CommandContext& context, const Arguments& args) {
  shell::Shell& shell = context.app->shell();
  const std::string& label = args.text("label");
  if (!shell.exists(label)) return CommandResult::null();
  (void)shell.show(label);
  (void)shell.focus(label);
  return CommandResult::null();
}

// Takes no label from the page: a window can close only itself through this command.
CommandResult close_tool_window(const CommandContext& context, const Arguments&) {
  (void)context.app->shell().close(context.window_label);
  return CommandResult::null();
}

// This is the other command that can fail visibly: when the window cannot be opened on the given
// monitor, the page gets the error text.
CommandResult open_details_window(const CommandContext& context, const Arguments& args) {
  return error_reply(
      open_details_window_on_monitor(context.app, args.uint64("monitorIndex"), true));
}

// Shows whichever window calls, but only the details window goes on to the monitor report. The
// report is sent from here because the call tells that its page is ready.
CommandResult details_window_ready(const CommandContext& context, const Arguments&) {
  const std::string& label = context.window_label;
  (void)context.app->shell().show(label);
  app_log().info("{} window revealed (frontend ready)", label);
  if (label != kDetailsLabel) return CommandResult::null();
  const std::shared_ptr<AppState> state = context.app->state();
  // The application may have no state to offer; the window has been shown by then, and only the
  // report is left out.
  if (!state) return CommandResult::null();
  const std::int64_t monitor = state->details_placed_monitor.load();
  // The value -1 stands for "no monitor recorded" and must be tested before the cast, which would
  // turn it into 18 446 744 073 709 551 615.
  if (monitor != -1) emit_details_placed(context.app, static_cast<std::uint64_t>(monitor));
  return CommandResult::null();
}

CommandResult close_details_window(const CommandContext& context, const Arguments&) {
  return close_if_open(context, kDetailsLabel);
}

// Nothing is saved here: settings are written on every change, positions by the UI tick.
CommandResult quit_app(const CommandContext& context, const Arguments&) {
  // Exit status 0 marks this as an ordinary end of the program.
  context.app->shell().exit(0);
  return CommandResult::null();
}

}  // namespace korvane::app::commands
