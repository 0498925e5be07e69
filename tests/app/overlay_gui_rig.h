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

  // The whole screen as a PNG in KV_KEEP_SCREENSHOTS, when it is set.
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
