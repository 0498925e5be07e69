/*
 * Keeps windows, monitors, clipboard and events in memory, so that code written against the shell
 * interface can run without a display. Most calls that alter a window go through change(), and the
 * simple reads go through query(); both take the lock, look for a planned failure and then look up
 * the label. Actions are logged as text that a test reads back with calls(). Posted tasks and
 * command handlers run with the lock released, because they may call back into the shell.
 */
#include "support/fake_shell.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "shell/shell_errors.h"

namespace korvane::testing {

using shell::LogicalPosition;
using shell::LogicalSize;
using shell::Monitor;
using shell::PhysicalPosition;
using shell::PhysicalRect;
using shell::PhysicalSize;
using shell::ShellError;
using shell::ShellResult;
using shell::ShellStatus;

namespace {

// Rounds to the nearest pixel, halves upward: 101 at scale 1.5 is 151.5 and becomes 152. Zero and
// negative results become 0, since converting a negative double to an unsigned type is undefined.
std::uint32_t to_physical(double logical, double scale) {
  double v = std::round(logical * scale);
  return v <= 0 ? 0u : static_cast<std::uint32_t>(v);
}

}  // namespace

FakeShell::FakeShell() = default;

// Places the window directly, without a log entry or a look at planned failures, so a test can set
// up its scene unseen by calls().
FakeWindow& FakeShell::add_window(const shell::WindowSpec& spec) {
  std::lock_guard lock(mutex_);
  FakeWindow w;
  w.spec = spec;
  w.visible = spec.visible;
  w.focused = spec.focused;
  w.always_on_top = spec.always_on_top;
  // The spec is in logical units and is converted with the scale a fresh FakeWindow starts with.
  // Changing the scale afterwards does not recompute the stored size.
  if (spec.inner_size) {
    w.size = {to_physical(spec.inner_size->width, w.scale),
              to_physical(spec.inner_size->height, w.scale)};
  }
  if (spec.position) {
    // Unlike sizes, positions keep their sign, as a window may lie left of or above the origin:
    // -10.5 at scale 1 becomes -11.
    w.position = {static_cast<std::int32_t>(std::lround(spec.position->x * w.scale)),
                  static_cast<std::int32_t>(std::lround(spec.position->y * w.scale))};
  }
  // A label that is already known keeps its place, so order_ holds it once, while the assignment
  // below replaces the whole window.
  if (windows_.find(spec.label) == windows_.end()) order_.push_back(spec.label);
  return windows_[spec.label] = w;
}

FakeWindow& FakeShell::add_window(const std::string& label) {
  shell::WindowSpec spec;
  spec.label = label;
  return add_window(spec);
}

std::optional<FakeWindow> FakeShell::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  // A copy made under the lock, so a test can inspect it while other threads go on changing the
  // window.
  return it->second;
}

void FakeShell::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  // The index is not checked against the list here; primary_monitor() does that when it reads it.
  primary_ = primary;
}

void FakeShell::set_cursor(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

void FakeShell::set_input_shape_supported(bool supported) {
  std::lock_guard lock(mutex_);
  input_shape_supported_ = supported;
}

void FakeShell::fail(const std::string& operation, const std::string& label,
                     const std::string& error) {
  std::lock_guard lock(mutex_);
  // Stays in force until clear_failures(); planning the same operation and label again replaces
  // the text. An empty label covers the windows that have no entry of their own.
  failures_[{operation, label}] = error;
}

void FakeShell::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

void FakeShell::set_queue_posts(bool queued) {
  std::lock_guard lock(mutex_);
  // Switching the queue off leaves tasks already in it where they are; they still need
  // run_posted().
  queue_posts_ = queued;
}

std::size_t FakeShell::run_posted() {
  std::size_t ran = 0;
  // Each round takes the whole queue and runs it without the lock, so a task may post more, which
  // the next round picks up. Two tasks of which one queues a third make rounds of 2 and 1, and the
  // result is 3. A task that queues itself again each time keeps this from returning.
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(posted_);
    }
    if (batch.empty()) return ran;
    for (auto& task : batch) {
      task();
      ++ran;
    }
  }
}

void FakeShell::set_on_main_thread(bool on_main) {
  std::lock_guard lock(mutex_);
  on_main_ = on_main;
}

std::vector<std::string> FakeShell::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<EmittedEvent> FakeShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void FakeShell::clear_records() {
  std::lock_guard lock(mutex_);
  // Only the two logs are emptied; windows, planned failures, folder requests and the exit code
  // stay.
  calls_.clear();
  events_.clear();
}

std::optional<int> FakeShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

bool FakeShell::restarted() const {
  std::lock_guard lock(mutex_);
  return restarted_;
}

std::shared_ptr<FakeReply> FakeShell::invoke(const std::string& name, const std::string& args_json,
                                             const std::string& label) {
  auto record = std::make_shared<FakeReply>();
  // The record is shared with the sink, which may fire on another thread.
  shell::CommandReply reply([this, record](bool ok, std::string text) {
    std::lock_guard lock(mutex_);
    record->answered = true;
    record->ok = ok;
    record->text = std::move(text);
  });
  // Empty arguments become an empty object, so a handler that parses them gets valid JSON.
  shell::CommandCall call{name, args_json.empty() ? "{}" : args_json, label, reply};
  shell::CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock but called outside it: the reply sink above takes the same mutex, and
    // a handler may answer before it returns.
    handler = handler_;
  }
  // No handler and a handler that returns false are treated alike: the command is rejected as not
  // found, which also fills the record.
  if (!handler || !handler(call)) reply.reject(shell::command_not_found(name));
  return record;
}

std::optional<FakeReply> FakeShell::reply_of(const std::shared_ptr<FakeReply>& reply) const {
  std::lock_guard lock(mutex_);
  // The lock is needed because the sink may be writing the record on another thread. An empty
  // result means no answer yet, which differs from an answer with ok false.
  if (!reply->answered) return std::nullopt;
  return *reply;
}

std::optional<std::string> FakeShell::failure(const std::string& operation,
                                              std::string_view label) const {
  // The caller must hold mutex_. The exact label is tried first, then the empty one: a failure
  // planned for "show" with an empty label hits show on "main" too, unless "main" has its own
  // entry for "show".
  auto it = failures_.find({operation, std::string(label)});
  if (it == failures_.end()) it = failures_.find({operation, std::string()});
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

// Logs the call before checking anything, so failed calls appear in calls() as well. A planned
// failure wins over a missing window, and in both cases apply does not run. The lock is held
// during apply, so apply must work on the fields directly and not call methods that lock.
template <typename F>
ShellStatus FakeShell::change(const std::string& operation, std::string_view label,
                              const std::string& detail, F&& apply) {
  std::lock_guard lock(mutex_);
  // A blank detail is left out with its space: "show main", but "set_size main physical 800x600".
  calls_.push_back(detail.empty() ? fmt::format("{} {}", operation, label)
                                  : fmt::format("{} {} {}", operation, label, detail));
  if (auto error = failure(operation, label)) return ShellError{*error};
  auto it = windows_.find(label);
  if (it == windows_.end()) return shell::no_such_window(label);
  apply(it->second);
  return {};
}

// Makes the same checks as change() in the same order but logs nothing, so reads do not show up
// between the actions in calls().
template <typename T, typename F>
ShellResult<T> FakeShell::query(const std::string& operation, std::string_view label, F&& read) {
  std::lock_guard lock(mutex_);
  if (auto error = failure(operation, label)) return ShellError{*error};
  auto it = windows_.find(label);
  if (it == windows_.end()) return shell::no_such_window(label);
  return T(read(it->second));
}

ShellStatus FakeShell::create_window(const shell::WindowSpec& spec) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("create_window " + spec.label);
    if (auto error = failure("create_window", spec.label)) return ShellError{*error};
    // A label in use is an error here, whereas add_window() would replace the window.
    if (windows_.count(spec.label)) return shell::label_in_use(spec.label);
  }
  // add_window() takes the lock itself, so the scope of the checks ends before this call.
  add_window(spec);
  return {};
}

// Planned failures do not apply here, and the call is not logged.
bool FakeShell::exists(std::string_view label) {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

std::vector<std::string> FakeShell::labels() {
  std::lock_guard lock(mutex_);
  // Labels come in the order the windows were added; one that is closed and added again moves to
  // the end.
  return order_;
}

ShellStatus FakeShell::show(std::string_view label) {
  // Only the visible flag changes: a minimized window stays minimized and focus does not move.
  return change("show", label, "", [](FakeWindow& w) { w.visible = true; });
}
ShellStatus FakeShell::hide(std::string_view label) {
  return change("hide", label, "", [](FakeWindow& w) { w.visible = false; });
}
ShellStatus FakeShell::focus(std::string_view label) {
  return change("focus", label, "", [this](FakeWindow& w) {
    // At most one window has the focus after this. The loop clears the target too, so it must run
    // before the target's flag is set.
    for (auto& [name, other] : windows_) other.focused = false;
    w.focused = true;
  });
}
ShellStatus FakeShell::minimize(std::string_view label) {
  return change("minimize", label, "", [](FakeWindow& w) { w.minimized = true; });
}
ShellStatus FakeShell::unminimize(std::string_view label) {
  return change("unminimize", label, "", [](FakeWindow& w) { w.minimized = false; });
}
ShellStatus FakeShell::maximize(std::string_view label) {
  return change("maximize", label, "", [](FakeWindow& w) { w.maximized = true; });
}
ShellStatus FakeShell::unmaximize(std::string_view label) {
  return change("unmaximize", label, "", [](FakeWindow& w) { w.maximized = false; });
}
ShellStatus FakeShell::show_no_activate(std::string_view label) {
  // Brings the window up on top while leaving the focused flags of this and the other windows
  // alone.
  return change("show_no_activate", label, "", [](FakeWindow& w) {
    w.visible = true;
    w.minimized = false;
    w.always_on_top = true;
  });
}
ShellStatus FakeShell::minimize_no_activate(std::string_view label) {
  // Undoes the on-top state set by show_no_activate(). The window still counts as visible, only
  // minimized.
  return change("minimize_no_activate", label, "", [](FakeWindow& w) {
    w.always_on_top = false;
    w.minimized = true;
  });
}
ShellStatus FakeShell::close(std::string_view label) {
  // The empty function makes change() log and check only. Erasing waits until it has returned,
  // because change() holds the lock and a reference to the entry.
  ShellStatus status = change("close", label, "", [](FakeWindow&) {});
  if (status) {
    std::lock_guard lock(mutex_);
    windows_.erase(windows_.find(label));
    // Removed from both containers, so that labels() and exists() agree.
    std::erase(order_, std::string(label));
  }
  return status;
}
ShellStatus FakeShell::center(std::string_view label) {
  // Logged and checked only; the stored position does not change.
  return change("center", label, "", [](FakeWindow&) {});
}
ShellStatus FakeShell::start_drag(std::string_view label) {
  return change("start_drag", label, "", [](FakeWindow&) {});
}

ShellResult<bool> FakeShell::is_visible(std::string_view label) {
  return query<bool>("is_visible", label, [](const FakeWindow& w) { return w.visible; });
}
ShellResult<bool> FakeShell::is_minimized(std::string_view label) {
  return query<bool>("is_minimized", label, [](const FakeWindow& w) { return w.minimized; });
}
ShellResult<bool> FakeShell::is_maximized(std::string_view label) {
  return query<bool>("is_maximized", label, [](const FakeWindow& w) { return w.maximized; });
}
ShellResult<bool> FakeShell::is_focused(std::string_view label) {
  return query<bool>("is_focused", label, [](const FakeWindow& w) { return w.focused; });
}
ShellResult<PhysicalPosition> FakeShell::outer_position(std::string_view label) {
  return query<PhysicalPosition>("outer_position", label,
                                 [](const FakeWindow& w) { return w.position; });
}
ShellResult<PhysicalPosition> FakeShell::inner_position(std::string_view label) {
  // The same value as outer_position(): a fake window has no frame around its content. The two
  // sizes below match in the same way.
  return query<PhysicalPosition>("inner_position", label,
                                 [](const FakeWindow& w) { return w.position; });
}
ShellResult<PhysicalSize> FakeShell::outer_size(std::string_view label) {
  return query<PhysicalSize>("outer_size", label, [](const FakeWindow& w) { return w.size; });
}
ShellResult<PhysicalSize> FakeShell::inner_size(std::string_view label) {
  return query<PhysicalSize>("inner_size", label, [](const FakeWindow& w) { return w.size; });
}
ShellResult<double> FakeShell::scale_factor(std::string_view label) {
  // Each window has its own scale, which is not taken from the monitor it lies on.
  return query<double>("scale_factor", label, [](const FakeWindow& w) { return w.scale; });
}

ShellStatus FakeShell::set_position(std::string_view label, PhysicalPosition p) {
  // The word "physical" or "logical" in the log tells which overload was called, since the numbers
  // alone would not.
  return change("set_position", label, fmt::format("physical {},{}", p.x, p.y),
                [p](FakeWindow& w) { w.position = p; });
}
ShellStatus FakeShell::set_position(std::string_view label, LogicalPosition p) {
  // The log keeps the numbers as passed while the window stores pixels: 10,20 at scale 1.5 is
  // logged as "logical 10,20" and stored as 15,30.
  return change("set_position", label, fmt::format("logical {},{}", p.x, p.y), [p](FakeWindow& w) {
    w.position = {static_cast<std::int32_t>(std::lround(p.x * w.scale)),
                  static_cast<std::int32_t>(std::lround(p.y * w.scale))};
  });
}
ShellStatus FakeShell::set_size(std::string_view label, PhysicalSize size) {
  return change("set_size", label, fmt::format("physical {}x{}", size.width, size.height),
                [size](FakeWindow& w) { w.size = size; });
}
ShellStatus FakeShell::set_size(std::string_view label, LogicalSize size) {
  return change("set_size", label, fmt::format("logical {}x{}", size.width, size.height),
                [size](FakeWindow& w) {
                  // Converted with the scale at the time of the call: 800x600 at 1.25 is stored as
                  // 1000x750.
                  w.size = {to_physical(size.width, w.scale), to_physical(size.height, w.scale)};
                });
}
ShellStatus FakeShell::set_always_on_top(std::string_view label, bool on) {
  return change("set_always_on_top", label, on ? "true" : "false",
                [on](FakeWindow& w) { w.always_on_top = on; });
}
ShellStatus FakeShell::set_stacked_above(std::string_view label,
                                         std::optional<std::uint64_t> foreign_window) {
  // Passing no window clears the stored one and is logged as "none".
  return change("set_stacked_above", label,
                foreign_window ? std::to_string(*foreign_window) : std::string("none"),
                [foreign_window](FakeWindow& w) { w.stacked_above = foreign_window; });
}
ShellStatus FakeShell::keep_above_own_windows(std::string_view label) {
  return change("keep_above_own_windows", label, "",
                [](FakeWindow& w) { w.above_own_windows = true; });
}
ShellStatus FakeShell::set_ignore_cursor_events(std::string_view label, bool ignore) {
  return change("set_ignore_cursor_events", label, ignore ? "true" : "false",
                [ignore](FakeWindow& w) { w.ignore_cursor = ignore; });
}
ShellStatus FakeShell::set_input_shape(std::string_view label,
                                       std::optional<std::vector<PhysicalRect>> rects) {
  std::string detail;
  // No list and an empty list are different requests, so the log words them apart as "none" and
  // "empty". Rectangles are joined with semicolons, as in "0,0 10x20;5,5 3x3".
  if (!rects) {
    detail = "none";
  } else if (rects->empty()) {
    detail = "empty";
  } else {
    for (const auto& r : *rects) {
      if (!detail.empty()) detail += ";";
      detail += fmt::format("{},{} {}x{}", r.x, r.y, r.width, r.height);
    }
  }
  // Capturing by reference works because apply has finished by the time change() returns.
  return change("set_input_shape", label, detail,
                [&rects](FakeWindow& w) { w.input_shape = rects; });
}

ShellResult<std::optional<Monitor>> FakeShell::current_monitor(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto error = failure("current_monitor", label)) return ShellError{*error};
  auto it = windows_.find(label);
  if (it == windows_.end()) return shell::no_such_window(label);
  // The monitor that holds the window's top-left corner.
  const PhysicalPosition p = it->second.position;
  for (const auto& m : monitors_) {
    // Widened to 64 bits so that position plus size cannot wrap for a monitor near the limits or
    // at a negative position.
    const std::int64_t right = std::int64_t{m.position.x} + m.size.width;
    const std::int64_t bottom = std::int64_t{m.position.y} + m.size.height;
    // The right and bottom edges are excluded, so neighbours do not both match: with monitors 1920
    // wide at x 0 and 1920, a window at x 1920 is on the second. Where monitors overlap, the first
    // in the list wins.
    if (p.x >= m.position.x && p.x < right && p.y >= m.position.y && p.y < bottom) {
      return std::optional<Monitor>(m);
    }
  }
  // A corner outside the listed monitors is a success without a monitor, not an error.
  return std::optional<Monitor>();
}

ShellResult<std::vector<Monitor>> FakeShell::monitors() {
  std::lock_guard lock(mutex_);
  // There is no window here, so the failure has to be planned with an empty label.
  if (auto error = failure("monitors", "")) return ShellError{*error};
  return monitors_;
}

ShellResult<std::optional<Monitor>> FakeShell::primary_monitor() {
  std::lock_guard lock(mutex_);
  if (auto error = failure("primary_monitor", "")) return ShellError{*error};
  // An index beyond the list, for instance after a test set fewer monitors, counts as having no
  // primary.
  if (!primary_ || *primary_ >= monitors_.size()) return std::optional<Monitor>();
  return std::optional<Monitor>(monitors_[*primary_]);
}

ShellResult<PhysicalPosition> FakeShell::cursor_position() {
  std::lock_guard lock(mutex_);
  if (auto error = failure("cursor_position", "")) return ShellError{*error};
  return cursor_;
}

ShellStatus FakeShell::emit(std::string_view label, std::string_view event,
                            std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  // Logged before the checks, so calls() shows attempts while events() holds only what was
  // delivered.
  calls_.push_back(fmt::format("emit {} {} {}", label, event, payload_json));
  if (auto error = failure("emit", label)) return ShellError{*error};
  if (windows_.find(label) == windows_.end()) return shell::no_such_window(label);
  events_.push_back({std::string(label), std::string(event), std::string(payload_json)});
  return {};
}

ShellStatus FakeShell::emit_all(std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  calls_.push_back(fmt::format("emit_all {} {}", event, payload_json));
  if (auto error = failure("emit_all", "")) return ShellError{*error};
  // One entry labelled "*" is recorded however many windows there are, even with none.
  events_.push_back({"*", std::string(event), std::string(payload_json)});
  return {};
}

void FakeShell::add_listen() {
  std::lock_guard lock(mutex_);
  // The count moves only when a test calls this; listens_answered() just reports it.
  ++listens_;
}

std::uint64_t FakeShell::listens_answered() {
  std::lock_guard lock(mutex_);
  return listens_;
}

void FakeShell::set_command_handler(shell::CommandHandler handler) {
  std::lock_guard lock(mutex_);
  // An invoke() already under way keeps using the copy it took of the earlier handler.
  handler_ = std::move(handler);
}

bool FakeShell::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // After exit() new tasks are refused, whether queued or not. Those queued before remain, and
    // run_posted() still runs them.
    if (exit_code_) return false;
    if (queue_posts_) {
      posted_.push_back(std::move(task));
      return true;
    }
  }
  // Runs at once on the calling thread, outside the lock so that the task can use the shell.
  task();
  return true;
}

bool FakeShell::on_main_thread() const {
  std::lock_guard lock(mutex_);
  // Reports the value a test set; the calling thread is not examined.
  return on_main_;
}

void FakeShell::exit(int code) {
  std::lock_guard lock(mutex_);
  calls_.push_back(fmt::format("exit {}", code));
  // The process goes on; the stored code is what makes post() refuse tasks from now on.
  exit_code_ = code;
}

void FakeShell::restart() {
  std::lock_guard lock(mutex_);
  calls_.push_back("restart");
  // Leaves the exit code unset, so post() still accepts tasks after a restart request.
  restarted_ = true;
}

bool FakeShell::input_shape_supported() {
  std::lock_guard lock(mutex_);
  return input_shape_supported_;
}

ShellResult<std::uint64_t> FakeShell::native_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto error = failure("native_window", label)) return ShellError{*error};
  auto it = windows_.find(label);
  if (it == windows_.end()) return shell::no_such_window(label);
  // An id of 0 marks a window without a native counterpart, an error of its own beside that for an
  // unknown label.
  if (it->second.native_id == 0) return ShellError{"no native window"};
  return it->second.native_id;
}

ShellStatus FakeShell::set_clipboard_png(std::string_view label, std::vector<std::uint8_t> png) {
  // The bytes are moved only when apply runs, so a failed call leaves the earlier clipboard
  // content in place and still logs the size.
  return change("set_clipboard_png", label, fmt::format("{} bytes", png.size()),
                [&](FakeWindow&) { clipboard_png_ = std::move(png); });
}

std::optional<std::string> FakeShell::choose_folder(std::string_view label,
                                                    std::optional<std::string> current) {
  std::lock_guard lock(mutex_);
  calls_.push_back(fmt::format("choose_folder {}", label));
  // Kept even when the call then yields nothing, so a test can see which starting folder was
  // offered.
  folder_requests_.push_back(std::move(current));
  // The return type has no room for an error, so a planned failure or an unknown label gives the
  // same empty result as no choice, and the failure's text is dropped.
  if (failure("choose_folder", label) || !windows_.count(label)) return std::nullopt;
  return folder_choice_;
}

std::optional<std::vector<std::uint8_t>> FakeShell::clipboard_png() const {
  std::lock_guard lock(mutex_);
  return clipboard_png_;
}

void FakeShell::set_folder_choice(std::optional<std::string> folder) {
  std::lock_guard lock(mutex_);
  folder_choice_ = std::move(folder);
}

std::vector<std::optional<std::string>> FakeShell::folder_requests() const {
  std::lock_guard lock(mutex_);
  return folder_requests_;
}

}  // namespace korvane::testing
