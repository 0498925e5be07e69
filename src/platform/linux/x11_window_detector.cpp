#include "platform/linux/x11_window_detector.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/linux/x11_window_owner.h"

namespace korvane::platform {
namespace {

// Property sizes, in 32-bit units: a title read of 1024 bytes holds more than the 255
// UTF-16 units a title keeps; the client list holds far more windows than a desktop has.
constexpr long kTitleLongs = 256;
constexpr long kWindowListLongs = 1L << 16;
// Window nesting deeper than this is not a window manager's frame.
constexpr int kFrameDepth = 2;
constexpr int kMaxAncestors = 64;

// Windows can vanish between listing and reading; the requests about them then fail with
// an X error. A server can end mid-read; the connection then fails with an I/O error, which
// Xlib's default handler answers by ending the process. Both handlers are one for the whole
// process, so they are installed once and pass on every error that is not about the
// connection this thread is reading through.
thread_local Display* t_reading_display = nullptr;

std::atomic<XErrorHandler>& chained_error_handler() {
  static std::atomic<XErrorHandler> handler{nullptr};
  return handler;
}

std::atomic<XIOErrorHandler>& chained_io_error_handler() {
  static std::atomic<XIOErrorHandler> handler{nullptr};
  return handler;
}

int skip_reading_errors(Display* display, XErrorEvent* event) {
  if (display == t_reading_display) return 0;
  XErrorHandler chained = chained_error_handler().load();
  return chained != nullptr ? chained(display, event) : 0;
}

// Returning lets Xlib go on to the connection's exit handler, which for a reading
// connection does nothing: every later request on it just fails.
int survive_reading_io_errors(Display* display) {
  if (display == t_reading_display) return 0;
  XIOErrorHandler chained = chained_io_error_handler().load();
  return chained != nullptr ? chained(display) : 0;
}

void keep_running_after_io_error(Display*, void*) {}

void install_error_handlers() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  XErrorHandler previous = XSetErrorHandler(skip_reading_errors);
  if (previous != skip_reading_errors) chained_error_handler().store(previous);
  XIOErrorHandler previous_io = XSetIOErrorHandler(survive_reading_io_errors);
  if (previous_io != survive_reading_io_errors) chained_io_error_handler().store(previous_io);
}

struct Atoms {
  Atom net_supporting_wm_check = None;
  Atom net_client_list = None;
  Atom net_active_window = None;
  Atom net_wm_name = None;
  Atom net_wm_pid = None;
  Atom utf8_string = None;
  Atom wm_state = None;
};

Atoms existing_atoms(Display* display) {
  // Only atoms the server already knows: a property can only be named by one of them.
  const char* names[] = {"_NET_SUPPORTING_WM_CHECK",
                         "_NET_CLIENT_LIST",
                         "_NET_ACTIVE_WINDOW",
                         "_NET_WM_NAME",
                         "_NET_WM_PID",
                         "UTF8_STRING",
                         "WM_STATE"};
  Atom values[std::size(names)] = {};
  XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), True,
               values);
  return Atoms{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
}

// One window property, read whole up to `max_longs` 32-bit units.
class Property {
 public:
  // `type` AnyPropertyType reads whatever type the property has; any other type must match.
  Property(Display* display, Window window, Atom name, Atom type, long max_longs) {
    if (name == None) return;
    unsigned long remaining = 0;
    if (XGetWindowProperty(display, window, name, 0, max_longs, False, type, &type_, &format_,
                           &items_, &remaining, &data_) != Success) {
      data_ = nullptr;
      type_ = None;
    }
    if (type != AnyPropertyType && type_ != type) type_ = None;
  }
  ~Property() {
    if (data_ != nullptr) XFree(data_);
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  bool present() const { return type_ != None && data_ != nullptr; }
  Atom type() const { return type_; }
  bool has_bytes() const { return present() && format_ == 8; }
  std::string_view bytes() const {
    return has_bytes() ? std::string_view(reinterpret_cast<const char*>(data_), items_)
                       : std::string_view();
  }
  // Xlib's own text conversion, for encodings other than Latin-1 and UTF-8.
  XTextProperty as_text_property() const { return XTextProperty{data_, type_, format_, items_}; }
  // Format-32 items arrive as an array of long, whatever the width of long.
  std::size_t long_count() const { return (present() && format_ == 32) ? items_ : 0; }
  unsigned long long_at(std::size_t index) const {
    return reinterpret_cast<const unsigned long*>(data_)[index];
  }
  std::optional<unsigned long> first_long() const {
    return long_count() > 0 ? std::optional(long_at(0)) : std::nullopt;
  }

 private:
  Atom type_ = None;
  int format_ = 0;
  unsigned long items_ = 0;
  unsigned char* data_ = nullptr;
};

// STRING properties hold Latin-1.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

class X11Desktop final : public DesktopWindows {
 public:
  explicit X11Desktop(Display* display)
      : display_(display),
        root_(DefaultRootWindow(display)),
        outer_reading_display_(std::exchange(t_reading_display, display)) {
    XSetIOErrorExitHandler(display_, keep_running_after_io_error, nullptr);
    atoms_ = existing_atoms(display_);
  }
  ~X11Desktop() override {
    XCloseDisplay(display_);
    t_reading_display = outer_reading_display_;
  }
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  std::vector<WindowHandle> list_windows() override {
    if (managed_by_window_manager()) {
      Property clients(display_, root_, atoms_.net_client_list, XA_WINDOW, kWindowListLongs);
      if (clients.present()) {
        std::vector<WindowHandle> windows;
        for (std::size_t i = 0; i < clients.long_count(); ++i)
          windows.push_back(clients.long_at(i));
        return windows;
      }
    }
    std::vector<WindowHandle> windows;
    for (Window top : children_of(root_)) windows.push_back(client_of(top));
    return windows;
  }

  std::optional<WindowHandle> foreground_window() override {
    if (managed_by_window_manager()) {
      Property active(display_, root_, atoms_.net_active_window, XA_WINDOW, 1);
      if (std::optional<unsigned long> window = active.first_long()) {
        if (*window == None) return std::nullopt;
        return *window;
      }
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root_) return std::nullopt;
    std::optional<Window> top = top_level_of(focus);
    if (!top) return std::nullopt;
    return client_of(*top);
  }

  std::string window_title(WindowHandle window) override {
    if (atoms_.utf8_string != None) {
      Property name(display_, window, atoms_.net_wm_name, atoms_.utf8_string, kTitleLongs);
      if (name.has_bytes()) return decode_window_title(name.bytes());
    }
    Property legacy(display_, window, XA_WM_NAME, AnyPropertyType, kTitleLongs);
    return legacy_title(legacy);
  }

  std::optional<std::string> window_exe_path(WindowHandle window) override {
    Property pid(display_, window, atoms_.net_wm_pid, XA_CARDINAL, 1);
    std::optional<unsigned long> value = pid.first_long();
    if (!value || *value == 0 || *value > 0x7FFFFFFFUL) return std::nullopt;
    std::optional<std::string> path = process_image_path(static_cast<long>(*value));
    if (!path) return std::nullopt;
    return decode_image_path(*path);
  }

  bool is_desktop_of_game(WindowHandle window) override {
    Property pid(display_, window, atoms_.net_wm_pid, XA_CARDINAL, 1);
    std::optional<unsigned long> value = pid.first_long();
    if (!value || *value == 0 || *value > 0x7FFFFFFFUL) return false;
    const long owner = static_cast<long>(*value);
    return is_wine_virtual_desktop(owner) && game_runs_in_prefix_of(owner);
  }

  // Shown by its program: mapped (even inside an unmapped frame, as on another workspace)
  // or minimised by the window manager.
  bool is_window_visible(WindowHandle window) override {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return false;
    if (attributes.map_state != IsUnmapped) return true;
    Property state(display_, window, atoms_.wm_state, atoms_.wm_state, 1);
    return state.first_long() == static_cast<unsigned long>(IconicState);
  }

 private:
  // A window manager that keeps the EWMH properties points the root at a check window
  // that points at itself; a stale pointer left by one that has gone does not.
  bool managed_by_window_manager() {
    if (!managed_) {
      Property check(display_, root_, atoms_.net_supporting_wm_check, XA_WINDOW, 1);
      std::optional<unsigned long> window = check.first_long();
      bool valid = false;
      if (window && *window != None) {
        Property echo(display_, *window, atoms_.net_supporting_wm_check, XA_WINDOW, 1);
        valid = echo.first_long() == window;
      }
      managed_ = valid;
    }
    return *managed_;
  }

  std::vector<Window> children_of(Window window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) return {};
    std::vector<Window> out(children, children + count);
    if (children != nullptr) XFree(children);
    return out;
  }

  std::optional<Window> top_level_of(Window window) {
    for (int depth = 0; depth < kMaxAncestors; ++depth) {
      Window root = None;
      Window parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) {
        return std::nullopt;
      }
      if (children != nullptr) XFree(children);
      if (parent == root_ || parent == None) return window;
      window = parent;
    }
    return std::nullopt;
  }

  bool has_wm_state(Window window) {
    Property state(display_, window, atoms_.wm_state, atoms_.wm_state, 1);
    return state.long_count() > 0;
  }

  // Inside a top-level window, the client a window manager manages (the window carrying
  // WM_STATE, at most two levels down in its frame); the window itself when there is none.
  Window client_of(Window top) {
    if (atoms_.wm_state == None) return top;
    return find_client(top, kFrameDepth).value_or(top);
  }

  std::optional<Window> find_client(Window window, int depth) {
    if (has_wm_state(window)) return window;
    if (depth == 0) return std::nullopt;
    for (Window child : children_of(window)) {
      if (std::optional<Window> found = find_client(child, depth - 1)) return found;
    }
    return std::nullopt;
  }

  std::string legacy_title(const Property& legacy) {
    if (!legacy.has_bytes()) return {};
    if (legacy.type() == XA_STRING) return decode_window_title(latin1_to_utf8(legacy.bytes()));
    if (legacy.type() == atoms_.utf8_string) return decode_window_title(legacy.bytes());
    XTextProperty text = legacy.as_text_property();
    char** list = nullptr;
    int count = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
      if (count > 0 && list[0] != nullptr) title = list[0];
      XFreeStringList(list);
    }
    return decode_window_title(title);
  }

  Display* display_;
  Window root_;
  Display* outer_reading_display_;
  Atoms atoms_;
  std::optional<bool> managed_;
};

}  // namespace

std::unique_ptr<DesktopWindows> open_x11_desktop(const std::string& display_name) {
  const char* name = display_name.empty() ? nullptr : display_name.c_str();
  if (name == nullptr && getenv("DISPLAY") == nullptr) return nullptr;
  install_error_handlers();
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return nullptr;
  return std::make_unique<X11Desktop>(display);
}

X11GameWindowDetector::X11GameWindowDetector(std::string display_name)
    : display_name_(std::move(display_name)) {}

std::optional<std::string> X11GameWindowDetector::find_game_window() {
  std::unique_ptr<DesktopWindows> desktop = open_x11_desktop(display_name_);
  return desktop ? platform::find_game_window(*desktop) : std::nullopt;
}

std::optional<std::uint64_t> X11GameWindowDetector::find_game_window_id() {
  std::unique_ptr<DesktopWindows> desktop = open_x11_desktop(display_name_);
  if (!desktop) return std::nullopt;
  return platform::find_game_window_handle(*desktop);
}

bool X11GameWindowDetector::is_game_foreground() {
  std::unique_ptr<DesktopWindows> desktop = open_x11_desktop(display_name_);
  return desktop ? platform::is_game_foreground(*desktop) : false;
}

std::vector<std::string> X11GameWindowDetector::list_game_lookalikes() {
  std::unique_ptr<DesktopWindows> desktop = open_x11_desktop(display_name_);
  return desktop ? platform::list_game_lookalikes(*desktop) : std::vector<std::string>{};
}

std::unique_ptr<GameWindowDetector> make_game_window_detector() {
  return std::make_unique<X11GameWindowDetector>();
}

}  // namespace korvane::platform
