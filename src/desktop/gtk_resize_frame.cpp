// The resize frame of a window without decorations: thin input strips along its four edges and
// squares at its corners, above the page, each with its resize cursor. A press on one hands
// the resize to the window manager, as a press on a decorated window's border would; the page
// never sees it. The bottom-right corner draws a small grip so the frame can be found.
#include <array>

#include "desktop/gtk_shell_impl.h"

namespace korvane::desktop {
namespace {

// Application pixels: the strips along the edges, the squares at the corners.
constexpr int kEdgeThickness = 5;
constexpr int kCornerSize = 14;

struct Zone {
  GdkWindowEdge edge;
  const char* cursor;
  GtkAlign halign;
  GtkAlign valign;
};

// Corners last: they lie above the edges they overlap.
constexpr std::array<Zone, 8> kZones{{
    {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL},
    {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL},
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END},
}};

bool is_corner(GdkWindowEdge edge) {
  return edge == GDK_WINDOW_EDGE_NORTH_WEST || edge == GDK_WINDOW_EDGE_NORTH_EAST ||
         edge == GDK_WINDOW_EDGE_SOUTH_WEST || edge == GDK_WINDOW_EDGE_SOUTH_EAST;
}

struct ZoneHandler {
  ShellWindow* window;
  GdkWindowEdge edge;
  const char* cursor;
};

void on_zone_realize(GtkWidget* widget, gpointer data) {
  const auto* zone = static_cast<const ZoneHandler*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), zone->cursor);
  if (gdk && cursor) gdk_window_set_cursor(gdk, cursor);
  if (cursor) g_object_unref(cursor);
}

gboolean on_zone_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  const auto* zone = static_cast<const ZoneHandler*>(data);
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return TRUE;
  zone->window->impl->begin_resize(*zone->window, zone->edge, *event);
  return TRUE;
}

// Three short diagonal strokes in the corner, as a resize grip is drawn.
gboolean on_grip_draw(GtkWidget* widget, cairo_t* cr, gpointer) {
  const double w = gtk_widget_get_allocated_width(widget);
  const double h = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  cairo_set_line_width(cr, 1);
  for (double inset : {3.0, 7.0, 11.0}) {
    cairo_move_to(cr, w - 2, h - 2 - inset + 2);
    cairo_line_to(cr, w - 2 - inset + 2, h - 2);
  }
  cairo_stroke(cr);
  return FALSE;
}

}  // namespace

GtkWidget* GtkShell::Impl::add_resize_frame(ShellWindow& w, GtkWidget* content) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  for (const Zone& zone : kZones) {
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
    gtk_widget_set_app_paintable(box, TRUE);
    gtk_widget_set_halign(box, zone.halign);
    gtk_widget_set_valign(box, zone.valign);
    const bool corner = is_corner(zone.edge);
    const bool across = zone.halign == GTK_ALIGN_FILL;
    const bool along = zone.valign == GTK_ALIGN_FILL;
    gtk_widget_set_size_request(box,
                                corner   ? kCornerSize
                                : across ? -1
                                         : kEdgeThickness,
                                corner  ? kCornerSize
                                : along ? -1
                                        : kEdgeThickness);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    auto* handler = new ZoneHandler{&w, zone.edge, zone.cursor};
    g_signal_connect(box, "realize", G_CALLBACK(on_zone_realize), handler);
    g_signal_connect_data(
        box, "button-press-event", G_CALLBACK(on_zone_press), handler,
        [](gpointer data, GClosure*) { delete static_cast<ZoneHandler*>(data); },
        static_cast<GConnectFlags>(0));
    if (zone.edge == GDK_WINDOW_EDGE_SOUTH_EAST) {
      g_signal_connect(box, "draw", G_CALLBACK(on_grip_draw), nullptr);
    }
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
    gtk_widget_show(box);
  }
  gtk_widget_show(overlay);
  return overlay;
}

}  // namespace korvane::desktop
