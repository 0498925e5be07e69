// The web side of the GTK shell: the program's own URI scheme serving the page bundle, the
// page-side interface and the command channel, and the rules that keep foreign content out.
#include <gdk/gdk.h>

#include <cmath>
#include <string>

#include "desktop/gtk_shell_impl.h"
#include "logging/logger.h"
#include "shell/shell_errors.h"
#include "webui/asset_request.h"
#include "webui/page_scripts.h"
#include "webui/permissions.h"

namespace korvane::desktop {
namespace {

// init_web_context registers this scheme, and windows load their pages from GtkShell::origin().
// Both must name the same scheme, or page loads never reach on_scheme_request.
constexpr const char* kScheme = "korvane";

spdlog::logger& log() {
  return logging::logger_for(kShellLogTarget);
}

// The match is exact, so "about:blank#x" does not count. on_decide_policy lets these two documents
// through although they lie outside the program's origin.
bool is_blank_document(std::string_view uri) {
  return uri == "about:blank" || uri == "about:srcdoc";
}

// --- the page bundle behind the scheme ---

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto answer = webui::answer_asset_request(impl->config.context.bundle, path ? path : "");
  // A path the bundle does not answer fails the load with an error. The GError still belongs to
  // this function after the call and is freed here.
  if (!answer) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not in the page bundle: %s",
                                path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // g_bytes_new copies the body, because WebKit may read the stream after this function has
  // returned and the answer is gone.
  GBytes* bytes = g_bytes_new(answer->body.data(), answer->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer->body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer->status), "OK");
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop the references made here. The response and the stream live on for as long as WebKit
  // holds its own.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// --- commands from pages ---

// Holds WebKit's reply until the command is answered; a reply dropped unanswered rejects the
// page's Promise instead of leaving it pending for ever.
struct PendingReply {
  GtkShell* shell = nullptr;
  // The reply and the context are references taken in on_script_message. They are released in
  // finish, once the answer has been delivered.
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::string name;
  bool done = false;

  // The first call wins and later ones do nothing, so the destructor can call this without
  // checking. JavaScriptCore and WebKit objects are touched in deliver, which runs at once on the
  // main thread and is posted there from another.
  void finish(bool ok, std::string text) {
    if (done) return;
    done = true;
    // The lambda captures copies of the pointers, not this: a posted delivery may run after the
    // PendingReply has been destroyed, above all when the destructor itself started it.
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = context;
    auto deliver = [r, c, ok, text = std::move(text)] {
      if (ok) {
        JSCValue* value = jsc_value_new_string(c, text.c_str());
        webkit_script_message_reply_return_value(r, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(r, text.c_str());
      }
      g_object_unref(c);
      webkit_script_message_reply_unref(r);
    };
    if (shell->on_main_thread()) {
      deliver();
    } else if (!shell->post(deliver)) {
      // The loop has ended: nobody can read the answer any more.
    }
  }
  // Runs when the last copy of the CommandReply has gone. After a normal answer, done is already
  // set and this has no effect.
  ~PendingReply() { finish(false, "Command " + name + " ended without a reply"); }
};

// A missing property or one that is not a string gives an empty string; numbers are not converted.
// The text from JavaScriptCore is allocated for the caller and freed here.
std::string string_property(JSCValue* object, const char* name) {
  std::string out;
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    out = text ? text : "";
    g_free(text);
  }
  if (value) g_object_unref(value);
  return out;
}

// A missing or undefined property, or one without a JSON form, gives "{}", so a command without
// arguments still gets an object. An explicit null is passed on as "null".
std::string json_property(JSCValue* object, const char* name) {
  std::string out = "{}";
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (value && !jsc_value_is_undefined(value)) {
    if (char* json = jsc_value_to_json(value, 0)) {
      out = json;
      g_free(json);
    }
  }
  if (value) g_object_unref(value);
  return out;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  if (!jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "a command must be an object");
    return TRUE;
  }
  // Shared, because the CommandReply below holds it and may be copied. The reply stays open until
  // finish is called or the last copy is dropped, which can be long after this handler has
  // returned.
  auto pending = std::make_shared<PendingReply>();
  pending->shell = w->impl->self;
  // WebKit lends the reply for the length of this handler. The extra reference keeps it usable for
  // a later answer.
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  pending->name = string_property(message, "cmd");

  shell::CommandCall call{pending->name, json_property(message, "args"), w->label,
                          shell::CommandReply([pending](bool ok, std::string text) {
                            pending->finish(ok, std::move(text));
                          })};
  // Every message comes from the top document of this view; accept it only while that is one
  // of the program's own pages.
  const char* uri = webkit_web_view_get_uri(w->view);
  // A view without a URI counts as foreign. The call is still routed with that verdict, so the
  // refusal and its reply are left to the router.
  w->impl->router->route(call, uri && is_own_origin(uri));
  return TRUE;
}

// --- what a page may load and receive ---

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Other decisions, such as those on responses, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* w = static_cast<ShellWindow*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  // The exemption holds for navigation within the window. A request for a new window falls through
  // even when it points to one of the program's own pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_own_origin(uri) || is_blank_document(uri))) {
    return FALSE;
  }
  // Nothing from another origin is loaded into a window, and no page opens windows of its own.
  // A link the user followed goes to the system's handler when the opener's rules allow it.
  const bool clicked =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action);
  if (clicked && webui::opener_allows(uri) && w->impl->config.opener) {
    w->impl->config.opener(uri);
  } else {
    log().info("navigation to {} refused in window {}", uri, w->label);
  }
  // The decision is ignored in both branches: even a link handed to the opener must not load in
  // this window as well. TRUE tells WebKit that the decision has been made here.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning no view makes WebKit drop the request, so window.open gets no window.
GtkWidget* on_create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// Files and text dragged in from other programs are refused; drags within the page go on.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  // GTK knows the source widget only for drags that began in this program. FALSE passes those on
  // to the web view's own handling.
  if (gtk_drag_get_source_widget(context) != nullptr) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (gtk_drag_get_source_widget(context) != nullptr) return FALSE;
  // The drop is finished as failed and without deletion, so the source program keeps its data.
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  log().error("the page process of window {} ended (reason {})", w->label,
              static_cast<int>(reason));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  log().warn("window {} could not load {}: {}", w->label, uri ? uri : "",
             error ? error->message : "");
  // FALSE leaves WebKit's own error page in place; the failure is only logged here.
  return FALSE;
}

// --- transparency and input ---

gboolean on_draw_background(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  if (w->transparent) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  } else if (w->background) {
    cairo_set_source_rgba(cr, w->background->red / 255.0, w->background->green / 255.0,
                          w->background->blue / 255.0, w->background->alpha / 255.0);
  } else {
    return FALSE;
  }
  // SOURCE replaces the pixels together with their alpha. With the default OVER operator, painting
  // a fully transparent colour would change nothing and old content would stay.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;  // the web view draws on top
}

// Presses are noted before the page sees them: a move the page asks for later starts from the
// press that began it, with its time stamp, and only while its button is held.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  // GTK sends an additional event for a double or triple click after the plain press. Skipping it
  // keeps the record on the real press.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  w->press = {event->button, event->time, event->x_root, event->y_root, true};
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  // Releasing another button leaves the record alone. If button 1 goes down and then button 3, the
  // record is that of button 3, and letting go of button 1 does not end it.
  if (event->button == w->press.button) w->press.held = false;
  return FALSE;
}

gboolean on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<ShellWindow*>(data)->configured = true;
  return FALSE;
}

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  // A one-time flag: focus on map was held back for a single mapping and is switched on again here
  // for later ones.
  if (w->restore_focus_on_map) {
    w->restore_focus_on_map = false;
    gtk_window_set_focus_on_map(w->window, TRUE);
  }
  // A reparenting window manager takes the input shape over only once the window is mapped.
  if (w->ignore_cursor || w->input_shape) w->impl->apply_input_shape(*w);
  w->impl->restack_soon();
  return FALSE;
}

// A window the window manager focuses it may also have raised.
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<ShellWindow*>(data)->impl->restack_soon();
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  // This frees the ShellWindow, so w must not be used after the call.
  w->impl->forget_window(w);
}

// The script runs in the top frame only, before the page's own scripts. Scripts run in the order
// they are added. The content manager keeps its own reference, so this one is released.
void add_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

bool is_own_origin(std::string_view uri) {
  const std::string_view origin = GtkShell::origin();
  if (uri.substr(0, origin.size()) != origin) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
         uri[origin.size()] == '#';
}

// Has to run before the first build_window, which hands web_context to each view. Configured
// directories win; an empty one falls back to the user's data or cache directory, under the
// product identifier.
void GtkShell::Impl::init_web_context() {
  std::string data_dir = config.data_dir;
  std::string cache_dir = config.cache_dir;
  const std::string& id = config.context.product.identifier;
  if (data_dir.empty()) data_dir = std::string(g_get_user_data_dir()) + "/" + id + "/webview";
  if (cache_dir.empty()) cache_dir = std::string(g_get_user_cache_dir()) + "/" + id + "/webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  // The context keeps this pointer for its scheme requests, so the Impl must outlive them.
  webkit_web_context_register_uri_scheme(web_context, kScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

// Builds from the inside out: scripts and message handler, then the view, then the window with its
// hints and signals. Only then is the record registered, the page loaded and the window shown.
// Both refusals come before anything has been created, so they leave nothing to undo.
shell::ShellStatus GtkShell::Impl::build_window(const shell::WindowSpec& spec) {
  if (spec.label.empty()) return shell::ShellError{"a window needs a label"};
  if (find(spec.label)) return shell::label_in_use(spec.label);

  auto owned = std::make_unique<ShellWindow>();
  // The signal handlers keep this raw pointer. Moving the unique_ptr into the map later does not
  // move the object, so the pointer holds until forget_window erases the entry.
  ShellWindow* w = owned.get();
  w->impl = this;
  w->label = spec.label;
  w->transparent = spec.transparent;
  w->background = spec.background_color;

  w->content = webkit_user_content_manager_new();
  // Added first, so the link script and the window's init scripts run with the interface already
  // set up.
  add_script(w->content, webui::shell_interface_script(spec.label));
  if (config.context.link_click_opening) {
    add_script(w->content, std::string(webui::link_click_script()));
  }
  for (const std::string& script : spec.init_scripts) add_script(w->content, script);
  const std::string handler(webui::kMessageHandlerName);
  // The signal's detail must equal the registered handler name. Connecting before registering
  // makes sure that no message arrives without a listener.
  g_signal_connect(w->content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_script_message), w);
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content,
                                                                         handler.c_str(), nullptr);
  add_drag_regions(*w);

  // The context and the content manager can be set only while the view is being constructed, hence
  // g_object_new with properties.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                         "user-content-manager", w->content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, config.console_to_stdout);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(w->view, "create", G_CALLBACK(on_create_web_view), w);
  g_signal_connect(w->view, "drag-motion", G_CALLBACK(on_drag_motion), w);
  g_signal_connect(w->view, "drag-drop", G_CALLBACK(on_drag_drop), w);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), w);
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), w);
  g_signal_connect(w->view, "button-release-event", G_CALLBACK(on_button_release), w);

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = w->window;
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_role(window, spec.label.c_str());
  if (spec.inner_size) {
    const double s = scale(*w);
    // The spec's size is in application pixels, so the remembered size is scaled while GTK gets
    // the unscaled one. A width of 800 at scale 2 is remembered as 1600. Each side is at least 1,
    // so 0.3 at scale 1 becomes 1, not 0.
    w->requested_size = shell::PhysicalSize{
        static_cast<std::uint32_t>(std::max(1.0, std::round(spec.inner_size->width * s))),
        static_cast<std::uint32_t>(std::max(1.0, std::round(spec.inner_size->height * s)))};
    gtk_window_set_default_size(window, std::max(1, to_logical(spec.inner_size->width, 1.0)),
                                std::max(1, to_logical(spec.inner_size->height, 1.0)));
  }
  if (spec.min_size) {
    GdkGeometry hints{};
    hints.min_width = std::max(1, to_logical(spec.min_size->width, 1.0));
    hints.min_height = std::max(1, to_logical(spec.min_size->height, 1.0));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // An explicit position takes precedence over centring.
  if (spec.position) {
    gtk_window_move(window, to_logical(spec.position->x, 1.0), to_logical(spec.position->y, 1.0));
  } else if (spec.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorations);
  gtk_window_set_keep_above(window, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
  gtk_window_set_focus_on_map(window, spec.focused);

  if (spec.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    // The visual must be set before the window is realized. Where the screen has no RGBA visual,
    // the window keeps its default one.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    // The view paints its own background over the window's, so it has to be cleared too.
    webkit_web_view_set_background_color(w->view, &clear);
  } else if (spec.background_color) {
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    const shell::Rgba& c = *spec.background_color;
    const GdkRGBA colour{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(w->view, &colour);
  }
  g_signal_connect(window, "draw", G_CALLBACK(on_draw_background), w);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map_event), w);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure_event), w);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), w);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), w);
  gtk_widget_show(GTK_WIDGET(w->view));
  GtkWidget* content = GTK_WIDGET(w->view);
  // The frame is for windows that can be resized but have no border to grab. The overlay it
  // returns contains the view and takes its place in the window.
  if (spec.resize_frame && spec.resizable && !spec.decorations) {
    content = add_resize_frame(*w, content);
  }
  gtk_container_add(GTK_CONTAINER(window), content);

  // Registered before the load and the showing, so that code looking up the label from then on
  // finds the window. The owned pointer is empty after this; w remains valid.
  windows.emplace(spec.label, std::move(owned));
  order.push_back(spec.label);

  // Leading slashes are removed so that exactly one follows the origin: "/a.html" and "a.html"
  // load the same page, and an empty url loads the root.
  std::string page = spec.url;
  while (!page.empty() && page.front() == '/') page.erase(0, 1);
  const std::string uri = std::string(GtkShell::origin()) + "/" + page;
  webkit_web_view_load_uri(w->view, uri.c_str());

  // A hidden window still loads its page; it just is not shown yet.
  if (spec.visible) {
    if (spec.focused) {
      gtk_window_present(window);
    } else {
      gtk_widget_show(GTK_WIDGET(window));
    }
  }
  return {};
}

// Handles three states. Without a shape or ignore_cursor the whole window takes input, with
// ignore_cursor none of it does, and otherwise the listed rectangles do. ignore_cursor wins over a
// shape.
void GtkShell::Impl::apply_input_shape(ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (!gdk) return;  // applied again when the window is mapped
  // Waits for the server to have it, so the shape holds when the caller goes on.
  GdkDisplay* display = gdk_window_get_display(gdk);
  if (!w.ignore_cursor && !w.input_shape) {
    // A null region removes the shape altogether, unlike an empty region, which would let all
    // input through to what lies below.
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    gdk_display_sync(display);
    return;
  }
  // Starts empty and stays so for ignore_cursor. A shape that is set but has no rectangles also
  // ends up here as an empty region.
  cairo_region_t* region = cairo_region_create();
  if (!w.ignore_cursor) {
    const double s = scale(w);
    for (const shell::PhysicalRect& r : *w.input_shape) {
      // Whole application pixels that cover the physical rectangle.
      const int x0 = static_cast<int>(std::floor(r.x / s));
      const int y0 = static_cast<int>(std::floor(r.y / s));
      const int x1 = static_cast<int>(std::ceil((static_cast<double>(r.x) + r.width) / s));
      const int y1 = static_cast<int>(std::ceil((static_cast<double>(r.y) + r.height) / s));
      const cairo_rectangle_int_t rect{x0, y0, x1 - x0, y1 - y0};
      if (rect.width > 0 && rect.height > 0) cairo_region_union_rectangle(region, &rect);
    }
  }
  gdk_window_input_shape_combine_region(gdk, region, 0, 0);
  cairo_region_destroy(region);
  gdk_display_sync(display);
}

void GtkShell::Impl::forget_window(ShellWindow* w) {
  auto it = windows.find(w->label);
  // The pointer is compared as well as the label, so an entry that belongs to another window is
  // not removed.
  if (it == windows.end() || it->second.get() != w) return;
  // The source must go before the window is freed, or it could still fire with a dead pointer. An
  // id of 0 means that none is running.
  if (w->drag_watch != 0) g_source_remove(w->drag_watch);
  // Done while w is alive, because the label belongs to it; erasing the map entry below destroys
  // both.
  std::erase(order, w->label);
  // Gives up the reference that build_window got when it created the content manager.
  g_object_unref(w->content);
  windows.erase(it);
  // The program ends when its last window has closed.
  if (windows.empty()) quit(exit_code, false);
}

void GtkShell::evaluate(std::string_view label, std::string body,
                        std::function<void(shell::ShellResult<std::string>)> done) {
  // WebKit's callback is a plain function with one data pointer and cannot capture, so the
  // completion function travels in this heap object.
  struct Call {
    std::function<void(shell::ShellResult<std::string>)> done;
  };
  // The label is only a view and the posted work may run after the caller has returned, so it is
  // copied. The window is looked up when the work runs, since it may have closed by then.
  std::string name(label);
  post([this, name, body = std::move(body), done = std::move(done)]() mutable {
    ShellWindow* w = impl_->find(name);
    if (!w) {
      done(shell::no_such_window(name));
      return;
    }
    // The body is run as the body of an async function: it hands back its value with return, and a
    // Promise it returns is awaited before the callback runs.
    webkit_web_view_call_async_javascript_function(
        w->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes back ownership of the Call, so it is freed on the error path as well as on
          // success.
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            call->done(shell::ShellError{error ? error->message : "the script failed"});
            if (error) g_error_free(error);
            return;
          }
          // The result is passed on as JSON text, so a string arrives with its quotes. A value
          // without a JSON form is reported as "null".
          char* json = jsc_value_to_json(value, 0);
          call->done(std::string(json ? json : "null"));
          g_free(json);
          g_object_unref(value);
        },
        new Call{std::move(done)});
  });
}

}  // namespace korvane::desktop
