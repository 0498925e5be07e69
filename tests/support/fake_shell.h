#pragma once
// A window shell for tests: windows are records, monitors are scripted, and every change and
// event is written down in order. Any operation can be made to fail for a label.
//
// calls() holds one line per changing operation, e.g. "create_window details",
// "show main", "set_size main physical 800x600", "set_position main logical 10,20",
// "set_always_on_top settings true", "set_input_shape main 0,0 40x20", "emit settings
// settings-shown null", "emit_all dps-update {...}", "exit 0". Queries are not written down.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace korvane::testing {

struct FakeWindow {
  shell::WindowSpec spec;
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool always_on_top = false;
  bool ignore_cursor = false;
  std::optional<std::vector<shell::PhysicalRect>> input_shape;
  shell::PhysicalPosition position;  // outer and inner alike: the fake draws no frame
  shell::PhysicalSize size;
  double scale = 1.0;
  std::uint64_t native_id = 0;                 // 0: the window has no native window
  std::optional<std::uint64_t> stacked_above;  // another program's window it stays above
  bool above_own_windows = false;              // kept above the program's other windows
};

struct EmittedEvent {
  std::string label;  // "*" for an event to every window
  std::string event;
  std::string payload_json;
  bool operator==(const EmittedEvent&) const = default;
};

// What became of one command sent through invoke().
struct FakeReply {
  bool answered = false;
  bool ok = false;
  std::string text;
};

class FakeShell : public shell::Shell {
 public:
  FakeShell();

  // --- set-up ---
  // A window that exists from the start (not written down as a call).
  FakeWindow& add_window(const shell::WindowSpec& spec);
  FakeWindow& add_window(const std::string& label);
  // A copy of the window's state; none when it does not exist.
  std::optional<FakeWindow> window(const std::string& label) const;
  // Changes a window's state directly (the window must exist).
  template <typename F>
  void edit_window(const std::string& label, F&& edit) {
    std::lock_guard lock(mutex_);
    edit(windows_.at(label));
  }
  // The monitor list in enumeration order and which of them is primary.
  void set_monitors(std::vector<shell::Monitor> monitors, std::optional<std::size_t> primary);
  void set_cursor(shell::PhysicalPosition position);
  // What input_shape_supported() answers (default true).
  void set_input_shape_supported(bool supported);
  // Makes the operation (method name, e.g. "show", "is_visible", "monitors") fail with this
  // text; for an empty label on every window.
  void fail(const std::string& operation, const std::string& label, const std::string& error);
  void clear_failures();
  // post() runs the task at once (default) or, when queued, at run_posted().
  void set_queue_posts(bool queued);
  std::size_t run_posted();
  // What on_main_thread() answers (default true).
  void set_on_main_thread(bool on_main);

  // --- records ---
  std::vector<std::string> calls() const;
  std::vector<EmittedEvent> events() const;
  void clear_records();
  std::optional<int> exit_code() const;
  bool restarted() const;

  // --- pages ---
  // Sends a command as the page of `label` would. The reply record fills when the handler
  // answers, which may be later and from another thread.
  std::shared_ptr<FakeReply> invoke(const std::string& name, const std::string& args_json,
                                    const std::string& label);
  std::optional<FakeReply> reply_of(const std::shared_ptr<FakeReply>& reply) const;

  // --- Shell ---
  shell::ShellStatus create_window(const shell::WindowSpec& spec) override;
  bool exists(std::string_view label) override;
  std::vector<std::string> labels() override;
  shell::ShellStatus show(std::string_view label) override;
  shell::ShellStatus hide(std::string_view label) override;
  shell::ShellStatus focus(std::string_view label) override;
  shell::ShellStatus minimize(std::string_view label) override;
  shell::ShellStatus unminimize(std::string_view label) override;
  shell::ShellStatus maximize(std::string_view label) override;
  shell::ShellStatus unmaximize(std::string_view label) override;
  shell::ShellStatus show_no_activate(std::string_view label) override;
  shell::ShellStatus minimize_no_activate(std::string_view label) override;
  shell::ShellStatus close(std::string_view label) override;
  shell::ShellStatus center(std::string_view label) override;
  shell::ShellStatus start_drag(std::string_view label) override;
  shell::ShellResult<bool> is_visible(std::string_view label) override;
  shell::ShellResult<bool> is_minimized(std::string_view label) override;
  shell::ShellResult<bool> is_maximized(std::string_view label) override;
  shell::ShellResult<bool> is_focused(std::string_view label) override;
  shell::ShellResult<shell::PhysicalPosition> outer_position(std::string_view label) override;
  shell::ShellResult<shell::PhysicalPosition> inner_position(std::string_view label) override;
  shell::ShellResult<shell::PhysicalSize> outer_size(std::string_view label) override;
  shell::ShellResult<shell::PhysicalSize> inner_size(std::string_view label) override;
  shell::ShellResult<double> scale_factor(std::string_view label) override;
  shell::ShellStatus set_position(std::string_view label, shell::PhysicalPosition p) override;
  shell::ShellStatus set_position(std::string_view label, shell::LogicalPosition p) override;
  shell::ShellStatus set_size(std::string_view label, shell::PhysicalSize size) override;
  shell::ShellStatus set_size(std::string_view label, shell::LogicalSize size) override;
  shell::ShellStatus set_always_on_top(std::string_view label, bool on) override;
  shell::ShellStatus set_stacked_above(std::string_view label,
                                       std::optional<std::uint64_t> foreign_window) override;
  shell::ShellStatus keep_above_own_windows(std::string_view label) override;
  shell::ShellStatus set_ignore_cursor_events(std::string_view label, bool ignore) override;
  shell::ShellStatus set_input_shape(
      std::string_view label, std::optional<std::vector<shell::PhysicalRect>> rects) override;
  shell::ShellResult<std::optional<shell::Monitor>> current_monitor(
      std::string_view label) override;
  shell::ShellResult<std::vector<shell::Monitor>> monitors() override;
  shell::ShellResult<std::optional<shell::Monitor>> primary_monitor() override;
  shell::ShellResult<shell::PhysicalPosition> cursor_position() override;
  shell::ShellStatus emit(std::string_view label, std::string_view event,
                          std::string_view payload_json) override;
  shell::ShellStatus emit_all(std::string_view event, std::string_view payload_json) override;
  // A page asked for one more listener.
  void add_listen();
  std::uint64_t listens_answered() override;
  void set_command_handler(shell::CommandHandler handler) override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() const override;
  void exit(int code) override;
  void restart() override;
  bool input_shape_supported() override;

  // Screenshots: the native id is the window's native_id; the clipboard keeps the last PNG;
  // the folder chooser answers set_folder_choice and writes down each `current` it got.
  shell::ShellResult<std::uint64_t> native_window(std::string_view label) override;
  shell::ShellStatus set_clipboard_png(std::string_view label,
                                       std::vector<std::uint8_t> png) override;
  std::optional<std::string> choose_folder(std::string_view label,
                                           std::optional<std::string> current) override;
  std::optional<std::vector<std::uint8_t>> clipboard_png() const;
  void set_folder_choice(std::optional<std::string> folder);
  std::vector<std::optional<std::string>> folder_requests() const;

 private:
  std::optional<std::string> failure(const std::string& operation, std::string_view label) const;
  // Records the call, then applies `change` to the window unless the operation fails.
  template <typename F>
  shell::ShellStatus change(const std::string& operation, std::string_view label,
                            const std::string& detail, F&& change);
  template <typename T, typename F>
  shell::ShellResult<T> query(const std::string& operation, std::string_view label, F&& read);

  mutable std::mutex mutex_;
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::vector<std::string> order_;
  std::vector<shell::Monitor> monitors_;
  std::optional<std::size_t> primary_;
  shell::PhysicalPosition cursor_;
  std::map<std::pair<std::string, std::string>, std::string> failures_;
  std::vector<std::string> calls_;
  std::vector<EmittedEvent> events_;
  std::uint64_t listens_ = 0;
  shell::CommandHandler handler_;
  bool queue_posts_ = false;
  bool on_main_ = true;
  std::vector<std::function<void()>> posted_;
  std::optional<int> exit_code_;
  bool restarted_ = false;
  bool input_shape_supported_ = true;
  std::optional<std::vector<std::uint8_t>> clipboard_png_;
  std::optional<std::string> folder_choice_;
  std::vector<std::optional<std::string>> folder_requests_;
};

}  // namespace korvane::testing
