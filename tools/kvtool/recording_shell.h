/*
 * Declares a shell that keeps a small state record for each window label and hands outgoing events
 * to a callback. Window calls read or change these records, so a setter's effect can be seen
 * through the matching getter where the record has a field for it. One mutex guards the records
 * and their order, while the sink and the monitor are fixed once construction is done and are read
 * without it.
 */
#pragma once
// The window shell of `kvtool invoke`: no real windows, only records of them. "main" exists
// from the start on one 1920 x 1080 primary monitor at 0,0 with scale 1; every event sent to
// a page goes to the session's sink as it is sent, from whichever thread sends it.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace korvane::kvtool {

// Owns copies of its strings, so a sink may keep a copy of the event after the views passed to
// emit are gone.
struct RecordedEvent {
  std::string to;  // the window's label, "*" for every window
  std::string event;
  // The text as the sender passed it; it is not parsed or checked on the way.
  std::string payload_json;
};

class RecordingShell : public shell::Shell {
 public:
  using EventSink = std::function<void(const RecordedEvent&)>;
  // The sink has to be callable, since an empty std::function throws when the first event is sent.
  // It is called without the shell's mutex, so threads that send at the same time can be inside it
  // together, and a sink with state of its own needs its own lock.
  explicit RecordingShell(EventSink sink);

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
  void set_command_handler(shell::CommandHandler handler) override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() const override;
  void exit(int code) override;
  void restart() override;
  bool input_shape_supported() override;

 private:
  // The constructor fills this by position, so a field added or moved here has to be matched
  // there. The four flags are independent: minimizing, for instance, leaves visible and focused as
  // they were.
  struct Window {
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    shell::PhysicalPosition position;
    shell::PhysicalSize size;
  };

  // Runs change on the window under the lock; the shell's error when there is none.
  template <typename F>
  shell::ShellStatus change(std::string_view label, F&& change);
  // The reading counterpart of change, with the same lookup and the same error. T is named by the
  // caller because it cannot be deduced from the arguments.
  template <typename T, typename F>
  shell::ShellResult<T> query(std::string_view label, F&& read);

  // Guards windows_ and order_, which must change together under one hold of it.
  mutable std::mutex mutex_;
  // std::less<> lets find and contains take a string_view without building a string.
  std::map<std::string, Window, std::less<>> windows_;
  // The labels in order of creation, which the map, sorted by label, cannot give.
  std::vector<std::string> order_;
  const EventSink sink_;
  // Written only in the constructor, which is why monitors() and primary_monitor() read it without
  // locking. Code that changes it later would need the mutex in both.
  shell::Monitor monitor_;
};

}  // namespace korvane::kvtool
