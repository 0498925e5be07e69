#pragma once
// The application probe under Xvfb with openbox, shared by the overlay and desktop GUI tests:
// the probe's pages and windows, and what the X server says of them.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/line_probe.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace korvane::app {

using namespace std::chrono_literals;
using korvane::testing::ChildProcess;
using korvane::testing::LineProbe;
using korvane::testing::TempDir;
using korvane::testing::XvfbServer;

constexpr auto kWait = 60s;

class OverlayGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XvfbServer::start(screen_);
    if (!server_) GTEST_SKIP() << "Xvfb is not installed";
    display_ = XOpenDisplay(server_->display_name().c_str());
    ASSERT_NE(display_, nullptr);
    // The probe's windows come and go while the test reads them: a window gone between the
    // list and the read is no failure (Xlib's own handler would end the test process).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    root_ = DefaultRootWindow(display_);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
      GTEST_SKIP() << "the display has no XTest";
    }
    window_manager_ = server_->run("openbox");
    if (!window_manager_) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(wait_until([&] { return !windows_of(root_, "_NET_SUPPORTING_WM_CHECK").empty(); }))
        << "openbox did not come up";
  }

  void TearDown() override {
    probe_.reset();
    if (display_ != nullptr) XCloseDisplay(display_);
    window_manager_.reset();
    server_.reset();
  }

  std::vector<std::string> env() const {
    const std::string root = home_.path().string();
    return {"DISPLAY=" + server_->display_name(),
            "HOME=" + root,
            "XDG_DATA_HOME=" + root + "/data",
            "XDG_CACHE_HOME=" + root + "/cache",
            "XDG_CONFIG_HOME=" + root + "/config",
            "XDG_RUNTIME_DIR=" + root,
            "NO_COLOR=1",
            "GTK_A11Y=none",
            "NO_AT_BRIDGE=1"};
  }

  // Events of the test's own windows are looked at while waiting.
  bool wait_until(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + kWait;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ButtonPress) presses_.push_back(event.xbutton);
      }
      if (condition()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    }
  }

  std::vector<unsigned long> cardinals(Window window, const char* property, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1 << 20,
                           False, type, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
      }
      XFree(data);
    }
    return out;
  }
  std::vector<unsigned long> windows_of(Window window, const char* property) {
    return cardinals(window, property, XA_WINDOW);
  }
  std::string title_of(Window window) {
    std::string out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 4096,
                           False, XInternAtom(display_, "UTF8_STRING", False), &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      out.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return out;
  }
  // The probe's managed window with this title.
  std::optional<Window> client_titled(const std::string& title) {
    for (unsigned long w : windows_of(root_, "_NET_CLIENT_LIST")) {
      auto owner = cardinals(w, "_NET_WM_PID", XA_CARDINAL);
      if (owner.empty() || owner[0] != static_cast<unsigned long>(probe_->child().pid())) continue;
      if (title_of(w) == title) return w;
    }
    return std::nullopt;
  }

  std::vector<std::string> input_rects(Window window) {
    int count = 0, ordering = 0;
    std::vector<std::string> out;
    XRectangle* rects = XShapeGetRectangles(display_, window, ShapeInput, &count, &ordering);
    for (int i = 0; i < count; ++i) {
      out.push_back(std::to_string(rects[i].x) + "," + std::to_string(rects[i].y) + " " +
                    std::to_string(rects[i].width) + "x" + std::to_string(rects[i].height));
    }
    if (rects) XFree(rects);
    return out;
  }

  // Runs a script in a page; retried while the page is still loading or being replaced.
  std::optional<std::string> eval(const std::string& label, const std::string& body) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (!probe_->send("eval " + label + " " + body)) return std::nullopt;
      auto answer = probe_->wait_for_any({"result ", "error "}, kWait);
      if (!answer) return std::nullopt;
      if (answer->starts_with("result ")) return answer->substr(7);
      pause_briefly();
    }
    return std::nullopt;
  }
  // Between two tries of a page that is not there yet.
  static void pause_briefly() { poll(nullptr, 0, 100); }
  bool page_ready(const std::string& label) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      auto answer = eval(label,
                         "await new Promise((r) => setTimeout(r, 100));"
                         "return location.protocol === 'korvane:' && !!window.korvaneShell;");
      if (answer == "true") return true;
    }
    return false;
  }

  void move_pointer(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
  }
  void click() {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  void activate(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: honoured at once
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }
  // Returns once openbox has handled every request sent before: it answers a frame-extents
  // request with a property on a window of the test's own.
  bool window_manager_caught_up() {
    const Window probe = XCreateSimpleWindow(display_, root_, 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display_, probe, PropertyChangeMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
    event.xclient.format = 32;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    const bool answered =
        wait_until([&] { return !cardinals(probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty(); });
    XDestroyWindow(display_, probe);
    return answered;
  }

  std::ptrdiff_t stacking_index(Window window) {
    const auto order = windows_of(root_, "_NET_CLIENT_LIST_STACKING");
    const auto at = std::find(order.begin(), order.end(), window);
    return at == order.end() ? -1 : at - order.begin();
  }

  // Outer top-left corner on the screen (the frame's, the meter has none).
  std::pair<int, int> frame_origin(Window window) {
    Window frame = window;
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, frame, &root, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == root_ || parent == 0) break;
      frame = parent;
    }
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, frame, root_, 0, 0, &x, &y, &child);
    return {x, y};
  }
  XWindowAttributes attributes(Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, window, &a);
    return a;
  }

  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
  }

  // The point (screen) at the middle of an element's rectangle in the page of `label`.
  std::optional<std::pair<int, int>> element_point(Window window, const std::string& label,
                                                   const std::string& selector) {
    auto rect = eval(label, "const r = document.querySelector('" + selector +
                                "').getBoundingClientRect();"
                                "return [Math.round(r.left + Math.min(r.width / 2, 40)),"
                                " Math.round(r.top + r.height / 2)];");
    int x = 0, y = 0;
    if (!rect || std::sscanf(rect->c_str(), "[%d,%d]", &x, &y) != 2) return std::nullopt;
    int sx = 0, sy = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, root_, x, y, &sx, &sy, &child);
    return std::pair{sx, sy};
  }

  // A window of the test's own under every other, covering the screen, left alone by the
  // window manager; `attributes` adds to what it is built with (value_mask says what).
  Window window_under_all(XSetWindowAttributes attributes, unsigned long value_mask) {
    int width = 0, height = 0;
    std::sscanf(screen_.c_str(), "%dx%d", &width, &height);
    attributes.override_redirect = True;
    const Window under = XCreateWindow(
        display_, root_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | value_mask, &attributes);
    XMapWindow(display_, under);
    XLowerWindow(display_, under);
    XSync(display_, False);
    return under;
  }

  // The screen as it is now, to KV_KEEP_SCREENSHOTS/<name>.png when that folder is set.
  void keep_screenshot(const std::string& name) {
    const char* folder = std::getenv("KV_KEEP_SCREENSHOTS");
    if (folder == nullptr) return;
    int width = 0, height = 0;
    std::sscanf(screen_.c_str(), "%dx%d", &width, &height);
    probe_->send(std::string("screenshot ") + folder + "/" + name + ".png " +
                 std::to_string(width) + " " + std::to_string(height));
    EXPECT_TRUE(probe_->wait_for_any({"screenshot ok"}, kWait));
  }

  void start_probe(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = env();
    environment.insert(environment.end(), extra.begin(), extra.end());
    probe_.emplace(KV_APP_PROBE_PATH, environment);
    ASSERT_TRUE(probe_->started());
    ASSERT_TRUE(probe_->wait_for_any({"setup done"}, kWait)) << "set-up did not run";
    ASSERT_TRUE(page_ready("main")) << "the page of main did not load";
  }

  // Room for the settings window's 760 x 820 without the window manager fitting it.
  std::string screen_ = "1280x1024x24";
  std::unique_ptr<XvfbServer> server_;
  std::optional<ChildProcess> window_manager_;
  std::optional<LineProbe> probe_;
  Display* display_ = nullptr;
  Window root_ = 0;
  TempDir home_;
  std::vector<XButtonEvent> presses_;
};

}  // namespace korvane::app
