/*
 * Answers window calls from records in memory instead of real windows. Calls that concern one
 * window's state go through change or query, which look the label up under the mutex and give the
 * shell's error for an unknown one; creating, closing and listing windows take the same mutex
 * themselves. Events leave through the sink given at construction, and that call is made with the
 * mutex released. Posted tasks run at once on the calling thread.
 */
#include "recording_shell.h"

#include <algorithm>
#include <cmath>

#include "shell/shell_errors.h"

namespace korvane::kvtool {
namespace {

// Rounds halves away from zero, so 2.5 gives 3 and 0.4 gives 0. Negative and non-finite lengths
// become 0, and large ones stop at 4294967295, because converting a double outside the target's
// range is undefined behaviour.
std::uint32_t physical_length(double logical) {
  if (!std::isfinite(logical) || logical <= 0) return 0;
  return static_cast<std::uint32_t>(std::min(std::round(logical), 4294967295.0));
}

// Negative values are kept, with halves rounded away from zero: -2.5 gives -3. The finite check
// comes first because clamp does not turn a NaN into a number; infinities give 0 too, not the
// nearest limit.
std::int32_t physical_coordinate(double logical) {
  if (!std::isfinite(logical)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::round(logical), -2147483648.0, 2147483647.0));
}

}  // namespace

RecordingShell::RecordingShell(EventSink sink) : sink_(std::move(sink)) {
  monitor_.name = "kvtool";
  monitor_.position = {0, 0};
  monitor_.size = {1920, 1080};
  monitor_.scale_factor = 1.0;
  // The values follow the field order of Window: visible, not minimized, not maximized, focused,
  // then position and size.
  windows_.emplace("main", Window{true, false, false, true, {0, 0}, {400, 300}});
  order_.emplace_back("main");
}

// The callback runs while the mutex is held, and std::mutex is not recursive, so it must not call
// a method of this class that locks.
template <typename F>
shell::ShellStatus RecordingShell::change(std::string_view label, F&& change) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return shell::no_such_window(label);
  change(it->second);
  return {};
}

// The callbacks return by value, so the answer is copied out before the lock is released.
template <typename T, typename F>
shell::ShellResult<T> RecordingShell::query(std::string_view label, F&& read) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return shell::no_such_window(label);
  return read(it->second);
}

// A label already in use is refused before anything is changed, so the existing record stays as it
// was.
shell::ShellStatus RecordingShell::create_window(const shell::WindowSpec& spec) {
  std::lock_guard lock(mutex_);
  if (windows_.contains(spec.label)) return shell::label_in_use(spec.label);
  Window window;
  window.visible = spec.visible;
  // A window created hidden is not focused, even when the spec asks for it.
  window.focused = spec.visible && spec.focused;
  if (spec.position) {
    window.position = {physical_coordinate(spec.position->x),
                       physical_coordinate(spec.position->y)};
  }
  if (spec.inner_size) {
    window.size = {physical_length(spec.inner_size->width),
                   physical_length(spec.inner_size->height)};
  }
  // Map and order list grow under the same lock, so labels() and exists() agree.
  windows_.emplace(spec.label, window);
  order_.push_back(spec.label);
  return {};
}

bool RecordingShell::exists(std::string_view label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

// Returns a copy in order of creation. A label that was closed and created again comes last.
std::vector<std::string> RecordingShell::labels() {
  std::lock_guard lock(mutex_);
  return order_;
}

shell::ShellStatus RecordingShell::show(std::string_view label) {
  return change(label, [](Window& w) { w.visible = true; });
}
// Hiding drops the focus too, and a later show does not bring it back; that takes a call to focus.
shell::ShellStatus RecordingShell::hide(std::string_view label) {
  return change(label, [](Window& w) {
    w.visible = false;
    w.focused = false;
  });
}
// Sets this record's flag alone: its visibility and the flags of other windows stay as they are.
shell::ShellStatus RecordingShell::focus(std::string_view label) {
  return change(label, [](Window& w) { w.focused = true; });
}
shell::ShellStatus RecordingShell::minimize(std::string_view label) {
  return change(label, [](Window& w) { w.minimized = true; });
}
shell::ShellStatus RecordingShell::unminimize(std::string_view label) {
  return change(label, [](Window& w) { w.minimized = false; });
}
shell::ShellStatus RecordingShell::maximize(std::string_view label) {
  return change(label, [](Window& w) { w.maximized = true; });
}
shell::ShellStatus RecordingShell::unmaximize(std::string_view label) {
  return change(label, [](Window& w) { w.maximized = false; });
}
// The same as show, which leaves the focus alone as well.
shell::ShellStatus RecordingShell::show_no_activate(std::string_view label) {
  return change(label, [](Window& w) { w.visible = true; });
}
shell::ShellStatus RecordingShell::minimize_no_activate(std::string_view label) {
  return change(label, [](Window& w) { w.minimized = true; });
}
// Does not go through change because the record itself goes, together with its entry in order_.
// Afterwards the label is free for create_window again.
shell::ShellStatus RecordingShell::close(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return shell::no_such_window(label);
  windows_.erase(it);
  std::erase(order_, std::string(label));
  return {};
}
// A 400 x 300 window lands at (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390. The min keeps the
// difference from going below zero, so a window larger than the monitor is put at 0 on that axis.
shell::ShellStatus RecordingShell::center(std::string_view label) {
  return change(label, [this](Window& w) {
    w.position = {static_cast<std::int32_t>(
                      (monitor_.size.width - std::min(w.size.width, monitor_.size.width)) / 2),
                  static_cast<std::int32_t>(
                      (monitor_.size.height - std::min(w.size.height, monitor_.size.height)) / 2)};
  });
}
// The empty callback changes nothing, but the lookup still reports an unknown label.
shell::ShellStatus RecordingShell::start_drag(std::string_view label) {
  return change(label, [](Window&) {});
}

shell::ShellResult<bool> RecordingShell::is_visible(std::string_view label) {
  return query<bool>(label, [](const Window& w) { return w.visible; });
}
shell::ShellResult<bool> RecordingShell::is_minimized(std::string_view label) {
  return query<bool>(label, [](const Window& w) { return w.minimized; });
}
shell::ShellResult<bool> RecordingShell::is_maximized(std::string_view label) {
  return query<bool>(label, [](const Window& w) { return w.maximized; });
}
shell::ShellResult<bool> RecordingShell::is_focused(std::string_view label) {
  return query<bool>(label, [](const Window& w) { return w.focused; });
}
shell::ShellResult<shell::PhysicalPosition> RecordingShell::outer_position(std::string_view label) {
  return query<shell::PhysicalPosition>(label, [](const Window& w) { return w.position; });
}
// A record has no frame around its content, so inner and outer values are the same.
shell::ShellResult<shell::PhysicalPosition> RecordingShell::inner_position(std::string_view label) {
  return query<shell::PhysicalPosition>(label, [](const Window& w) { return w.position; });
}
shell::ShellResult<shell::PhysicalSize> RecordingShell::outer_size(std::string_view label) {
  return query<shell::PhysicalSize>(label, [](const Window& w) { return w.size; });
}
shell::ShellResult<shell::PhysicalSize> RecordingShell::inner_size(std::string_view label) {
  return query<shell::PhysicalSize>(label, [](const Window& w) { return w.size; });
}
shell::ShellResult<double> RecordingShell::scale_factor(std::string_view label) {
  return query<double>(label, [this](const Window&) { return monitor_.scale_factor; });
}

shell::ShellStatus RecordingShell::set_position(std::string_view label, shell::PhysicalPosition p) {
  return change(label, [p](Window& w) { w.position = p; });
}
// Takes no lock itself; the overload for physical pixels does, and locking here as well would
// deadlock.
shell::ShellStatus RecordingShell::set_position(std::string_view label, shell::LogicalPosition p) {
  // One monitor of scale 1: logical and physical pixels are the same.
  return set_position(label,
                      shell::PhysicalPosition{physical_coordinate(p.x), physical_coordinate(p.y)});
}
shell::ShellStatus RecordingShell::set_size(std::string_view label, shell::PhysicalSize size) {
  return change(label, [size](Window& w) { w.size = size; });
}
// Goes through physical_length, so a negative width is stored as 0.
shell::ShellStatus RecordingShell::set_size(std::string_view label, shell::LogicalSize size) {
  return set_size(label,
                  shell::PhysicalSize{physical_length(size.width), physical_length(size.height)});
}
shell::ShellStatus RecordingShell::set_always_on_top(std::string_view label, bool) {
  return change(label, [](Window&) {});
}
shell::ShellStatus RecordingShell::set_ignore_cursor_events(std::string_view label, bool) {
  return change(label, [](Window&) {});
}
// The rectangles are dropped; only the label is checked.
shell::ShellStatus RecordingShell::set_input_shape(
    std::string_view label, std::optional<std::vector<shell::PhysicalRect>>) {
  return change(label, [](Window&) {});
}

// The one monitor is the answer wherever the window lies, even outside its bounds.
shell::ShellResult<std::optional<shell::Monitor>> RecordingShell::current_monitor(
    std::string_view label) {
  return query<std::optional<shell::Monitor>>(
      label, [this](const Window&) { return std::optional<shell::Monitor>(monitor_); });
}
shell::ShellResult<std::vector<shell::Monitor>> RecordingShell::monitors() {
  return std::vector<shell::Monitor>{monitor_};
}
shell::ShellResult<std::optional<shell::Monitor>> RecordingShell::primary_monitor() {
  return std::optional<shell::Monitor>(monitor_);
}
shell::ShellResult<shell::PhysicalPosition> RecordingShell::cursor_position() {
  return shell::PhysicalPosition{0, 0};
}

shell::ShellStatus RecordingShell::emit(std::string_view label, std::string_view event,
                                        std::string_view payload_json) {
  {
    // The inner block ends the lock before the sink is called, so a sink may call back into the
    // shell without deadlocking. Another thread can close the window in between, and the event is
    // then still delivered.
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return shell::no_such_window(label);
  }
  sink_({std::string(label), std::string(event), std::string(payload_json)});
  return {};
}

// Makes one record with "*", not one for each window, and does so even when no window is left.
shell::ShellStatus RecordingShell::emit_all(std::string_view event, std::string_view payload_json) {
  sink_({"*", std::string(event), std::string(payload_json)});
  return {};
}

void RecordingShell::set_command_handler(shell::CommandHandler) {}

// The task has finished when post returns, and what it throws reaches the caller. A caller must
// not hold a lock that the task needs.
bool RecordingShell::post(std::function<void()> task) {
  // Every thread counts as the main thread: there is no event loop to hand work to.
  task();
  return true;
}

bool RecordingShell::on_main_thread() const {
  return true;
}

// Both requests are ignored: the process runs on and the records stay.
void RecordingShell::exit(int) {}
void RecordingShell::restart() {}

// Shapes are recorded like every other window change.
bool RecordingShell::input_shape_supported() {
  return true;
}

}  // namespace korvane::kvtool
