// The GTK shell on a private X display with openbox: the program's own overlay window, and the
// shell probe (the same shell with a test page) for commands, events, the opener, navigation
// and page storage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/png_encoder.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace korvane::desktop {
namespace {

using korvane::testing::ChildProcess;
using korvane::testing::TempDir;
using korvane::testing::XvfbServer;

constexpr int kWaitMs = 30000;

// A program on the test display with its standard input and output on pipes.
class Driven {
 public:
  Driven(const std::string& program, const std::vector<std::string>& env) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    ChildProcess::Options options;
    options.extra_env = env;
    options.stdin_fd = in[0];
    options.stdout_fd = out[1];
    child_ = ChildProcess::start(program, {program}, options);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Driven() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }

  bool started() const { return child_.has_value(); }
  ChildProcess& child() { return *child_; }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The next line that starts with `prefix`, without it; other lines stay for later asks.
  std::optional<std::string> wait_for(const std::string& prefix) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    do {
      for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i].starts_with(prefix)) {
          std::string hit = pending_[i].substr(prefix.size());
          pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
          return hit;
        }
      }
    } while (read_more(give_up));
    return std::nullopt;
  }
  // Whether a line holds `text` anywhere (log lines carry a time in front).
  bool wait_for_text(const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    do {
      for (const std::string& line : pending_) {
        if (line.find(text) != std::string::npos) return true;
      }
    } while (read_more(give_up));
    return false;
  }

  // Evaluates a script body in a window's page: its result as JSON.
  std::optional<std::string> eval(const std::string& label, const std::string& body) {
    send("eval " + label + " " + body);
    return wait_for("result ");
  }

 private:
  // Reads what the program wrote next; false when it wrote nothing before the deadline.
  bool read_more(std::chrono::steady_clock::time_point give_up) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{out_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    partial_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      pending_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
    return true;
  }

  std::optional<ChildProcess> child_;
  int in_ = -1;
  int out_ = -1;
  std::string partial_;
  std::vector<std::string> pending_;
};

class GtkShellGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XvfbServer::start();
    if (!server_) GTEST_SKIP() << "Xvfb is not installed";
    display_ = XOpenDisplay(server_->display_name().c_str());
    ASSERT_NE(display_, nullptr);
    root_ = DefaultRootWindow(display_);
    XSelectInput(display_, root_, PropertyChangeMask | SubstructureNotifyMask);
    const auto openbox = testing::find_program("openbox");
    if (!openbox) GTEST_SKIP() << "openbox is not installed";
    ChildProcess::Options options;
    options.extra_env = env();
    window_manager_ = ChildProcess::start(*openbox, {"openbox"}, options);
    ASSERT_TRUE(window_manager_.has_value());
    ASSERT_TRUE(wait_until([&] { return !windows_of(root_, "_NET_SUPPORTING_WM_CHECK").empty(); }))
        << "openbox did not come up";
  }

  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    window_manager_.reset();
    server_.reset();
  }

  std::vector<std::string> env() const {
    return {"DISPLAY=" + server_->display_name(),
            "HOME=" + (home_ / "home").string(),
            "XDG_DATA_HOME=" + (home_ / "data").string(),
            "XDG_CACHE_HOME=" + (home_ / "cache").string(),
            "XDG_CONFIG_HOME=" + (home_ / "config").string(),
            "XDG_RUNTIME_DIR=" + home_.path().string(),
            "NO_COLOR=1",
            "GTK_A11Y=none",
            "NO_AT_BRIDGE=1"};
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  bool wait_until(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 100)));
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
      }
    }
    return true;
  }

  std::vector<unsigned long> cardinals(Window window, const char* property, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, atom(property), 0, 1 << 20, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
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
  std::string text(Window window, const char* property, Atom type) {
    std::string out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, atom(property), 0, 4096, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      out.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return out;
  }

  // The managed windows of one process.
  std::vector<Window> clients_of(pid_t pid) {
    std::vector<Window> out;
    for (unsigned long w : windows_of(root_, "_NET_CLIENT_LIST")) {
      auto owner = cardinals(w, "_NET_WM_PID", XA_CARDINAL);
      if (!owner.empty() && owner[0] == static_cast<unsigned long>(pid)) out.push_back(w);
    }
    return out;
  }

  std::unique_ptr<XvfbServer> server_;
  std::optional<ChildProcess> window_manager_;
  Display* display_ = nullptr;
  Window root_ = None;
  TempDir home_;
};

TEST_F(GtkShellGuiTest, ProgramOpensExactlyTheOverlayWindow) {
  Driven program(KV_PROGRAM_PATH, env());
  ASSERT_TRUE(program.started());
  const pid_t pid = program.child().pid();
  Window main = None;
  ASSERT_TRUE(wait_until([&] {
    auto clients = clients_of(pid);
    if (clients.size() != 1) return false;
    main = clients[0];
    return windows_of(root_, "_NET_ACTIVE_WINDOW") == std::vector<unsigned long>{main};
  })) << "no single focused window of the program";

  EXPECT_EQ(text(main, "WM_WINDOW_ROLE", XA_STRING), "main");
  EXPECT_EQ(text(main, "_NET_WM_NAME", atom("UTF8_STRING")), "Korvane DPS Meter");
  Window root = None;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(display_, main, &root, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(width, 400u);
  EXPECT_EQ(height, 300u);
  EXPECT_EQ(depth, 32u) << "transparent windows have an alpha channel";

  // Motif hints: flags with the decorations bit, and no decorations.
  const auto hints = cardinals(main, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
  ASSERT_GE(hints.size(), 3u);
  EXPECT_TRUE(hints[0] & 2u);
  EXPECT_EQ(hints[2], 0u);

  const auto states = cardinals(main, "_NET_WM_STATE", XA_ATOM);
  auto has_state = [&](const char* name) {
    return std::find(states.begin(), states.end(), atom(name)) != states.end();
  };
  EXPECT_TRUE(has_state("_NET_WM_STATE_ABOVE"));
  EXPECT_FALSE(has_state("_NET_WM_STATE_SKIP_TASKBAR")) << "it has a taskbar entry";

  // The window icon: 32 x 32.
  const auto icon = cardinals(main, "_NET_WM_ICON", XA_CARDINAL);
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);

  // Page storage lives under the XDG data folder, nowhere in HOME.
  EXPECT_TRUE(std::filesystem::exists(home_ / "data" / "com.korvane.dps-meter" / "webview"));
}

TEST_F(GtkShellGuiTest, ProgramEndsOnATermSignalWithItsFilesKept) {
  Driven program(KV_PROGRAM_PATH, env());
  ASSERT_TRUE(program.started());
  const pid_t pid = program.child().pid();
  ASSERT_TRUE(wait_until([&] { return clients_of(pid).size() == 1; })) << "no window";
  const auto data = home_ / "data" / "com.korvane.dps-meter";
  ASSERT_TRUE(wait_until([&] {
    return std::filesystem::exists(data / "settings.json") &&
           std::filesystem::is_directory(data / "history");
  })) << "set-up did not write its files";
  const std::string settings = testing::read_file(data / "settings.json");

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(program.child().wait_for_exit(kWaitMs), 0) << "the loop ends, the status is 0";
  EXPECT_EQ(testing::read_file(data / "settings.json"), settings);
  EXPECT_TRUE(std::filesystem::is_directory(data / "history"));
}

TEST_F(GtkShellGuiTest, ProgramWithoutADisplayEndsWithStatus101) {
  std::vector<std::string> no_display = env();
  no_display[0] = "DISPLAY=";
  Driven program(KV_PROGRAM_PATH, no_display);
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.child().wait_for_exit(kWaitMs), std::optional<int>(101));
}

// On a Wayland session GTK would pick its Wayland backend, where keep-above, positions and the
// whole platform layer do nothing: the program asks for X11 whatever the session says, and
// without an X display says so in one line.
TEST_F(GtkShellGuiTest, ProgramRunsOnX11WhateverTheSessionAsksFor) {
  std::vector<std::string> wayland = env();
  wayland.push_back("GDK_BACKEND=wayland");
  wayland.push_back("WAYLAND_DISPLAY=kv-no-such-compositor");
  Driven program(KV_PROGRAM_PATH, wayland);
  ASSERT_TRUE(program.started());
  const pid_t pid = program.child().pid();
  EXPECT_TRUE(wait_until([&] { return clients_of(pid).size() == 1; }))
      << "the meter did not open on the X display";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(program.child().wait_for_exit(kWaitMs), 0);

  // The pages' web processes take the X11 backend too: on the session's own they find no
  // display and the program aborts.
  Driven probe(KV_SHELL_PROBE_PATH, wayland);
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.wait_for("page-ready main "), "{}") << "the page did not load";
  EXPECT_EQ(probe.eval("main", "return 6 * 7;"), "42");
  probe.send("quit");
  EXPECT_EQ(probe.child().wait_for_exit(kWaitMs), std::optional<int>(0));

  std::vector<std::string> no_x = env();
  no_x[0] = "DISPLAY=";
  no_x.push_back("WAYLAND_DISPLAY=wayland-0");
  Driven alone(KV_PROGRAM_PATH, no_x);
  ASSERT_TRUE(alone.started());
  EXPECT_EQ(alone.child().wait_for_exit(kWaitMs), std::optional<int>(101));
}

// Two meters would capture the same traffic and write one settings file and one history: a
// second start brings the running meter to the front and ends with status 0.
TEST_F(GtkShellGuiTest, ASecondStartBringsTheRunningMeterToTheFront) {
  Driven first(KV_PROGRAM_PATH, env());
  ASSERT_TRUE(first.started());
  const pid_t pid = first.child().pid();
  Window main = None;
  ASSERT_TRUE(wait_until([&] {
    auto clients = clients_of(pid);
    if (clients.size() != 1) return false;
    main = clients[0];
    return true;
  }));
  XIconifyWindow(display_, main, DefaultScreen(display_));
  XFlush(display_);
  const auto iconic = [&] {
    const auto state = cardinals(main, "WM_STATE", atom("WM_STATE"));
    return !state.empty() && state[0] == IconicState;
  };
  ASSERT_TRUE(wait_until(iconic));

  Driven second(KV_PROGRAM_PATH, env());
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.child().wait_for_exit(kWaitMs), std::optional<int>(0))
      << "the second start did not end";
  EXPECT_TRUE(clients_of(second.child().pid()).empty());
  EXPECT_TRUE(wait_until([&] { return !iconic(); })) << "the running meter stayed minimised";
  EXPECT_EQ(clients_of(pid).size(), 1u);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(first.child().wait_for_exit(kWaitMs), 0);
}

TEST_F(GtkShellGuiTest, PagesAndBackEndTalkBothWays) {
  Driven probe(KV_SHELL_PROBE_PATH, env());
  ASSERT_TRUE(probe.started());
  EXPECT_EQ(probe.wait_for("setup "), "main");
  ASSERT_EQ(probe.wait_for("page-ready main "), "{}");

  // Replies (at once, from another thread, rejections, unknown names) as the page put them.
  EXPECT_EQ(probe.eval("main",
                       "return ['label', 'runs', 'echo', 'later', 'failure', 'unknown', "
                       "'numbers'].map((id) => document.getElementById(id).textContent);"),
            R"(["main","1","{\"text\":\"안녕 shell\",\"n\":3}","{\"later\":true}",)"
            R"("string: it failed: 실패","Command no_such_command not found","[1,2,3]"])");

  // An event sent from a thread other than the main thread reaches the listener.
  probe.send(R"(emit main greeting {"text":"hello 한글","n":[1,2]})");
  EXPECT_EQ(probe.wait_for("ok"), "");
  EXPECT_EQ(probe.eval("main", "return document.getElementById('event').textContent;"),
            R"("{\"text\":\"hello 한글\",\"n\":[1,2]}")");
  probe.send(R"(emit_all greeting "to everyone")");
  EXPECT_EQ(probe.wait_for("ok"), "");
  EXPECT_EQ(probe.eval("main", "return document.getElementById('event').textContent;"),
            R"("\"to everyone\"")");
  probe.send("emit nowhere greeting null");
  EXPECT_EQ(probe.wait_for("error "), R"(no window labelled "nowhere")");

  // Events nobody listens to are dropped quietly; unlisten stops delivery.
  EXPECT_EQ(probe.eval("main",
                       "let got = 0; const stop = await korvaneShell.listen('tick', () => got++);"
                       "stop(); window.__got = () => got; return typeof stop;"),
            R"("function")");
  probe.send("emit main tick 1");
  EXPECT_EQ(probe.wait_for("ok"), "");
  EXPECT_EQ(probe.eval("main", "return window.__got();"), "0");

  probe.send("quit");
  EXPECT_EQ(probe.child().wait_for_exit(kWaitMs), std::optional<int>(0));
}

TEST_F(GtkShellGuiTest, WindowsByLabelAndTheirPermissions) {
  Driven probe(KV_SHELL_PROBE_PATH, env());
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.wait_for("page-ready main "), "{}");

  probe.send("create main");
  EXPECT_EQ(probe.wait_for("error "), R"(a window labelled "main" already exists)");
  // A window whose label the permission table does not know may not listen.
  probe.send("create intruder");
  EXPECT_EQ(probe.wait_for("ok"), "");
  EXPECT_EQ(probe.wait_for("page-ready intruder "),
            R"({"error":"Command plugin:event|listen not allowed by ACL"})");
  EXPECT_EQ(probe.eval("intruder", "return korvaneShell.label;"), R"("intruder")");
  probe.send("labels");
  EXPECT_EQ(probe.wait_for("labels "), "main,intruder");
  // A program window may read its own window but not show it.
  EXPECT_EQ(probe.eval("main", "return await korvaneShell.invoke('plugin:window|inner_size');"),
            R"({"width":400,"height":300})");
  EXPECT_EQ(probe.eval("main",
                       "try { await korvaneShell.invoke('plugin:window|show'); return 'shown'; }"
                       " catch (e) { return e; }"),
            R"("Command plugin:window|show not allowed by ACL")");
  // The page interface cannot be replaced by the page.
  EXPECT_EQ(probe.eval("main",
                       "window.korvaneShell = null; korvaneShell.label = 'x';"
                       "return korvaneShell.label;"),
            R"("main")");
}

// The shell counts the pictures each web view draws: none while its page stands still, one
// for each change the page shows.
TEST_F(GtkShellGuiTest, TheShellCountsThePicturesEachWindowDraws) {
  Driven probe(KV_SHELL_PROBE_PATH, env());
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.wait_for("page-ready main "), "{}");
  auto pictures = [&]() -> long {
    probe.send("pictures main");
    const auto count = probe.wait_for("pictures ");
    return count ? std::stol(*count) : -1;
  };
  // The page has shown itself once it draws nothing more for half a second.
  long still = pictures();
  for (int look = 0; look < 40; ++look) {
    probe.eval("main", "await new Promise((done) => setTimeout(done, 500)); return 0;");
    const long now = pictures();
    if (now == still) break;
    still = now;
  }
  ASSERT_GT(still, 0);
  probe.eval("main", "await new Promise((done) => setTimeout(done, 1000)); return 0;");
  EXPECT_EQ(pictures(), still) << "pictures drawn while the page stood still";

  // Five changes 150 ms apart, then the frame after the last.
  EXPECT_EQ(probe.eval("main",
                       "for (let n = 1; n <= 5; n++) {"
                       "  document.getElementById('event').textContent = 'change ' + n;"
                       "  await new Promise((done) => setTimeout(done, 150)); }"
                       "await new Promise((done) => requestAnimationFrame(() => "
                       "requestAnimationFrame(done)));"
                       "return document.getElementById('event').textContent;"),
            R"("change 5")");
  EXPECT_GE(pictures() - still, 5);

  probe.send("pictures nowhere");
  EXPECT_EQ(probe.wait_for("error "), R"(no window labelled "nowhere")");
}

// WebKitGTK ignores "app-region": the shell reads the page's style sheets itself. A press on a
// drag region never reaches the page and moves the window while the button is held; a no-drag
// hole, a rule that loses on specificity, a media query that does not hold and a rule inside a
// string leave the press to the page. Pages cannot reach the shell's move channel.
TEST_F(GtkShellGuiTest, DragRegionsOfThePageMoveItsWindow) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
    GTEST_SKIP() << "the display has no XTest";
  }
  Driven probe(KV_SHELL_PROBE_PATH, env());
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.wait_for("page-ready main "), "{}");
  probe.send("create regions regions.html");
  ASSERT_EQ(probe.wait_for("ok"), "");
  probe.send("xid regions");
  const auto xid = probe.wait_for("xid ");
  ASSERT_TRUE(xid);
  const Window regions = std::stoul(*xid);
  ASSERT_EQ(probe.wait_for("page-ready regions "), "{}");
  EXPECT_EQ(probe.eval("regions", "return typeof window.webkit.messageHandlers.korvaneShellMove;"),
            R"("undefined")");
  ASSERT_EQ(probe.eval("regions",
                       "window.__seen = [];"
                       "window.addEventListener('mousedown', (e) => {"
                       "  const t = e.target.nodeType === 1 ? e.target : e.target.parentElement;"
                       "  window.__seen.push(t.id); }, true);"
                       "return true;"),
            "true");

  // Where an element is on the screen: a few pixels in from its left edge, half way down.
  const auto point_of = [&](const std::string& id) -> std::optional<std::pair<int, int>> {
    auto at = probe.eval("regions", "const r = document.getElementById('" + id +
                                        "').getBoundingClientRect();"
                                        "return [Math.round(r.left + Math.min(4, r.width / 2)),"
                                        " Math.round(r.top + r.height / 2)];");
    int x = 0, y = 0;
    if (!at || std::sscanf(at->c_str(), "[%d,%d]", &x, &y) != 2) return std::nullopt;
    int sx = 0, sy = 0;
    Window child = None;
    XTranslateCoordinates(display_, regions, root_, x, y, &sx, &sy, &child);
    return std::pair{sx, sy};
  };
  const auto pointer_to = [&](std::pair<int, int> at) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), at.first, at.second, CurrentTime);
    XSync(display_, False);
  };
  const auto button = [&](bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
  };

  struct Case {
    std::string id;
    bool drag;
  };
  const std::vector<Case> cases = {
      {"bar", true},    {"barText", true}, {"barButton", false}, {"zoneItem", true},
      {"media", false}, {"inline", true},  {"quoted", false},    {"plain", false},
  };
  std::string expected = "[";
  for (const Case& c : cases) {
    const auto at = point_of(c.id);
    ASSERT_TRUE(at) << c.id;
    pointer_to(*at);
    button(true);
    button(false);
    if (!c.drag) expected += std::string(expected.size() > 1 ? "," : "") + "\"" + c.id + "\"";
  }
  expected += "]";
  // Presses reach the page in order: once the last one is there, all are.
  std::optional<std::string> seen;
  for (int attempt = 0; attempt < 100; ++attempt) {
    seen = probe.eval("regions",
                      "await new Promise((r) => setTimeout(r, 20));"
                      "return window.__seen;");
    if (seen && seen->find("\"plain\"") != std::string::npos) break;
  }
  EXPECT_EQ(seen, expected);

  // Held and moved, a press on the bar moves the window with the pointer. The window manager
  // moves it by where the pointer is from the press: the pointer is nudged until the move runs.
  const auto start = point_of("bar");
  ASSERT_TRUE(start);
  const auto origin = [&] {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display_, regions, root_, 0, 0, &x, &y, &child);
    return std::pair{x, y};
  };
  const auto before = origin();
  const std::pair target{start->first + 100, start->second + 60};
  pointer_to(*start);
  button(true);
  int nudge = 0;
  EXPECT_TRUE(wait_until([&] {
    pointer_to({target.first + nudge++ % 2, target.second});
    return origin().second == before.second + 60;
  })) << "the window did not follow the drag";
  pointer_to(target);
  button(false);
  EXPECT_TRUE(wait_until([&] {
    return origin() == std::pair{before.first + 100, before.second + 60};
  }));

  probe.send("quit");
  EXPECT_EQ(probe.child().wait_for_exit(kWaitMs), std::optional<int>(0));
}

TEST_F(GtkShellGuiTest, LinksGoToTheOpenerAndNavigationStaysHome) {
  Driven probe(KV_SHELL_PROBE_PATH, env());
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.wait_for("page-ready main "), "{}");

  EXPECT_EQ(probe.eval("main", "return await korvaneShell.openUrl('https://example.invalid/a b');"),
            "null");
  EXPECT_EQ(probe.wait_for("opened "), "https://example.invalid/a b");
  EXPECT_EQ(probe.eval("main",
                       "try { await korvaneShell.openUrl('javascript:alert(1)'); return 'opened'; }"
                       " catch (e) { return e; }"),
            R"x("Not allowed to open url javascript:alert(1)")x");

  // The link-click script: a "_blank" link with an allowed scheme goes to the opener.
  EXPECT_EQ(probe.eval("main",
                       "const a = document.createElement('a');"
                       "a.href = 'https://example.invalid/link'; a.target = '_blank';"
                       "a.textContent = 'link'; document.body.appendChild(a); a.click();"
                       "return 1;"),
            "1");
  EXPECT_EQ(probe.wait_for("opened "), "https://example.invalid/link");

  // Leaving the program's own origin is refused; the page stays where it is.
  EXPECT_EQ(
      probe.eval("main", "window.location.href = 'http://127.0.0.1:65535/elsewhere'; return 1;"),
      "1");
  EXPECT_TRUE(
      probe.wait_for_text("navigation to http://127.0.0.1:65535/elsewhere refused in window main"));
  EXPECT_EQ(probe.eval("main", "return location.href;"), R"("korvane://localhost/index.html")");
  // No page opens windows of its own.
  EXPECT_EQ(probe.eval("main", "return window.open('korvane://localhost/index.html') === null;"),
            "true");
  probe.send("labels");
  EXPECT_EQ(probe.wait_for("labels "), "main");
}

// Reads the clipboard as `target` as any other X client would: ConvertSelection, then the
// property, following an incremental (INCR) transfer for a large value.
std::optional<std::string> read_clipboard(Display* display, const char* target) {
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const Atom property = XInternAtom(display, "KV_CLIPBOARD", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                    XInternAtom(display, target, False), property, window, CurrentTime);
  XFlush(display);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  auto next = [&](int type, XEvent& event) {
    while (std::chrono::steady_clock::now() < give_up) {
      if (XCheckTypedWindowEvent(display, window, type, &event)) return true;
      pollfd ready{ConnectionNumber(display), POLLIN, 0};
      poll(&ready, 1, 50);
    }
    return false;
  };
  auto take = [&](Atom& type) {
    std::string bytes;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 28, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
      bytes.assign(reinterpret_cast<char*>(data), count * static_cast<unsigned long>(format / 8));
      XFree(data);
    }
    return bytes;
  };
  std::optional<std::string> value;
  XEvent event;
  if (next(SelectionNotify, event) && event.xselection.property != None) {
    // The property's own creation was announced before the notice: not a part.
    while (XCheckTypedWindowEvent(display, window, PropertyNotify, &event)) {
    }
    Atom type = None;
    std::string first = take(type);
    if (type != incr) {
      value = std::move(first);
    } else {
      value.emplace();
      while (next(PropertyNotify, event)) {
        if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) continue;
        std::string part = take(type);
        if (part.empty()) break;
        *value += part;
      }
    }
  }
  XDestroyWindow(display, window);
  return value;
}

TEST_F(GtkShellGuiTest, TheClipboardServesAScreenshotToOtherClients) {
  Driven probe(KV_SHELL_PROBE_PATH, env());
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.wait_for("page-ready main "), "{}");
  auto clients = clients_of(probe.child().pid());
  ASSERT_EQ(clients.size(), 1u);
  probe.send("xid main");
  EXPECT_EQ(probe.wait_for("xid "), std::to_string(clients[0]));
  probe.send("xid nowhere");
  EXPECT_EQ(probe.wait_for("error "), R"(no window labelled "nowhere")");

  // Noise does not compress: the picture is far larger than one selection transfer (INCR).
  const std::uint32_t width = 800, height = 600;
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(seed >> 16);
  }
  auto encoded = platform::encode_png(width, height, rgba);
  const auto& png = std::get<platform::PngBytes>(encoded);
  ASSERT_GT(png.size(), 1u << 20);
  const std::string file = (home_ / "shot.png").string();
  testing::write_file(file,
                      std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));

  probe.send("clipboard main " + file);
  ASSERT_EQ(probe.wait_for("ok"), "");
  const std::optional<std::string> read = read_clipboard(display_, "image/png");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), png.size());
  EXPECT_TRUE(*read == std::string(png.begin(), png.end()));
  // Asked twice, the owner serves it again.
  EXPECT_EQ(read_clipboard(display_, "image/png")->size(), png.size());
  EXPECT_FALSE(read_clipboard(display_, "text/plain").has_value());
  probe.send("quit");
}

TEST_F(GtkShellGuiTest, ClickThroughShapesTheWindowsInput) {
  Driven probe(KV_SHELL_PROBE_PATH, env());
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.wait_for("page-ready main "), "{}");
  auto clients = clients_of(probe.child().pid());
  ASSERT_EQ(clients.size(), 1u);
  const Window main = clients[0];
  auto input_rects = [&] {
    int count = 0, ordering = 0;
    std::vector<std::string> out;
    XRectangle* rects = XShapeGetRectangles(display_, main, ShapeInput, &count, &ordering);
    for (int i = 0; i < count; ++i) {
      out.push_back(std::to_string(rects[i].x) + "," + std::to_string(rects[i].y) + " " +
                    std::to_string(rects[i].width) + "x" + std::to_string(rects[i].height));
    }
    if (rects) XFree(rects);
    return out;
  };
  struct Case {
    std::string command;
    std::vector<std::string> rects;
  };
  const std::vector<Case> cases = {
      {"ignore main 1", {}},
      {"shape main 10,20,40,30", {}},  // still ignoring: the shape waits
      {"ignore main 0", {"10,20 40x30"}},
      {"shape main 0,0,5,5 100,50,20,10", {"0,0 5x5", "100,50 20x10"}},
      {"shape main", {}},
      {"shape main none", {"0,0 400x300"}},
  };
  for (const Case& c : cases) {
    probe.send(c.command);
    EXPECT_EQ(probe.wait_for("ok"), "") << c.command;
    EXPECT_TRUE(wait_until([&] { return input_rects() == c.rects; })) << c.command;
    EXPECT_EQ(input_rects(), c.rects) << c.command;
  }
  probe.send("ignore nowhere 1");
  EXPECT_EQ(probe.wait_for("error "), R"(no window labelled "nowhere")");
}

TEST_F(GtkShellGuiTest, PageStorageSurvivesARestart) {
  for (const char* expected : {"1", "2"}) {
    Driven probe(KV_SHELL_PROBE_PATH, env());
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.wait_for("page-ready main "), "{}");
    EXPECT_EQ(probe.eval("main", "return document.getElementById('runs').textContent;"),
              std::string("\"") + expected + "\"");
    probe.send("quit");
    EXPECT_EQ(probe.child().wait_for_exit(kWaitMs), std::optional<int>(0));
  }
}

}  // namespace
}  // namespace korvane::desktop
