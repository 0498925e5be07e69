/*
 * Checks how the game's window is found, how look-alikes are listed and how the foreground is
 * decided, on an X server whose windows and owning processes the tests make themselves. The
 * fixture's connection builds the desktop; the detectors get only the display name and read over
 * their own connection, so a change has to be synced before it is looked at. Most cases go through
 * the detector, some through the desktop layer beneath it, the command line tool or the plain text
 * rules for Wine. Two tests take the window or the server away between listing and reading, where
 * empty answers are expected.
 */
#include "platform/linux/x11_window_detector.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/linux/x11_window_owner.h"
#include "support/child_process.h"
#include "support/stand_in_process.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korvane::platform {
namespace {

using testing::ChildProcess;
using testing::StandInProcess;
using testing::XvfbServer;

// What a test window carries. Properties not given are not set at all.
struct WindowSpec {
  // The setters return the spec itself so that calls can be chained. A chain that starts at
  // window() refers to a temporary: pass it on or copy it within the same expression, and do not
  // keep the reference.
  WindowSpec& title(std::string text) {
    net_wm_name = std::move(text);
    return *this;
  }
  WindowSpec& latin1_title(std::string text) {
    wm_name = std::move(text);
    return *this;
  }
  WindowSpec& owner(long process) {
    pid = process;
    return *this;
  }
  WindowSpec& unmapped() {
    mapped = false;
    return *this;
  }
  WindowSpec& manager_state(long state) {
    wm_state = state;
    return *this;
  }

  // Unset and empty differ: without a value the property is missing from the window altogether.
  std::optional<std::string> net_wm_name;  // UTF8_STRING
  std::optional<std::string> wm_name;      // STRING (Latin-1)
  // 0 leaves _NET_WM_PID unset, so the window names no owner.
  long pid = 0;
  bool mapped = true;
  std::optional<long> wm_state;  // as a window manager sets it
};

WindowSpec window() {
  return WindowSpec();
}

// Each test has its own server, one client connection for building windows, and two running
// processes that can own them. No window manager runs unless a test starts one.
class X11WindowDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XvfbServer::start();
    if (!server_) GTEST_SKIP() << "Xvfb is not installed";
    display_ = XOpenDisplay(server_->display_name().c_str());
    ASSERT_NE(display_, nullptr);
    root_ = DefaultRootWindow(display_);
    // Asks for an event whenever a property of the root changes. That is what wakes wait_until
    // when a window manager updates its lists there.
    XSelectInput(display_, root_, PropertyChangeMask);
    // Poses as a game under Wine: the file has the name of Wine's loader and the first argument is
    // the Windows path, so windows it owns are reported with exe "AION2.exe".
    wine_ = std::make_unique<StandInProcess>(
        dir_ / "wine64-preloader",
        std::vector<std::string>{"C:\\Games\\AION2\\AION2.exe", "-lang", "en"});
    // A native program with "aion" in its name: enough for a look-alike, not for the game.
    helper_ = std::make_unique<StandInProcess>(dir_ / "aion-helper",
                                               std::vector<std::string>{"aion-helper"});
    // A pid of 0 means the process did not start; in a WindowSpec it would silently mean "no
    // owner".
    ASSERT_NE(wine_->pid(), 0);
    ASSERT_NE(helper_->pid(), 0);
  }

  void TearDown() override {
    // Clients go before the server. Xlib's default handler ends the whole process when a
    // connection breaks, so the display must be closed while the server still runs.
    if (display_ != nullptr) XCloseDisplay(display_);
    window_manager_.reset();
    server_.reset();
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  // Format 8 means bytes, and the length travels with them; no closing NUL is stored.
  void set_text(Window window, Atom property, Atom type, const std::string& text) {
    XChangeProperty(display_, window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  }
  // For format 32 Xlib reads its items as C longs, also where long has 64 bits, so the address of
  // a long is right here and that of a 32-bit integer would not be.
  void set_cardinal(Window window, Atom property, Atom type, long value) {
    XChangeProperty(display_, window, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }

  Window create(const WindowSpec& spec, Window parent = None) {
    Window window =
        XCreateSimpleWindow(display_, parent == None ? root_ : parent, 0, 0, 40, 30, 0, 0, 0);
    if (spec.net_wm_name) {
      set_text(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), *spec.net_wm_name);
    }
    if (spec.wm_name) set_text(window, XA_WM_NAME, XA_STRING, *spec.wm_name);
    if (spec.pid != 0) set_cardinal(window, atom("_NET_WM_PID"), XA_CARDINAL, spec.pid);
    if (spec.wm_state) set_cardinal(window, atom("WM_STATE"), atom("WM_STATE"), *spec.wm_state);
    // Mapped last, so the window already carries its properties when it appears.
    if (spec.mapped) XMapWindow(display_, window);
    // Waits for the server, because the detector reads over another connection and could otherwise
    // miss the window or its properties.
    XSync(display_, False);
    return window;
  }

  // X accepts only a viewable window here, or the special values None and PointerRoot, so a window
  // must be mapped before it gets the focus.
  void focus(Window window) {
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }

  // Waits, on the server's own notifications, until the condition holds.
  bool wait_until(const std::function<bool()>& condition) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      // Sleeps at most 100 ms at a time. The condition may itself talk to the server, and Xlib
      // then moves waiting events from the socket into its own queue, where poll cannot see them;
      // the short sleep makes sure the condition is tried again.
      poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 100)));
      // The events' content does not matter, but they have to be read: left on the socket they
      // would make each poll return at once.
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
      }
    }
    return true;
  }

  // Reads a list of windows from a root property, up to 4096 entries. A property that is missing
  // or holds another type gives an empty list.
  std::vector<Window> root_windows(const char* property) {
    std::vector<Window> out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, root_, atom(property), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        // Format 32 data comes back as an array of unsigned long, whatever the width of long.
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
      }
      XFree(data);
    }
    return out;
  }

  X11GameWindowDetector detector() const { return X11GameWindowDetector(server_->display_name()); }

  testing::TempDir dir_;
  std::unique_ptr<XvfbServer> server_;
  // Filled only by the test that runs a window manager.
  std::optional<ChildProcess> window_manager_;
  Display* display_ = nullptr;
  Window root_ = None;
  std::unique_ptr<StandInProcess> wine_;
  std::unique_ptr<StandInProcess> helper_;
};

TEST_F(X11WindowDetectorTest, TreeWalkFindsTheGameByTitleAndListsLookalikes) {
  create(window().title("Text Editor").owner(getpid()));
  // Found although it is not mapped: a title match does not ask for a shown window.
  create(window().title("AION2 - Daeva").unmapped());
  create(window().title("Aion2 Launcher").owner(wine_->pid()));
  // Byte E9 is Latin-1 for e acute; the list must give it as UTF-8, C3 A9.
  create(window().latin1_title("Aion F\xe9rum"));
  create(window().owner(helper_->pid()));
  // _NET_WM_NAME wins over WM_NAME, so "Steam" is the title and the window is no look-alike.
  create(window().title("Steam").latin1_title("aion ignored when _NET_WM_NAME is set"));
  Window compound = create(window());
  // ESC - A selects Latin-1 for the upper half of the bytes. The escape has to vanish from the
  // title and each E9 has to become C3 A9.
  set_text(compound, XA_WM_NAME, atom("COMPOUND_TEXT"), "Aion compound \x1b-A\xe9t\xe9");
  XSync(display_, False);

  X11GameWindowDetector windows = detector();
  EXPECT_EQ(windows.find_game_window(), "AION2 - Daeva");
  // Expected in the order of creation. "Text Editor" and "Steam" are missing, having "aion"
  // neither in the title that counts nor in an executable's name.
  EXPECT_EQ(windows.list_game_lookalikes(),
            (std::vector<std::string>{
                R"(title="AION2 - Daeva" exe="" visible=false)",
                R"(title="Aion2 Launcher" exe="AION2.exe" visible=true)",
                "title=\"Aion F\xc3\xa9rum\" exe=\"\" visible=true",
                R"(title="" exe="aion-helper" visible=true)",
                "title=\"Aion compound \xc3\xa9t\xc3\xa9\" exe=\"\" visible=true",
            }));
}

// The title "Aion2" is not enough by itself, as the last case shows with another owner, so here
// the executable decides. It counts only for a window with a title that is mapped or, in the state
// its manager set, minimised.
TEST_F(X11WindowDetectorTest, ExecutablePassNeedsAShownWindowWithATitle) {
  struct Case {
    const char* name;
    WindowSpec spec;
    std::optional<std::string> expected;
  };
  const long wine = wine_->pid();
  const Case cases[] = {
      {"mapped", window().title("Aion2").owner(wine), "Aion2"},
      {"unmapped", window().title("Aion2").owner(wine).unmapped(), std::nullopt},
      {"minimised by a window manager",
       window().title("Aion2").owner(wine).unmapped().manager_state(IconicState), "Aion2"},
      {"withdrawn", window().title("Aion2").owner(wine).unmapped().manager_state(WithdrawnState),
       std::nullopt},
      {"no title", window().owner(wine), std::nullopt},
      {"other executable", window().title("Aion2").owner(helper_->pid()), std::nullopt},
  };
  for (const Case& c : cases) {
    Window window = create(c.spec);
    EXPECT_EQ(detector().find_game_window(), c.expected) << c.name;
    // Removed before the next case, which must see no window but its own.
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }
}

TEST_F(X11WindowDetectorTest, ForegroundFollowsTheInputFocus) {
  Window game = create(window().title("AION2").owner(getpid()));
  // Has neither title nor owner, so it counts only if the detector climbs from the focused window
  // to the game around it.
  Window game_part = create(window(), game);
  // Enough for the foreground, although the search for the game's window above turns down an
  // untitled one.
  Window untitled_game = create(window().owner(wine_->pid()));
  Window editor = create(window().title("Editor").owner(helper_->pid()));
  struct Case {
    const char* name;
    Window focus;
    bool expected;
  };
  const Case cases[] = {
      {"nothing focused", PointerRoot, false},
      {"the game", game, true},
      {"a window inside the game", game_part, true},
      {"the game's executable without a title", untitled_game, true},
      {"another program", editor, false},
      {"no focus at all", None, false},
  };
  for (const Case& c : cases) {
    focus(c.focus);
    EXPECT_EQ(detector().is_game_foreground(), c.expected) << c.name;
  }
}

TEST_F(X11WindowDetectorTest, WindowsThatVanishMidReadAnswerEmpty) {
  Window gone = create(window().title("AION2").owner(wine_->pid()));
  create(window().title("Aion notes"));

  std::unique_ptr<DesktopWindows> desktop = open_x11_desktop(server_->display_name());
  ASSERT_NE(desktop, nullptr);
  std::vector<WindowHandle> listed = desktop->list_windows();
  ASSERT_EQ(listed.size(), 2u);
  // Destroyed after it was listed, so the handle now names nothing. Xlib's default handler would
  // end the process on the resulting BadWindow error; the reads have to catch it and answer empty.
  XDestroyWindow(display_, gone);
  XSync(display_, False);

  EXPECT_EQ(desktop->window_title(listed[0]), "");
  EXPECT_EQ(desktop->window_exe_path(listed[0]), std::nullopt);
  EXPECT_FALSE(desktop->is_window_visible(listed[0]));
  EXPECT_EQ(desktop->window_title(listed[1]), "Aion notes");
  EXPECT_EQ(list_game_lookalikes(*desktop),
            (std::vector<std::string>{R"(title="Aion notes" exe="" visible=true)"}));
}

TEST_F(X11WindowDetectorTest, WindowManagerClientsAndActiveWindow) {
  create(window().title("AION2 hidden").unmapped());
  Window editor = create(window().title("Editor").owner(helper_->pid()));
  Window game = create(window().title("Aion2 Launcher").owner(wine_->pid()));
  // Started after the windows exist, the manager takes over every mapped window in its
  // start-up scan (maps during its start-up could be missed).
  window_manager_ = server_->run("openbox");
  if (!window_manager_) GTEST_SKIP() << "openbox is not installed";
  // Waits until the manager has published both mapped windows; before that the list could be
  // missing or incomplete.
  ASSERT_TRUE(wait_until([&] { return root_windows("_NET_CLIENT_LIST").size() == 2; }));

  // The window manager only lists what it manages, so the hidden window is not seen; the
  // game is found through its executable, inside the manager's frame.
  X11GameWindowDetector windows = detector();
  EXPECT_EQ(windows.find_game_window(), "Aion2 Launcher");
  EXPECT_EQ(windows.list_game_lookalikes(),
            (std::vector<std::string>{R"(title="Editor" exe="aion-helper" visible=true)",
                                      R"(title="Aion2 Launcher" exe="AION2.exe" visible=true)"}));

  // Goes to the game and away again with one detector, so an answer kept from an earlier call
  // would show.
  for (Window front : {editor, game, editor}) {
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = front;
    activate.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2;  // from a pager: honoured at once
    // Sent to the root with both substructure masks, which is how a request reaches the window
    // manager rather than the window itself.
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &activate);
    XFlush(display_);
    // The manager acts in its own time, so the detector is asked only once the root names the new
    // active window.
    ASSERT_TRUE(wait_until([&] {
      std::vector<Window> active = root_windows("_NET_ACTIVE_WINDOW");
      return active.size() == 1 && active[0] == front;
    }));
    EXPECT_EQ(windows.is_game_foreground(), front == game);
  }
}

// "wine explorer /desktop=Default,800x600 AION2.exe": the only window on the desktop is the
// virtual desktop's, owned by Wine's explorer.exe; the game runs in the same Wine prefix.
TEST_F(X11WindowDetectorTest, AGameInsideAWineVirtualDesktopIsFoundByItsPrefix) {
  const std::string prefix = "WINEPREFIX=" + (dir_ / "prefix").string();
  StandInProcess explorer(dir_ / "wine64-preloader-desktop",
                          {"C:\\windows\\system32\\explorer.exe", "/desktop=Default,800x600"},
                          {prefix});
  // A game that runs in another prefix, which must not turn this desktop into the game's window.
  StandInProcess other_prefix_game(dir_ / "wine64-preloader-other", {"C:\\Games\\AION2.exe"},
                                   {"WINEPREFIX=" + (dir_ / "elsewhere").string()});
  ASSERT_NE(explorer.pid(), 0);
  ASSERT_NE(other_prefix_game.pid(), 0);
  // The fixture's own game process runs in no prefix of its own: the test's HOME/.wine.
  const Window desktop = create(window().title("Default - Wine desktop").owner(explorer.pid()));
  focus(desktop);
  X11GameWindowDetector windows = detector();
  EXPECT_EQ(windows.find_game_window(), std::nullopt) << "no game in the desktop's prefix";
  EXPECT_FALSE(windows.is_game_foreground());

  // The trailing slash checks that both spellings count as one prefix. The game owns no window,
  // and the detector made before it started has to notice it, so processes are looked up afresh.
  StandInProcess game(dir_ / "wine-preloader", {"C:\\Games\\AION2\\AION2.exe"}, {prefix + "/"});
  ASSERT_NE(game.pid(), 0);
  EXPECT_EQ(windows.find_game_window(), "Default - Wine desktop");
  EXPECT_EQ(windows.find_game_window_id(), std::optional<std::uint64_t>(desktop));
  EXPECT_TRUE(windows.is_game_foreground());
}

// The s suffix keeps the NULs that separate the entries; a plain literal would end at the first.
// The switch must be a whole argument, in any case, alone or followed by "=". A prefix loses its
// trailing slash, falls back to .wine under HOME, and is refused when relative.
TEST(WineDesktop, CommandLineAndPrefixRules) {
  using namespace std::string_literals;
  EXPECT_TRUE(has_desktop_argument("explorer.exe\0/desktop=Default,800x600\0"s));
  EXPECT_TRUE(has_desktop_argument("explorer.exe\0/DESKTOP\0"s));
  EXPECT_FALSE(has_desktop_argument("explorer.exe\0/desktops\0"s));
  EXPECT_FALSE(has_desktop_argument("explorer.exe\0x/desktop=a\0"s));
  EXPECT_EQ(wine_prefix_from_environment("A=1\0WINEPREFIX=/p/q/\0HOME=/h\0"s), "/p/q");
  EXPECT_EQ(wine_prefix_from_environment("HOME=/home/ann\0"s), "/home/ann/.wine");
  EXPECT_EQ(wine_prefix_from_environment("WINEPREFIX=relative\0"s), std::nullopt);
  EXPECT_EQ(wine_prefix_from_environment("PATH=/bin\0"s), std::nullopt);
}

TEST_F(X11WindowDetectorTest, ServerThatEndsMidReadAnswersEmpty) {
  create(window().title("AION2").owner(wine_->pid()));
  std::unique_ptr<DesktopWindows> desktop = open_x11_desktop(server_->display_name());
  ASSERT_NE(desktop, nullptr);
  std::vector<WindowHandle> listed = desktop->list_windows();
  ASSERT_EQ(listed.size(), 1u);
  XCloseDisplay(display_);
  // Keeps TearDown from closing the display a second time.
  display_ = nullptr;
  server_.reset();

  // The desktop's own connection is now dead. Xlib would by default end the process at this point,
  // so reaching the checks at all is part of the test.
  EXPECT_EQ(desktop->window_title(listed[0]), "");
  EXPECT_EQ(desktop->window_exe_path(listed[0]), std::nullopt);
  EXPECT_TRUE(desktop->list_windows().empty());
  EXPECT_EQ(desktop->foreground_window(), std::nullopt);
  // Closed explicitly, so that letting go of a broken connection is tested as well.
  desktop.reset();
}

// Runs the real tool through the shell and returns what it prints to standard output. DISPLAY is
// set for that one command, not for the test process. If the pipe cannot be opened the result is
// empty, which fails the comparison.
std::string run_kvtool_window(const std::string& display) {
  std::string command = "DISPLAY='" + display + "' '" KV_KVTOOL_PATH "' window";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

TEST_F(X11WindowDetectorTest, KvtoolPrintsWhatTheDetectorSees) {
  EXPECT_EQ(run_kvtool_window(server_->display_name()), "game window: (none)\nlook-alikes:\n");
  create(window().title("AION2 - Daeva").owner(wine_->pid()));
  create(window().title("Aion notes"));
  EXPECT_EQ(run_kvtool_window(server_->display_name()),
            "game window: AION2 - Daeva\n"
            "look-alikes: title=\"AION2 - Daeva\" exe=\"AION2.exe\" visible=true"
            " | title=\"Aion notes\" exe=\"\" visible=true\n");
}

TEST(X11WindowDetector, NoDisplayAnswersAbsent) {
  const char* saved = getenv("DISPLAY");
  // Copied, because the pointer from getenv may no longer be valid once the environment changes.
  std::optional<std::string> display = saved ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv("DISPLAY");
  std::unique_ptr<GameWindowDetector> detector = make_game_window_detector();
  EXPECT_EQ(detector->find_game_window(), std::nullopt);
  EXPECT_FALSE(detector->is_game_foreground());
  EXPECT_TRUE(detector->list_game_lookalikes().empty());
  // Put back for the tests that run later in the same process.
  if (display) setenv("DISPLAY", display->c_str(), 1);

  X11GameWindowDetector unreachable(":59999");
  EXPECT_EQ(unreachable.find_game_window(), std::nullopt);
  EXPECT_FALSE(unreachable.is_game_foreground());
  EXPECT_TRUE(unreachable.list_game_lookalikes().empty());
}

}  // namespace
}  // namespace korvane::platform
