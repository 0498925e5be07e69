// The screenshot services of the GTK shell: a window's X11 id, the clipboard owner that
// serves a PNG image, and the native folder chooser. All of it runs on the main loop; GTK
// itself answers the clipboard's readers, in parts (INCR) for a large image.
#include <gdk/gdkx.h>

#include <filesystem>
#include <system_error>

#include "desktop/gtk_shell_impl.h"
#include "shell/shell_errors.h"

namespace korvane::desktop {
namespace {

shell::ShellError loop_stopped() {
  return shell::shell_error("the event loop has stopped");
}

void serve_png(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const auto* png = static_cast<const std::vector<std::uint8_t>*>(data);
  gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8, png->data(),
                         static_cast<gint>(png->size()));
}

void drop_png(GtkClipboard*, gpointer data) {
  delete static_cast<std::vector<std::uint8_t>*>(data);
}

}  // namespace

shell::ShellResult<std::uint64_t> GtkShell::native_window(std::string_view label) {
  auto result = call_on_main([&]() -> shell::ShellResult<std::uint64_t> {
    ShellWindow* w = impl_->find(label);
    if (!w) return shell::no_such_window(label);
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(w->window));
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) {
      return shell::shell_error("window " + std::string(label) + " has no X11 window");
    }
    return static_cast<std::uint64_t>(gdk_x11_window_get_xid(window));
  });
  if (!result) return loop_stopped();
  return std::move(*result);
}

shell::ShellStatus GtkShell::set_clipboard_png(std::string_view label,
                                               std::vector<std::uint8_t> png) {
  if (png.size() > static_cast<std::size_t>(G_MAXINT)) return shell::shell_error("image too large");
  auto result = call_on_main([&]() -> shell::ShellStatus {
    ShellWindow* w = impl_->find(label);
    if (!w) return shell::no_such_window(label);
    GtkClipboard* clipboard =
        gtk_widget_get_clipboard(GTK_WIDGET(w->window), GDK_SELECTION_CLIPBOARD);
    static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("image/png"), 0, 0}};
    auto* owned = new std::vector<std::uint8_t>(std::move(png));
    // From here GTK frees the image (drop_png) when another owner takes the clipboard.
    if (!gtk_clipboard_set_with_data(clipboard, kTargets, 1, serve_png, drop_png, owned)) {
      delete owned;
      return shell::shell_error("the clipboard did not take the image");
    }
    return {};
  });
  if (!result) return loop_stopped();
  return std::move(*result);
}

std::optional<std::string> GtkShell::choose_folder(std::string_view label,
                                                   std::optional<std::string> current) {
  auto result = call_on_main([&]() -> std::optional<std::string> {
    ShellWindow* w = impl_->find(label);
    if (!w) return std::nullopt;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Choose a folder", w->window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    std::error_code ec;
    if (current && !current->empty() && std::filesystem::is_directory(*current, ec)) {
      gtk_file_chooser_set_current_folder(chooser, current->c_str());
    }
    std::optional<std::string> chosen;
    // A nested loop: the windows stay live while the dialog is open.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // A path that is not UTF-8 cannot travel to the page as text.
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        if (g_utf8_validate(name, -1, nullptr)) chosen = name;
        g_free(name);
      }
    }
    g_object_unref(dialog);
    return chosen;
  });
  return result ? std::move(*result) : std::nullopt;
}

}  // namespace korvane::desktop
