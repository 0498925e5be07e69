// Moving, resizing, hiding and showing windows so that the window manager neither glues a
// window to the pointer, nor takes the keyboard from the game, nor places a window anew: moves
// and resizes start only while the press that began them is held, windows come back without
// focus where they were.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "desktop/gtk_shell_impl.h"
#include "logging/logger.h"
#include "shell/shell_errors.h"

namespace korvane::desktop {
namespace {

// How often a running move or resize looks whether its button is still held.
constexpr guint kDragWatchMs = 20;
// The _NET_WM_MOVERESIZE action that ends a move or a resize.
constexpr long kMoveResizeCancel = 11;

GdkModifierType button_mask(guint button) {
  switch (button) {
    case 1:
      return GDK_BUTTON1_MASK;
    case 2:
      return GDK_BUTTON2_MASK;
    case 3:
      return GDK_BUTTON3_MASK;
    case 4:
      return GDK_BUTTON4_MASK;
    case 5:
      return GDK_BUTTON5_MASK;
    default:
      return static_cast<GdkModifierType>(0);
  }
}

// The buttons held now, as the X server has them (events still queued do not count).
bool button_held(GtkWindow* window, guint button) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &win_x, &win_y,
                     &mask)) {
    return false;
  }
  return (mask & button_mask(button)) != 0;
}

// Ends a move or resize the window manager may still be running: its grab would otherwise keep
// the pointer and the keyboard until the next click, when the release it waits for came before
// it took them. A window manager that is not moving the window ignores it.
void cancel_window_manager_move(GtkWindow* window, guint button) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_DISPLAY(display)) return;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(gdk);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_MOVERESIZE");
  event.xclient.format = 32;
  event.xclient.data.l[2] = kMoveResizeCancel;
  event.xclient.data.l[3] = static_cast<long>(button);
  event.xclient.data.l[4] = 1;  // a normal application
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(x);
}

gboolean watch_drag(gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  if (button_held(w->window, w->drag_button)) return G_SOURCE_CONTINUE;
  // The release reached the window manager before this message, so a move that ended
  // normally is over already and only a stuck one is cancelled.
  cancel_window_manager_move(w->window, w->drag_button);
  w->drag_watch = 0;
  return G_SOURCE_REMOVE;
}

// WM_TRANSIENT_FOR: window managers stack a window over the one it is transient for, in that
// window's layer (the fullscreen one while the game is in front).
void set_transient_hint(ShellWindow& w, std::optional<std::uint64_t> owner) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  Display* x = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(GTK_WIDGET(w.window)));
  if (owner) {
    XSetTransientForHint(x, GDK_WINDOW_XID(gdk), static_cast<Window>(*owner));
  } else {
    XDeleteProperty(x, GDK_WINDOW_XID(gdk), XA_WM_TRANSIENT_FOR);
  }
  XFlush(x);
}

bool iconified(const ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

}  // namespace

void GtkShell::Impl::begin_move(ShellWindow& w) {
  const ShellWindow::Press press = w.press;
  // A press already released (the page answered after the button came up) starts nothing:
  // the window manager would wait for a release that never comes.
  if (press.button == 0 || !press.held || !button_held(w.window, press.button)) {
    logging::logger_for(kShellLogTarget).debug("window {}: no move, the button is up", w.label);
    return;
  }
  gtk_window_begin_move_drag(w.window, static_cast<gint>(press.button),
                             static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                             press.time);
  // The window manager now holds the pointer: the page sees no release.
  w.press.held = false;
  watch_window_manager_drag(w, press.button);
}

void GtkShell::Impl::begin_resize(ShellWindow& w, GdkWindowEdge edge, const GdkEventButton& press) {
  gtk_window_begin_resize_drag(w.window, edge, static_cast<gint>(press.button),
                               static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                               press.time);
  watch_window_manager_drag(w, press.button);
}

void GtkShell::Impl::watch_window_manager_drag(ShellWindow& w, guint button) {
  if (w.drag_watch != 0) g_source_remove(w.drag_watch);
  w.drag_button = button;
  w.drag_watch = g_timeout_add(kDragWatchMs, watch_drag, &w);
}

void GtkShell::Impl::hide_keeping_place(ShellWindow& w) {
  if (gtk_widget_get_visible(GTK_WIDGET(w.window))) {
    GdkPoint at{};
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (gdk && gtk_widget_get_mapped(GTK_WIDGET(w.window)) && w.configured) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      at = {frame.x, frame.y};
    } else {
      gtk_window_get_position(w.window, &at.x, &at.y);
    }
    w.hidden_at = at;
  }
  gtk_widget_hide(GTK_WIDGET(w.window));
}

void GtkShell::Impl::restore_place(ShellWindow& w) {
  if (gtk_widget_get_visible(GTK_WIDGET(w.window)) || !w.hidden_at) return;
  // Asked before the window is mapped again, the position is the user's: the window manager
  // keeps it instead of placing the window anew.
  gtk_window_move(w.window, w.hidden_at->x, w.hidden_at->y);
  w.hidden_at.reset();
}

void GtkShell::Impl::show_without_focus(ShellWindow& w) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  // A minimised window asked to map again is activated by the window manager, focus and all;
  // withdrawn and mapped anew with a zero user time it is not.
  if (iconified(w)) hide_keeping_place(w);
  if (!gtk_widget_get_mapped(widget) || !gtk_widget_get_visible(widget)) {
    gtk_window_set_focus_on_map(w.window, FALSE);
    w.restore_focus_on_map = true;
  }
  // Not mapped, this only forgets that the window is to start minimised.
  if (!gtk_widget_get_visible(widget)) gtk_window_deiconify(w.window);
  restore_place(w);
  restore_stacking(w);
  gtk_widget_show(widget);
  gtk_window_set_keep_above(w.window, TRUE);
}

void GtkShell::Impl::drop_stacking(ShellWindow& w) {
  if (w.stacked_above) set_transient_hint(w, std::nullopt);
}

void GtkShell::Impl::restore_stacking(ShellWindow& w) {
  if (w.stacked_above) set_transient_hint(w, w.stacked_above);
}

shell::ShellStatus GtkShell::set_stacked_above(std::string_view label,
                                               std::optional<std::uint64_t> foreign_window) {
  auto result = call_on_main([&]() -> shell::ShellStatus {
    ShellWindow* w = impl_->find(label);
    if (!w) return shell::no_such_window(label);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
    if (!gdk || !GDK_IS_X11_WINDOW(gdk))
      return shell::shell_error("window " + w->label + " has no X11 window");
    w->stacked_above = foreign_window;
    // A minimised window takes the hint when it is shown again.
    if (!foreign_window || !iconified(*w)) set_transient_hint(*w, foreign_window);
    return {};
  });
  if (!result) return shell::shell_error("the window event loop has stopped");
  return std::move(*result);
}

}  // namespace korvane::desktop
