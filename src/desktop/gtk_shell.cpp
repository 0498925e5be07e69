/*
 * Creates the GTK shell, runs its event loop and carries out window commands by label. Callers
 * name a window; with_window and change_window move the work to the main thread through
 * call_on_main, look the label up in Impl and report an unknown label or a stopped loop as an
 * error. create() must come first, since it fixes the display backend before GTK starts; run()
 * then builds the configured windows, enters gtk_main and drains the tasks still queued. post()
 * and run() share post_mutex, stopped and queued to agree on which tasks still run. Sizes and
 * positions are converted between physical pixels and GTK's application pixels on the way in and
 * out.
 */
#include "desktop/gtk_shell.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "desktop/gtk_shell_impl.h"
#include "logging/logger.h"
#include "shell/shell_errors.h"
#include "webui/page_scripts.h"

namespace korvane::desktop {
namespace {

// A null and an empty DISPLAY both count as unset, and only then is the Wayland hint added. A set
// but unusable value is quoted back: ":5" gives "cannot open the X display :5".
std::string no_x_display_text(const char* display, const char* wayland) {
  const std::string display_name = display ? display : "";
  if (display_name.empty()) {
    std::string text = "no X display (DISPLAY is not set): the meter runs on X11";
    if (wayland && *wayland) text += "; on this Wayland session it needs Xwayland";
    return text;
  }
  return "cannot open the X display " + display_name;
}

// Without a GPU render node the only GL is Mesa's software rasteriser: WebKit's GPU painting
// then rasterises through it, which takes more processor time than its CPU painting for the
// same pictures, and about 90 MiB more memory. The web processes, started later, read the
// variable; a value the user set stands.
void paint_with_cpu_without_gpu() {
  constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  // Tests for presence, not content, so a variable set to "0" or to nothing also keeps this
  // function from choosing.
  if (g_getenv(kCpuPainting) != nullptr) return;
  // With an error code the iterator does not throw. If /dev/dri is missing or unreadable the loop
  // ends at once, which counts as having no render node, and CPU painting is chosen.
  std::error_code error;
  for (std::filesystem::directory_iterator at("/dev/dri", error), end; !error && at != end;
       at.increment(error)) {
    // Only render nodes such as renderD128 count; a card0 entry alone does not stop the switch to
    // CPU painting.
    if (at->path().filename().string().starts_with("renderD")) return;
  }
  g_setenv(kCpuPainting, "1", FALSE);
}

shell::ShellError stopped_error() {
  return shell::ShellError{"the window event loop has stopped"};
}

// Rounds to the nearest pixel and keeps the result within 32 bits: 300.5 gives 301, -4 gives 0.
std::uint32_t clamp_size(double value) {
  // Written as a negated comparison so that not-a-number also ends here; value <= 0 would let it
  // through to the cast.
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(std::lround(value));
}

// Halves round away from zero, so -10.5 gives -11. The range is symmetric, from -2147483647 to
// 2147483647, the same limits to_logical uses.
std::int32_t clamp_coordinate(double value) {
  const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  if (value >= limit) return std::numeric_limits<std::int32_t>::max();
  if (value <= -limit) return -std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::lround(value));
}

// A window without a GDK window, which is the case before it is realized, reads as not minimised.
bool iconified(const ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

// What the program asked for, while the window system has not placed the window yet.
GdkRectangle requested_rect(const ShellWindow& w, double scale) {
  GdkRectangle rect{};
  gtk_window_get_position(w.window, &rect.x, &rect.y);
  gtk_window_get_size(w.window, &rect.width, &rect.height);
  // A stored physical size wins over GTK's own answer. At scale 2 a width of 801 becomes 801 / 2 +
  // 0.5 = 401, and a width of 0 is raised to 1, the smallest size a window can have.
  if (w.requested_size) {
    rect.width = std::max(1, to_logical(w.requested_size->width, scale));
    rect.height = std::max(1, to_logical(w.requested_size->height, scale));
  }
  return rect;
}

// Realizing alone is not enough: configured must be set too, because until then GDK's geometry is
// not yet the real one. frame_rect and client_rect both turn to requested_rect while this is
// false.
bool placed(const ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk && gtk_widget_get_realized(GTK_WIDGET(w.window)) && w.configured;
}

// The frame's rectangle in application pixels.
GdkRectangle frame_rect(const ShellWindow& w, double scale) {
  if (!placed(w)) return requested_rect(w, scale);
  GdkRectangle rect{};
  // Frame extents are in root coordinates and include the window manager's title bar and borders,
  // unlike the rectangle client_rect gives.
  gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(w.window)), &rect);
  return rect;
}

// The content area without the window manager's decorations, in application pixels and root
// coordinates. Before the window is placed it equals frame_rect, so inner and outer values then
// agree.
GdkRectangle client_rect(const ShellWindow& w, double scale) {
  if (!placed(w)) return requested_rect(w, scale);
  GdkRectangle rect{};
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  gdk_window_get_origin(gdk, &rect.x, &rect.y);
  rect.width = gdk_window_get_width(gdk);
  rect.height = gdk_window_get_height(gdk);
  return rect;
}

}  // namespace

GtkShell::GtkShell(GtkShellConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->config = std::move(config);
  // The thread that constructs the shell becomes the main thread, and on_main_thread() compares
  // against this id from then on.
  impl_->main_thread = std::this_thread::get_id();
}

GtkShell::~GtkShell() {
  impl_->unwatch_stacking();
  // Walks a copy of the labels and looks each one up again, so the loop stays valid even if
  // destroying a window changes order or windows.
  for (const std::string& label : std::vector<std::string>(impl_->order)) {
    if (ShellWindow* w = impl_->find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
  }
  // Released after the windows, whose web views were made to work with it.
  if (impl_->web_context) g_object_unref(impl_->web_context);
}

std::unique_ptr<GtkShell> GtkShell::create(GtkShellConfig config, std::string* error) {
  g_set_prgname("korvane-dps-meter");
  g_set_application_name(config.context.product.name.c_str());
  // The platform layer (game window, key grabs, input shapes, keep-above) speaks X11: on a
  // Wayland session the windows go through Xwayland, whatever GDK_BACKEND says. The variable
  // stays set: WebKit's web processes, started later, must take the same backend (on the
  // session's own they find no seat).
  gdk_set_allowed_backends("x11");
  g_setenv("GDK_BACKEND", "x11", TRUE);
  paint_with_cpu_without_gpu();
  // Must follow the backend choice, which GDK consults when it opens the display. The check
  // variant returns FALSE without a display, where gtk_init would end the process and leave no
  // chance to fill *error.
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error) *error = no_x_display_text(g_getenv("DISPLAY"), g_getenv("WAYLAND_DISPLAY"));
    return nullptr;
  }
  // The configuration is moved here, so later steps read impl.config and no longer the parameter.
  std::unique_ptr<GtkShell> shell(new GtkShell(std::move(config)));
  Impl& impl = *shell->impl_;
  impl.router = std::make_unique<webui::PageCommandRouter>(*shell, impl.config.opener);
  impl.router->set_handler(impl.config.handler);
  impl.init_web_context();

  const webui::WindowIcon& icon = impl.config.context.default_icon;
  // The pixels must be exactly four bytes each with no row padding: a 32 x 32 icon needs 4096
  // bytes. Any other length leaves the default icon unset. The width is widened first so that the
  // product is computed in size_t.
  if (icon.width > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    // g_bytes_new copies the pixels and the pixbuf holds its own reference to that copy, so both
    // local references can be dropped below.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  return shell;
}

std::string_view GtkShell::origin() {
  return "korvane://localhost";
}

int GtkShell::run() {
  Impl& impl = *impl_;
  // Windows are built before the loop starts. The first failure ends the run with code 101, and
  // windows already built are left to the destructor.
  for (const shell::WindowSpec& spec : impl.config.context.windows) {
    shell::ShellStatus built = impl.build_window(spec);
    if (!built) {
      logging::logger_for(kShellLogTarget)
          .error("window {} could not be built: {}", spec.label, built.error());
      return 101;
    }
  }
  if (impl.config.setup) {
    // Posted, not called, so the hook runs inside gtk_main, where it may itself ask the loop to
    // end.
    post([this] { impl_->config.setup(*this); });
  }
  // Set before gtk_main because quit() calls gtk_main_quit only while this is true.
  impl.loop_running = true;
  gtk_main();
  impl.loop_running = false;

  // Tasks queued before the stop still run, so no caller waits for ever; later ones are refused.
  {
    // Taking the lock waits for a post() in progress to finish attaching its source. After this
    // block every counted task is already in the main context, so the drain below cannot wait for
    // one that never arrives.
    std::lock_guard lock(impl.post_mutex);
    impl.stopped = true;
  }
  while (impl.queued.load() > 0) g_main_context_iteration(nullptr, TRUE);
  // Read after the drain: a task run there may still call quit(), which by then changes only the
  // exit code and the restart flag.
  return impl.exit_code;
}

bool GtkShell::restart_requested() const {
  return impl_->restart;
}

// Several requests may be queued together. The last exit code wins, but a restart once asked for
// stays: restart() followed by exit(3) ends with code 3 and restart_requested() true.
void GtkShell::Impl::quit(int code, bool restart_after) {
  exit_code = code;
  restart = restart || restart_after;
  if (loop_running) {
    // Cleared at once, so a second quit() before gtk_main returns does not call gtk_main_quit
    // again.
    loop_running = false;
    gtk_main_quit();
  }
}

// Callable from any thread. False means the loop has stopped and the task was dropped without
// running; true means it will run on the main thread, during the final drain at the latest.
bool GtkShell::post(std::function<void()> task) {
  struct Task {
    std::function<void()> run;
    std::atomic<int>* queued;
  };
  std::lock_guard lock(impl_->post_mutex);
  if (impl_->stopped) return false;
  // Counted before the source is attached, since the main thread could otherwise run the task and
  // count it down first. The default priority places tasks level with ordinary events instead of
  // behind redrawing, as idle sources usually are.
  impl_->queued.fetch_add(1);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Task*>(data)->run();
        return G_SOURCE_REMOVE;
      },
      new Task{std::move(task), &impl_->queued},
      [](gpointer data) {
        // GLib calls this when the source is removed, after the task has run or if it is discarded
        // unrun, so the count falls exactly once either way.
        auto* done = static_cast<Task*>(data);
        done->queued->fetch_sub(1);
        delete done;
      });
  return true;
}

bool GtkShell::on_main_thread() const {
  return std::this_thread::get_id() == impl_->main_thread;
}

// Normally only queues the request and returns; the process goes on until run() has drained its
// tasks and returned the code.
void GtkShell::exit(int code) {
  if (!post([this, code] { impl_->quit(code, false); })) {
    logging::logger_for(kShellLogTarget).error("the event loop could not be asked to end");
    // Other threads may still run: end at once, without running exit handlers under them.
    std::fflush(nullptr);
    // Skips atexit handlers and static destructors, which is why the standard streams are flushed
    // by hand first.
    std::_Exit(code);
  }
}

void GtkShell::restart() {
  if (!post([this] { impl_->quit(0, true); })) {
    logging::logger_for(kShellLogTarget).error("the event loop could not be asked to restart");
  }
}

void GtkShell::set_command_handler(shell::CommandHandler handler) {
  impl_->router->set_handler(std::move(handler));
}

// --- windows ---

namespace {

// Answers a question about one window. Two results are nested: the outer one is empty when the
// loop has stopped, the inner one carries the value or the unknown-label error. Capturing by
// reference works because call_on_main hands the result back before this function returns.
template <typename T, typename F>
shell::ShellResult<T> with_window(GtkShell& shell, GtkShell::Impl& impl, std::string_view label,
                                  F&& f) {
  auto result = shell.call_on_main([&]() -> shell::ShellResult<T> {
    ShellWindow* w = impl.find(label);
    if (!w) return shell::no_such_window(label);
    return f(*w);
  });
  if (!result) return stopped_error();
  return std::move(*result);
}

// The counterpart of with_window for changes that yield no value. Success says the label existed
// and the request was made; the window manager may carry it out later, so a query right after can
// still give the old state.
template <typename F>
shell::ShellStatus change_window(GtkShell& shell, GtkShell::Impl& impl, std::string_view label,
                                 F&& f) {
  auto result = shell.call_on_main([&]() -> shell::ShellStatus {
    ShellWindow* w = impl.find(label);
    if (!w) return shell::no_such_window(label);
    f(*w);
    return {};
  });
  if (!result) return stopped_error();
  return std::move(*result);
}

}  // namespace

shell::ShellStatus GtkShell::create_window(const shell::WindowSpec& spec) {
  auto result = call_on_main([&] { return impl_->build_window(spec); });
  if (!result) return stopped_error();
  return std::move(*result);
}

bool GtkShell::exists(std::string_view label) {
  // A stopped loop reads as "no such window" here, since a plain bool has no room for the error.
  return call_on_main([&] { return impl_->find(label) != nullptr; }).value_or(false);
}

std::vector<std::string> GtkShell::labels() {
  return call_on_main([&] { return impl_->order; }).value_or(std::vector<std::string>{});
}

shell::ShellStatus GtkShell::show(std::string_view label) {
  return change_window(*this, *impl_, label, [this](ShellWindow& w) {
    // Position and stacking are put back before the window is mapped, so the window manager sees
    // them when it shows it.
    impl_->restore_place(w);
    impl_->restore_stacking(w);
    gtk_widget_show(GTK_WIDGET(w.window));
  });
}

shell::ShellStatus GtkShell::hide(std::string_view label) {
  return change_window(*this, *impl_, label,
                       [this](ShellWindow& w) { impl_->hide_keeping_place(w); });
}

shell::ShellStatus GtkShell::focus(std::string_view label) {
  return change_window(*this, *impl_, label, [this](ShellWindow& w) {
    impl_->restore_place(w);
    gtk_window_present_with_time(w.window, GDK_CURRENT_TIME);
    // Presenting raises and activates the window; this then directs the keyboard to the page
    // inside it.
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
  });
}

shell::ShellStatus GtkShell::minimize(std::string_view label) {
  return change_window(*this, *impl_, label, [](ShellWindow& w) { gtk_window_iconify(w.window); });
}

shell::ShellStatus GtkShell::unminimize(std::string_view label) {
  return change_window(*this, *impl_, label, [this](ShellWindow& w) {
    impl_->restore_stacking(w);
    gtk_window_deiconify(w.window);
  });
}

shell::ShellStatus GtkShell::maximize(std::string_view label) {
  return change_window(*this, *impl_, label, [](ShellWindow& w) { gtk_window_maximize(w.window); });
}

shell::ShellStatus GtkShell::unmaximize(std::string_view label) {
  return change_window(*this, *impl_, label,
                       [](ShellWindow& w) { gtk_window_unmaximize(w.window); });
}

shell::ShellStatus GtkShell::show_no_activate(std::string_view label) {
  return change_window(*this, *impl_, label,
                       [this](ShellWindow& w) { impl_->show_without_focus(w); });
}

shell::ShellStatus GtkShell::minimize_no_activate(std::string_view label) {
  return change_window(*this, *impl_, label, [this](ShellWindow& w) {
    gtk_window_set_keep_above(w.window, FALSE);
    // Must come before iconifying: while the stacking hint is in place, some window managers
    // minimise the other program's window along with this one. unminimize() and show() put the
    // hint back.
    impl_->drop_stacking(w);
    gtk_window_iconify(w.window);
  });
}

shell::ShellStatus GtkShell::close(std::string_view label) {
  return change_window(*this, *impl_, label, [this](ShellWindow& w) {
    // Queued like the close button's request: the window's own close handling follows.
    std::string name = w.label;
    // Captures the label and not the window, which may be destroyed before the task runs; find()
    // then gives null and nothing happens.
    post([this, name] {
      if (ShellWindow* target = impl_->find(name)) gtk_window_close(target->window);
    });
  });
}

shell::ShellStatus GtkShell::center(std::string_view label) {
  return change_window(*this, *impl_, label, [this](ShellWindow& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    // A window not yet realized is on no monitor, so the primary one is used, then the first. With
    // no monitor at all the window stays where it is and the call still succeeds.
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk)
                              : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    // Centres the whole frame. On a 1920 wide monitor starting at x 1920, a frame 400 wide goes to
    // 1920 + 760 = 2680; one 2200 wide goes to 1920.
    const GdkRectangle frame = frame_rect(w, impl_->scale(w));
    // A window larger than the monitor goes to its top-left corner, its header on the screen.
    gtk_window_move(w.window, area.x + std::max(0, (area.width - frame.width) / 2),
                    area.y + std::max(0, (area.height - frame.height) / 2));
  });
}

shell::ShellStatus GtkShell::start_drag(std::string_view label) {
  return change_window(*this, *impl_, label, [this](ShellWindow& w) {
    std::string name = w.label;
    // Takes effect when the loop next runs, as a press on a title bar would.
    post([this, name] {
      if (ShellWindow* target = impl_->find(name)) impl_->begin_move(*target);
    });
  });
}

shell::ShellResult<bool> GtkShell::is_visible(std::string_view label) {
  return with_window<bool>(*this, *impl_, label, [](ShellWindow& w) -> shell::ShellResult<bool> {
    // GTK's own visible flag, which stays set while a window is minimised or covered;
    // is_minimized() tells those apart from the shown state.
    return gtk_widget_get_visible(GTK_WIDGET(w.window)) != FALSE;
  });
}

shell::ShellResult<std::uint64_t> GtkShell::pictures_drawn(std::string_view label) {
  return with_window<std::uint64_t>(
      *this, *impl_, label,
      [](ShellWindow& w) -> shell::ShellResult<std::uint64_t> { return w.pictures; });
}

shell::ShellResult<bool> GtkShell::is_minimized(std::string_view label) {
  return with_window<bool>(*this, *impl_, label,
                           [](ShellWindow& w) -> shell::ShellResult<bool> { return iconified(w); });
}

shell::ShellResult<bool> GtkShell::is_maximized(std::string_view label) {
  return with_window<bool>(*this, *impl_, label, [](ShellWindow& w) -> shell::ShellResult<bool> {
    return gtk_window_is_maximized(w.window) != FALSE;
  });
}

shell::ShellResult<bool> GtkShell::is_focused(std::string_view label) {
  return with_window<bool>(*this, *impl_, label, [](ShellWindow& w) -> shell::ShellResult<bool> {
    return gtk_window_has_toplevel_focus(w.window) != FALSE;
  });
}

shell::ShellResult<shell::PhysicalPosition> GtkShell::outer_position(std::string_view label) {
  return with_window<shell::PhysicalPosition>(
      *this, *impl_, label, [this](ShellWindow& w) -> shell::ShellResult<shell::PhysicalPosition> {
        const double s = impl_->scale(w);
        const GdkRectangle r = frame_rect(w, s);
        // GTK's coordinates are multiplied by the window's scale to give physical pixels: x 150 at
        // scale 2 is reported as 300.
        return shell::PhysicalPosition{clamp_coordinate(r.x * s), clamp_coordinate(r.y * s)};
      });
}

shell::ShellResult<shell::PhysicalPosition> GtkShell::inner_position(std::string_view label) {
  return with_window<shell::PhysicalPosition>(
      *this, *impl_, label, [this](ShellWindow& w) -> shell::ShellResult<shell::PhysicalPosition> {
        const double s = impl_->scale(w);
        const GdkRectangle r = client_rect(w, s);
        return shell::PhysicalPosition{clamp_coordinate(r.x * s), clamp_coordinate(r.y * s)};
      });
}

shell::ShellResult<shell::PhysicalSize> GtkShell::outer_size(std::string_view label) {
  return with_window<shell::PhysicalSize>(
      *this, *impl_, label, [this](ShellWindow& w) -> shell::ShellResult<shell::PhysicalSize> {
        const double s = impl_->scale(w);
        const GdkRectangle r = frame_rect(w, s);
        return shell::PhysicalSize{clamp_size(r.width * s), clamp_size(r.height * s)};
      });
}

shell::ShellResult<shell::PhysicalSize> GtkShell::inner_size(std::string_view label) {
  return with_window<shell::PhysicalSize>(
      *this, *impl_, label, [this](ShellWindow& w) -> shell::ShellResult<shell::PhysicalSize> {
        const double s = impl_->scale(w);
        const GdkRectangle r = client_rect(w, s);
        return shell::PhysicalSize{clamp_size(r.width * s), clamp_size(r.height * s)};
      });
}

shell::ShellResult<double> GtkShell::scale_factor(std::string_view label) {
  return with_window<double>(
      *this, *impl_, label,
      [this](ShellWindow& w) -> shell::ShellResult<double> { return impl_->scale(w); });
}

shell::ShellStatus GtkShell::set_position(std::string_view label,
                                          shell::PhysicalPosition position) {
  return change_window(*this, *impl_, label, [this, position](ShellWindow& w) {
    const double s = impl_->scale(w);
    // Forgets the place saved on hiding; otherwise the next show() or focus() would move the
    // window back there.
    w.hidden_at.reset();
    gtk_window_move(w.window, to_logical(position.x, s), to_logical(position.y, s));
  });
}

shell::ShellStatus GtkShell::set_position(std::string_view label, shell::LogicalPosition position) {
  return change_window(*this, *impl_, label, [position](ShellWindow& w) {
    w.hidden_at.reset();
    // Logical values are already GTK's application pixels, so scale 1.0 leaves only the rounding
    // and clamping of to_logical.
    gtk_window_move(w.window, to_logical(position.x, 1.0), to_logical(position.y, 1.0));
  });
}

shell::ShellStatus GtkShell::set_size(std::string_view label, shell::PhysicalSize size) {
  return change_window(*this, *impl_, label, [this, size](ShellWindow& w) {
    const double s = impl_->scale(w);
    // Remembered so that size queries give the requested size until the window system has reported
    // the real one.
    w.requested_size = size;
    gtk_window_resize(w.window, std::max(1, to_logical(size.width, s)),
                      std::max(1, to_logical(size.height, s)));
  });
}

shell::ShellStatus GtkShell::set_size(std::string_view label, shell::LogicalSize size) {
  return change_window(*this, *impl_, label, [this, size](ShellWindow& w) {
    const double s = impl_->scale(w);
    // requested_size is kept in physical pixels whichever overload set it. A logical width of 400
    // at scale 2 is stored as 800, and requested_rect divides it back to 400.
    w.requested_size = shell::PhysicalSize{clamp_size(size.width * s), clamp_size(size.height * s)};
    gtk_window_resize(w.window, std::max(1, to_logical(size.width, 1.0)),
                      std::max(1, to_logical(size.height, 1.0)));
  });
}

shell::ShellStatus GtkShell::set_always_on_top(std::string_view label, bool on) {
  return change_window(*this, *impl_, label,
                       [on](ShellWindow& w) { gtk_window_set_keep_above(w.window, on); });
}

shell::ShellStatus GtkShell::set_ignore_cursor_events(std::string_view label, bool ignore) {
  return change_window(*this, *impl_, label, [this, ignore](ShellWindow& w) {
    // Kept beside input_shape instead of replacing it, so turning this off again does not lose the
    // shape a page asked for.
    w.ignore_cursor = ignore;
    impl_->apply_input_shape(w);
  });
}

shell::ShellStatus GtkShell::set_input_shape(
    std::string_view label, std::optional<std::vector<shell::PhysicalRect>> rects) {
  return change_window(*this, *impl_, label, [this, &rects](ShellWindow& w) {
    // Stores a copy, since the caller's list ends with the call. No value and an empty list remain
    // different states.
    w.input_shape = rects;
    impl_->apply_input_shape(w);
  });
}

shell::ShellStatus GtkShell::emit(std::string_view label, std::string_view event,
                                  std::string_view payload_json) {
  // The script is built on the calling thread; only handing it to the web view needs the main one.
  const std::string script = webui::event_dispatch_script(event, payload_json);
  return change_window(*this, *impl_, label, [&script](ShellWindow& w) {
    // No callback is given, so a script error in the page goes unreported and success means only
    // that the script was handed over.
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

std::uint64_t GtkShell::listens_answered() {
  return impl_->router ? impl_->router->listens_answered() : 0;
}

shell::ShellStatus GtkShell::emit_all(std::string_view event, std::string_view payload_json) {
  const std::string script = webui::event_dispatch_script(event, payload_json);
  // One visit to the main thread serves all windows, with a single script built beforehand. Having
  // no windows counts as success; only a stopped loop is an error.
  auto done = call_on_main([&] {
    for (const std::string& label : impl_->order) {
      if (ShellWindow* w = impl_->find(label)) {
        webkit_web_view_evaluate_javascript(w->view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
      }
    }
  });
  if (!done) return stopped_error();
  return {};
}

}  // namespace korvane::desktop
