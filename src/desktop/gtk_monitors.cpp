// Monitors and the pointer, as the shell reports them: physical pixels on the virtual desktop;
// and whether the display can shape a window's input.
#include <cmath>

#include "desktop/gtk_shell_impl.h"
#include "shell/shell_errors.h"

namespace korvane::desktop {

// GDK gives geometry in application pixels, so position and size are multiplied by the monitor's
// scale factor to get physical ones. At scale 2, an area at x 1920 with a size of 1920x1080
// becomes x 3840 and 3840x2160. The name keeps its default when GDK has no model or an empty one.
shell::Monitor describe_monitor(GdkMonitor* monitor) {
  shell::Monitor out;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  // On X11 the model is the output's name ("VGA-0", "screen").
  if (const char* model = gdk_monitor_get_model(monitor); model && *model) out.name = model;
  out.position = {static_cast<std::int32_t>(std::lround(area.x * scale)),
                  static_cast<std::int32_t>(std::lround(area.y * scale))};
  // A negative extent is raised to 0 before the unsigned cast, where it would wrap to a huge size.
  // The position stays signed, since a monitor may lie left of or above the origin.
  out.size = {static_cast<std::uint32_t>(std::lround(std::max(0, area.width) * scale)),
              static_cast<std::uint32_t>(std::lround(std::max(0, area.height) * scale))};
  out.scale_factor = scale;
  return out;
}

shell::ShellResult<std::vector<shell::Monitor>> GtkShell::monitors() {
  // The GDK calls run on the main thread. An empty result from call_on_main means the loop has
  // stopped, while a missing display is a successful, empty list.
  auto result = call_on_main([] {
    std::vector<shell::Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
        out.push_back(describe_monitor(monitor));
      }
    }
    return out;
  });
  if (!result) return shell::ShellError{"the window event loop has stopped"};
  return std::move(*result);
}

shell::ShellResult<std::optional<shell::Monitor>> GtkShell::primary_monitor() {
  auto result = call_on_main([] {
    std::optional<shell::Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display or a primary monitor the optional stays empty. That counts as success, so
    // callers must check the value as well as the status.
    if (GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr) {
      out = describe_monitor(monitor);
    }
    return out;
  });
  if (!result) return shell::ShellError{"the window event loop has stopped"};
  return std::move(*result);
}

shell::ShellResult<std::optional<shell::Monitor>> GtkShell::current_monitor(
    std::string_view label) {
  // There are two layers of result: the outer one tells whether the call ran at all, the inner one
  // carries the unknown-label error out of the lambda.
  auto result = call_on_main([&]() -> shell::ShellResult<std::optional<shell::Monitor>> {
    ShellWindow* w = impl_->find(label);
    if (!w) return shell::no_such_window(label);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
    // A window that is not realized yet has no GdkWindow, so it is on no monitor. That is reported
    // as an empty value, not as an error.
    if (!gdk) return std::optional<shell::Monitor>();
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(w->window)), gdk);
    if (!monitor) return std::optional<shell::Monitor>();
    return std::optional<shell::Monitor>(describe_monitor(monitor));
  });
  if (!result) return shell::ShellError{"the window event loop has stopped"};
  return std::move(*result);
}

shell::ShellResult<shell::PhysicalPosition> GtkShell::cursor_position() {
  auto result = call_on_main([]() -> shell::ShellResult<shell::PhysicalPosition> {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return shell::ShellError{"no pointer device"};
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The pointer comes in application pixels and is scaled by the monitor under it, as
    // describe_monitor scales that monitor's origin. At scale 2, (500, 300) becomes (1000, 600).
    // With no monitor there the factor is 1.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return shell::PhysicalPosition{x * scale, y * scale};
  });
  if (!result) return shell::ShellError{"the window event loop has stopped"};
  return std::move(*result);
}

bool GtkShell::input_shape_supported() {
  // A stopped loop gives the same false as a missing display, so callers cannot tell the two
  // apart.
  return call_on_main([] {
           GdkDisplay* display = gdk_display_get_default();
           return display != nullptr && gdk_display_supports_input_shapes(display) != FALSE;
         })
      .value_or(false);
}

}  // namespace korvane::desktop
