#pragma once
// Inside the GTK shell: the toolkit objects behind each label. Main thread only, except where
// a member says otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/gtk_shell.h"
#include "webui/page_commands.h"

namespace korvane::desktop {

// Where the shell's log lines go.
inline constexpr std::string_view kShellLogTarget = "korvane_dps_meter::shell";

struct ShellWindow {
  GtkShell::Impl* impl = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool transparent = false;
  std::optional<shell::Rgba> background;
  // Mouse input: the shape pages asked for, and whether the window lets everything pass.
  std::optional<std::vector<shell::PhysicalRect>> input_shape;
  bool ignore_cursor = false;
  // show_no_activate maps the window without focus; the next map restores the default.
  bool restore_focus_on_map = false;
  // Until the window system has told the window's real geometry, the size the program asked
  // for stands in for it (a window just built reads as 1 x 1).
  bool configured = false;
  std::optional<shell::PhysicalSize> requested_size;
  // Where the frame stood when the program hid the window: GTK forgets the position of a
  // hidden window, and the window manager would place it anew when shown.
  std::optional<GdkPoint> hidden_at;
  // The last press of a mouse button in the page, for moves the page asks for later.
  struct Press {
    guint button = 0;
    guint32 time = 0;
    double x_root = 0;
    double y_root = 0;
    bool held = false;
  } press;
  // A running move or resize of the window by the window manager: the button it waits for.
  guint drag_watch = 0;
  guint drag_button = 0;
  // The other program's window this one is kept stacked above (WM_TRANSIENT_FOR).
  std::optional<std::uint64_t> stacked_above;
};

struct GtkShell::Impl {
  GtkShell* self = nullptr;
  GtkShellConfig config;
  std::thread::id main_thread;
  WebKitWebContext* web_context = nullptr;
  std::unique_ptr<webui::PageCommandRouter> router;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows;
  std::vector<std::string> order;
  int exit_code = 0;
  bool restart = false;
  bool loop_running = false;

  // The window kept above the program's other windows, and the pending look at the stacking.
  std::optional<std::string> kept_above;
  bool stacking_watched = false;
  guint restack_source = 0;

  // Any thread: post() checks and queues under this lock, so nothing is queued after the loop
  // has drained its last tasks.
  std::mutex post_mutex;
  bool stopped = false;
  // Tasks posted and not yet run or dropped.
  std::atomic<int> queued{0};

  ShellWindow* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  double scale(const ShellWindow& w) const {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
  }

  // gtk_pages.cpp
  void init_web_context();
  shell::ShellStatus build_window(const shell::WindowSpec& spec);
  void apply_input_shape(ShellWindow& w);
  void forget_window(ShellWindow* w);
  // gtk_drag_regions.cpp
  void add_drag_regions(ShellWindow& w);
  // gtk_resize_frame.cpp: the window's content inside its resize frame.
  GtkWidget* add_resize_frame(ShellWindow& w, GtkWidget* content);
  // gtk_window_moves.cpp
  void begin_move(ShellWindow& w);
  void begin_resize(ShellWindow& w, GdkWindowEdge edge, const GdkEventButton& press);
  // Cancels the window manager's move or resize once the button is up.
  void watch_window_manager_drag(ShellWindow& w, guint button);
  void show_without_focus(ShellWindow& w);
  void hide_keeping_place(ShellWindow& w);
  void restore_place(ShellWindow& w);
  // The stacking hint goes while the window is minimised: a window manager minimises the
  // window a transient belongs to with it (openbox does), which would minimise the game.
  void drop_stacking(ShellWindow& w);
  void restore_stacking(ShellWindow& w);
  // gtk_stacking.cpp: looks at the stacking order once the loop is idle, and raises the kept
  // window when another of the program's windows stands above it.
  void restack_soon();
  void watch_stacking();
  void unwatch_stacking();
  // gtk_shell.cpp
  void quit(int code, bool restart_after);
};

// Physical pixels <-> GTK's application pixels.
// Not-a-number gives 0 and values beyond int are clamped: a page's size may be anything.
inline int to_logical(double physical, double scale) {
  const double value = physical / (scale > 0 ? scale : 1.0) + (physical >= 0 ? 0.5 : -0.5);
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483647.0) return -2147483647;
  return static_cast<int>(value);
}
inline double to_physical(int logical, double scale) {
  return logical * scale;
}

// "korvane://localhost" exactly, followed by a path or nothing: the program's own pages
// (gtk_pages.cpp).
bool is_own_origin(std::string_view uri);

// A monitor as the shell reports it (gtk_monitors.cpp).
shell::Monitor describe_monitor(GdkMonitor* monitor);

}  // namespace korvane::desktop
