#pragma once
// The window shell on GTK 3 and WebKitGTK: one GTK window with one web view per label, pages
// served from the compiled-in bundle at the program's own origin, commands from pages through
// a reply-capable script message handler, events into pages by script. No toolkit type shows
// here; the toolkit lives in the .cpp files beside this header.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "webui/app_context.h"

namespace korvane::desktop {

struct GtkShellConfig {
  webui::AppContext context;
  // The opener: opens an address with the system's handler (see platform/url_launcher.h).
  std::function<bool(std::string_view)> opener;
  // Runs once on the main thread when the event loop has started and the configured windows
  // exist. What happens inside is its own business.
  std::function<void(shell::Shell&)> setup;
  // The program's commands (every name that is not one of the shell's own "plugin:" ones).
  shell::CommandHandler handler;
  // Page storage and caches; empty: "<XDG data>/<identifier>/webview" and
  // "<XDG cache>/<identifier>/webview".
  std::string data_dir;
  std::string cache_dir;
  // Page console messages to standard output (for diagnosis).
  bool console_to_stdout = false;
};

class GtkShell final : public shell::Shell {
 public:
  // Opens the display and makes the calling thread the main thread. None, with the reason in
  // *error, when there is no display to open.
  static std::unique_ptr<GtkShell> create(GtkShellConfig config, std::string* error);
  ~GtkShell() override;

  // Builds the configured windows, runs the set-up hook and then the event loop until exit(),
  // restart() or the last window closes. Returns the exit code.
  int run();
  bool restart_requested() const;

  // The program's own origin, "korvane://localhost".
  static std::string_view origin();

  // Runs `body` as the body of an async function in the window's page and hands its result as
  // JSON text (for diagnosis and the shell's tests); `done` runs on the main thread.
  void evaluate(std::string_view label, std::string body,
                std::function<void(shell::ShellResult<std::string>)> done);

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
  shell::ShellStatus set_position(std::string_view label,
                                  shell::PhysicalPosition position) override;
  shell::ShellStatus set_position(std::string_view label, shell::LogicalPosition position) override;
  shell::ShellStatus set_size(std::string_view label, shell::PhysicalSize size) override;
  shell::ShellStatus set_size(std::string_view label, shell::LogicalSize size) override;
  shell::ShellStatus set_always_on_top(std::string_view label, bool on) override;
  shell::ShellStatus set_ignore_cursor_events(std::string_view label, bool ignore) override;
  shell::ShellStatus set_input_shape(
      std::string_view label, std::optional<std::vector<shell::PhysicalRect>> rects) override;
  shell::ShellStatus set_stacked_above(std::string_view label,
                                       std::optional<std::uint64_t> foreign_window) override;
  shell::ShellStatus keep_above_own_windows(std::string_view label) override;
  shell::ShellResult<std::optional<shell::Monitor>> current_monitor(
      std::string_view label) override;
  shell::ShellResult<std::vector<shell::Monitor>> monitors() override;
  shell::ShellResult<std::optional<shell::Monitor>> primary_monitor() override;
  shell::ShellResult<shell::PhysicalPosition> cursor_position() override;
  shell::ShellStatus emit(std::string_view label, std::string_view event,
                          std::string_view payload_json) override;
  shell::ShellStatus emit_all(std::string_view event, std::string_view payload_json) override;
  std::uint64_t listens_answered() override;
  void set_command_handler(shell::CommandHandler handler) override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() const override;
  void exit(int code) override;
  void restart() override;
  bool input_shape_supported() override;

  shell::ShellResult<std::uint64_t> native_window(std::string_view label) override;
  shell::ShellStatus set_clipboard_png(std::string_view label,
                                       std::vector<std::uint8_t> png) override;
  std::optional<std::string> choose_folder(std::string_view label,
                                           std::optional<std::string> current) override;

  struct Impl;

 private:
  explicit GtkShell(GtkShellConfig config);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::desktop
