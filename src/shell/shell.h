#pragma once
// What the application asks of the window shell: windows by label, monitors, events to pages,
// commands from pages, and the main thread. Plain C++: the toolkit stays behind it, and tests
// use tests/support/fake_shell.h instead.
//
// Every operation may be called from any thread; the implementation carries it out on the
// main thread and waits for it, without deadlock when the caller is the main thread itself.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shell/command_reply.h"
#include "shell/geometry.h"
#include "shell/shell_result.h"
#include "shell/window_spec.h"

namespace korvane::shell {

// The command hook: true when it takes the call (and then answers it through call.reply, at once
// or later); false when it knows no such command, and the shell rejects the call with
// "Command {} not found".
using CommandHandler = std::function<bool(CommandCall& call)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // --- windows by label ---
  // Fails when the label is in use or the window cannot be built.
  virtual ShellStatus create_window(const WindowSpec& spec) = 0;
  virtual bool exists(std::string_view label) = 0;
  // Labels of every open window, in creation order.
  virtual std::vector<std::string> labels() = 0;

  virtual ShellStatus show(std::string_view label) = 0;
  virtual ShellStatus hide(std::string_view label) = 0;
  virtual ShellStatus focus(std::string_view label) = 0;
  virtual ShellStatus minimize(std::string_view label) = 0;
  virtual ShellStatus unminimize(std::string_view label) = 0;
  virtual ShellStatus maximize(std::string_view label) = 0;
  virtual ShellStatus unmaximize(std::string_view label) = 0;
  // Shows the window without taking the keyboard focus and keeps it above.
  virtual ShellStatus show_no_activate(std::string_view label) = 0;
  // Drops keep-above and minimises, without taking the focus.
  virtual ShellStatus minimize_no_activate(std::string_view label) = 0;
  // The same request as the window's own close button; carried out by the event loop later.
  virtual ShellStatus close(std::string_view label) = 0;
  // Centres the window on its monitor; one larger than the monitor goes to its top-left corner.
  virtual ShellStatus center(std::string_view label) = 0;
  // Starts a move of the window by the window manager, as a press on a title bar would.
  virtual ShellStatus start_drag(std::string_view label) = 0;

  virtual ShellResult<bool> is_visible(std::string_view label) = 0;
  virtual ShellResult<bool> is_minimized(std::string_view label) = 0;
  virtual ShellResult<bool> is_maximized(std::string_view label) = 0;
  virtual ShellResult<bool> is_focused(std::string_view label) = 0;

  // Physical pixels; outer includes the frame, inner is the client area.
  virtual ShellResult<PhysicalPosition> outer_position(std::string_view label) = 0;
  virtual ShellResult<PhysicalPosition> inner_position(std::string_view label) = 0;
  virtual ShellResult<PhysicalSize> outer_size(std::string_view label) = 0;
  virtual ShellResult<PhysicalSize> inner_size(std::string_view label) = 0;
  virtual ShellResult<double> scale_factor(std::string_view label) = 0;

  // Moves the window's outer top-left corner.
  virtual ShellStatus set_position(std::string_view label, PhysicalPosition position) = 0;
  virtual ShellStatus set_position(std::string_view label, LogicalPosition position) = 0;
  // Sets the inner (client) size.
  virtual ShellStatus set_size(std::string_view label, PhysicalSize size) = 0;
  virtual ShellStatus set_size(std::string_view label, LogicalSize size) = 0;

  virtual ShellStatus set_always_on_top(std::string_view label, bool on) = 0;
  // true: the window lets every mouse event pass to what lies below; false: it takes them again.
  virtual ShellStatus set_ignore_cursor_events(std::string_view label, bool ignore) = 0;
  // The window takes mouse input only inside these rectangles (an empty list: nowhere);
  // none: everywhere again.
  virtual ShellStatus set_input_shape(std::string_view label,
                                      std::optional<std::vector<PhysicalRect>> rects) = 0;

  // Keeps the window stacked above another program's window (its window-system id), also
  // when that one is fullscreen and focused: the window manager stacks the window with it, as
  // a window belonging to it. None: the window stands on its own again.
  virtual ShellStatus set_stacked_above(std::string_view label,
                                        std::optional<std::uint64_t> foreign_window) {
    (void)label;
    (void)foreign_window;
    return shell_error("no stacking over other programs' windows");
  }

  // Keeps the window stacked above every other window of this program, also when one of them
  // is raised or focused later.
  virtual ShellStatus keep_above_own_windows(std::string_view label) {
    (void)label;
    return shell_error("no stacking among the program's windows");
  }

  // The monitor that holds most of the window; none when it is on none.
  virtual ShellResult<std::optional<Monitor>> current_monitor(std::string_view label) = 0;

  // --- monitors and pointer ---
  // In the shell's enumeration order.
  virtual ShellResult<std::vector<Monitor>> monitors() = 0;
  virtual ShellResult<std::optional<Monitor>> primary_monitor() = 0;
  // The pointer on the virtual desktop, physical pixels.
  virtual ShellResult<PhysicalPosition> cursor_position() = 0;

  // --- events to pages ---
  // payload_json is the event's payload as JSON text ("null" for none).
  virtual ShellStatus emit(std::string_view label, std::string_view event,
                           std::string_view payload_json) = 0;
  virtual ShellStatus emit_all(std::string_view event, std::string_view payload_json) = 0;
  // How many listeners the pages have asked for so far. A page that loads listens afresh, and
  // what was sent before its listeners stood never reached it.
  virtual std::uint64_t listens_answered() { return 0; }

  // --- commands from pages ---
  // Replaces the hook; with none set every command is rejected as unknown.
  virtual void set_command_handler(CommandHandler handler) = 0;

  // --- main thread ---
  // Queues the closure to run on the main thread; false when the loop has stopped.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // --- process ---
  // Ends the event loop; the process then exits with this code.
  virtual void exit(int code) = 0;
  // Ends the event loop and starts the program again.
  virtual void restart() = 0;

  // --- input shapes ---
  // Whether windows can take mouse input in part of their area only (and none at all).
  virtual bool input_shape_supported() = 0;

  // --- screenshots: native window, clipboard, folder chooser ---
  // The window system's id of the window's client area (an X11 window id).
  virtual ShellResult<std::uint64_t> native_window(std::string_view label) {
    return shell_error("no native window for " + std::string(label));
  }
  // Puts the PNG image on the clipboard as "image/png", offered until another owner takes it.
  virtual ShellStatus set_clipboard_png(std::string_view label, std::vector<std::uint8_t> png) {
    (void)label;
    (void)png;
    return shell_error("no clipboard");
  }
  // The toolkit's folder chooser, modal to the window and opened in `current` when that is
  // given and exists; waits until it closes. None when cancelled or when it fails.
  virtual std::optional<std::string> choose_folder(std::string_view label,
                                                   std::optional<std::string> current) {
    (void)label;
    (void)current;
    return std::nullopt;
  }

  // Runs f on the main thread and returns its value: at once when already there, otherwise
  // posted and awaited. None when the loop has stopped and f could not run.
  template <typename F>
  auto call_on_main(F f) -> std::optional<
      std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, bool, std::invoke_result_t<F&>>>;
};

template <typename F>
auto Shell::call_on_main(F f) -> std::optional<
    std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, bool, std::invoke_result_t<F&>>> {
  using R = std::invoke_result_t<F&>;
  using Value = std::conditional_t<std::is_void_v<R>, bool, R>;
  auto run = [&f]() -> Value {
    if constexpr (std::is_void_v<R>) {
      f();
      return true;
    } else {
      return f();
    }
  };
  if (on_main_thread()) return run();
  auto promise = std::make_shared<std::promise<Value>>();
  auto future = promise->get_future();
  // The closure owns only the promise; f and its captures outlive the wait below.
  if (!post([promise, &run]() { promise->set_value(run()); })) return std::nullopt;
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop stopped and dropped the task unrun.
    return std::nullopt;
  }
}

}  // namespace korvane::shell
