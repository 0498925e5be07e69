// One window kept above the program's other windows (the meter over the tool windows): both
// are keep-above, and a window manager stacks the one raised last on top, so whenever the
// stacking may have changed (the window manager's stacking list on the root window, a window
// of the program mapped or focused) the kept window is raised again if another one of the
// program's stands above it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

#include "desktop/gtk_shell_impl.h"
#include "shell/shell_errors.h"

namespace korvane::desktop {
namespace {

constexpr const char* kStackingProperty = "_NET_CLIENT_LIST_STACKING";

bool shown(const ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk && gtk_widget_get_mapped(GTK_WIDGET(w.window)) &&
         (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) == 0 && GDK_IS_X11_WINDOW(gdk);
}

Window xid_of(const ShellWindow& w) {
  return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(w.window)));
}

// The window manager's stacking list, bottom first; none without one.
std::optional<std::vector<Window>> stacking_list(GdkDisplay* display) {
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom property = gdk_x11_get_xatom_by_name_for_display(display, kStackingProperty);
  if (XGetWindowProperty(x, DefaultRootWindow(x), property, 0, 1 << 16, False, XA_WINDOW, &actual,
                         &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::vector<Window>> list;
  if (format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    list.emplace(items, items + count);
  }
  XFree(data);
  return list;
}

// Whether another shown window of the program stands above the kept one; true when the
// window manager keeps no list to tell.
bool covered(GtkShell::Impl& impl, const ShellWindow& kept) {
  auto list = stacking_list(gtk_widget_get_display(GTK_WIDGET(kept.window)));
  if (!list) return true;
  const auto at = [&](Window id) { return std::find(list->begin(), list->end(), id); };
  const auto kept_at = at(xid_of(kept));
  if (kept_at == list->end()) return true;
  for (const auto& [label, other] : impl.windows) {
    if (other.get() == &kept || !shown(*other)) continue;
    const auto other_at = at(xid_of(*other));
    if (other_at != list->end() && other_at > kept_at) return true;
  }
  return false;
}

gboolean restack(gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  impl->restack_source = 0;
  ShellWindow* kept = impl->kept_above ? impl->find(*impl->kept_above) : nullptr;
  if (kept && shown(*kept) && covered(*impl, *kept)) {
    gdk_window_raise(gtk_widget_get_window(GTK_WIDGET(kept->window)));
  }
  return G_SOURCE_REMOVE;
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == PropertyNotify &&
      event->xproperty.atom ==
          gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), kStackingProperty)) {
    impl->restack_soon();
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

void GtkShell::Impl::restack_soon() {
  if (!kept_above || restack_source != 0) return;
  restack_source = g_idle_add(restack, this);
}

void GtkShell::Impl::watch_stacking() {
  if (stacking_watched) return;
  GdkWindow* root = gdk_get_default_root_window();
  if (!root || !GDK_IS_X11_WINDOW(root)) return;
  stacking_watched = true;
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, on_root_event, this);
}

void GtkShell::Impl::unwatch_stacking() {
  if (restack_source != 0) g_source_remove(restack_source);
  restack_source = 0;
  if (!stacking_watched) return;
  stacking_watched = false;
  gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, this);
}

shell::ShellStatus GtkShell::keep_above_own_windows(std::string_view label) {
  auto result = call_on_main([&]() -> shell::ShellStatus {
    if (!impl_->find(label)) return shell::no_such_window(label);
    impl_->kept_above = std::string(label);
    impl_->watch_stacking();
    impl_->restack_soon();
    return {};
  });
  if (!result) return shell::shell_error("the window event loop has stopped");
  return std::move(*result);
}

}  // namespace korvane::desktop
