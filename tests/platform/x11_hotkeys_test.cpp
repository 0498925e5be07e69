// The hotkey backend against a real X server: keys pressed through XTest by another client,
// as a user's keyboard would.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/hotkeys.h"
#include "support/guarded_run.h"
#include "support/log_capture.h"
#include "support/xvfb_server.h"

// After gtest: Xlib defines macros such as None and Bool.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace korvane::platform {
namespace {

using testing::XvfbServer;

// What the actions saw, in order; waiting is for an action, never for a fixed time.
class Presses {
 public:
  std::function<void()> recorder(char name) {
    return [this, name] {
      std::lock_guard lock(mutex_);
      seen_ += name;
      changed_.notify_all();
    };
  }
  bool wait_for(char name) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return seen_.find(name) != std::string::npos; });
  }
  std::string seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string seen_;
};

class X11HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XvfbServer::start();
    if (!server_) GTEST_SKIP() << "Xvfb is not installed";
    keyboard_ = XOpenDisplay(server_->display_name().c_str());
    ASSERT_NE(keyboard_, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(keyboard_, &event, &error, &major, &minor)) {
      GTEST_SKIP() << "no XTest on this server";
    }
  }
  void TearDown() override {
    if (keyboard_ != nullptr) XCloseDisplay(keyboard_);
  }

  // delay_ms: the server waits that long before it takes the event, so its time stamp differs
  // from the one before (no hand presses a key again within the same millisecond).
  void key(KeySym keysym, bool down, unsigned long delay_ms = 0) {
    XTestFakeKeyEvent(keyboard_, XKeysymToKeycode(keyboard_, keysym), down, delay_ms);
    XSync(keyboard_, False);
  }
  void tap(std::initializer_list<KeySym> keys) {
    for (KeySym k : keys) key(k, true, 5);
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) key(*k, false);
  }

  std::unique_ptr<HotkeyThread> start(const HotkeyBindings& bindings) {
    const std::string display = server_->display_name();
    return HotkeyThread::spawn(std::make_shared<StopSignal>(), bindings,
                               [display] { return make_hotkey_backend(display); });
  }

  std::unique_ptr<XvfbServer> server_;
  Display* keyboard_ = nullptr;
};

// Holding a combination long enough for the server to repeat the key many times fires the
// action once. The lock (press 'l') afterwards proves every earlier event was handled: the
// loop takes events in order.
TEST_F(X11HotkeysTest, AHeldCombinationFiresOnceWithAnyLockState) {
  // Repeat after 20 ms, every 10 ms, so a 200 ms hold yields some twenty repeats.
  ASSERT_TRUE(XkbSetAutoRepeatRate(keyboard_, XkbUseCoreKbd, 20, 10));
  XSync(keyboard_, False);
  Presses presses;
  testing::LogCapture logs;
  auto thread = start({{kDefaultReloadHotkey, presses.recorder('r'), {}},
                       {kDefaultToggleHotkey, presses.recorder('t'), {}},
                       {kDefaultLockHotkey, presses.recorder('l'), {}}});
  ASSERT_NE(thread, nullptr);
  // Registration is done once its summary line is written.
  for (int i = 0; i < 1000 && logs.count(logging::Level::Info,
                                         "Global hotkeys registered "
                                         "(reload=0x3+0x52, toggle=0x3+0x26, lock=0x3+0x4c)") == 0;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(logs.contains(logging::Level::Info, "Reload hotkey registered: mods=0x3 vk=0x52"));

  struct Case {
    const char* name;
    KeySym lock;  // toggled on before and off after; NoSymbol: none
  };
  const Case cases[] = {
      {"plain", NoSymbol},
      {"caps lock on", XK_Caps_Lock},
      {"num lock on", XK_Num_Lock},
  };
  for (const Case& c : cases) {
    presses.clear();
    if (c.lock != NoSymbol) tap({c.lock});
    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    key(XK_r, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the user holds the keys
    key(XK_r, false);
    tap({XK_l});  // Ctrl+Alt still held: the lock combination
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    if (c.lock != NoSymbol) tap({c.lock});
    ASSERT_TRUE(presses.wait_for('l')) << c.name << ": " << presses.seen();
    EXPECT_EQ(presses.seen(), "rl") << c.name;
  }

  // Toggle, pressed three times in a row.
  presses.clear();
  for (int i = 0; i < 3; ++i) tap({XK_Control_L, XK_Alt_L, XK_Up});
  tap({XK_Control_L, XK_Alt_L, XK_l});
  ASSERT_TRUE(presses.wait_for('l'));
  EXPECT_EQ(presses.seen(), "tttl");
}

// The backend's wait sleeps without a time limit while there is nothing to tell; a release
// that may still turn out an auto-repeat gets the quiet period, after which the wait ends by
// itself; a stop ends a wait at once.
TEST_F(X11HotkeysTest, AWaitEndsOnInputOnAStopOrAfterTheQuietPeriodOfAPendingRelease) {
  XAutoRepeatOff(keyboard_);  // the release below is the only event after the press
  XSync(keyboard_, False);
  std::shared_ptr<HotkeyBackend> backend = make_hotkey_backend(server_->display_name());
  ASSERT_TRUE(backend->register_hotkey(HotkeyId::Reload, kDefaultReloadHotkey));
  auto running = std::make_shared<StopSignal>();
  running->start();
  const auto wait = [backend, running] { backend->wait(kHotkeyQuietPeriod, *running); };
  // Ends a wait that did not end as it should, so that its thread does not stay behind.
  const auto release_waits = [&] {
    running->stop();
    tap({XK_Control_L, XK_Alt_L, XK_r});
  };

  key(XK_Control_L, true);
  key(XK_Alt_L, true);
  key(XK_r, true);
  std::optional<HotkeyId> pressed;
  for (int waits = 0; !pressed && waits < 100; ++waits) {
    pressed = backend->next_press();
    if (!pressed) {
      ASSERT_TRUE(testing::ends_before_guard(wait)) << "the press did not end a wait";
    }
  }
  ASSERT_EQ(pressed, HotkeyId::Reload);

  key(XK_r, false);
  // Nothing was pending after the press, so only the release itself ends this wait.
  ASSERT_TRUE(testing::ends_before_guard(wait)) << "the release did not end a wait";
  EXPECT_EQ(backend->next_press(), std::nullopt);
  const bool quiet_period_ended_it = testing::ends_before_guard(wait);
  if (!quiet_period_ended_it) release_waits();
  EXPECT_TRUE(quiet_period_ended_it) << "a pending release did not limit the wait";

  // Nothing pending any more: only the stop ends the wait.
  bool stopped_it = false;
  if (quiet_period_ended_it) {
    stopped_it = testing::ends_before_guard(wait, [&] { running->stop(); });
    if (!stopped_it) release_waits();
  }
  EXPECT_TRUE(stopped_it) << "a stop did not end the wait";
  key(XK_Alt_L, false);
  key(XK_Control_L, false);
}

TEST_F(X11HotkeysTest, ACombinationAnotherClientHoldsIsReportedInUse) {
  // Another program holds Ctrl+Alt+Up (with NumLock, so only one variant of ours collides).
  Display* other = XOpenDisplay(server_->display_name().c_str());
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_Up), ControlMask | Mod1Mask | Mod2Mask,
           DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  std::unique_ptr<HotkeyBackend> backend = make_hotkey_backend(server_->display_name());
  EXPECT_TRUE(backend->register_hotkey(HotkeyId::Reload, kDefaultReloadHotkey));
  EXPECT_FALSE(backend->register_hotkey(HotkeyId::Toggle, kDefaultToggleHotkey));
  EXPECT_EQ(backend->failure_cause(), "already in use by another app");
  EXPECT_TRUE(backend->register_hotkey(HotkeyId::Lock, kDefaultLockHotkey));

  // Our refused grab left none of its variants behind: once the other program lets go,
  // a third client can take the plain combination.
  XUngrabKey(other, XKeysymToKeycode(other, XK_Up), ControlMask | Mod1Mask | Mod2Mask,
             DefaultRootWindow(other));
  XSync(other, False);
  XCloseDisplay(other);
  std::unique_ptr<HotkeyBackend> third = make_hotkey_backend(server_->display_name());
  EXPECT_TRUE(third->register_hotkey(HotkeyId::Toggle, kDefaultToggleHotkey));
  EXPECT_FALSE(third->register_hotkey(HotkeyId::Reload, kDefaultReloadHotkey));  // ours
  backend->unregister_hotkey(HotkeyId::Reload);
  EXPECT_TRUE(third->register_hotkey(HotkeyId::Reload, kDefaultReloadHotkey));
}

TEST_F(X11HotkeysTest, OnlyKeysOfTheVocabularyCanBeRegistered) {
  std::unique_ptr<HotkeyBackend> backend = make_hotkey_backend(server_->display_name());
  EXPECT_FALSE(
      backend->register_hotkey(HotkeyId::Reload, {kModControl, 0x5B}));  // no key of the vocabulary
  EXPECT_EQ(backend->failure_cause(), "no such key on this keyboard");
  EXPECT_TRUE(backend->register_hotkey(HotkeyId::Lock, {kModWin | kModShift, 0x7B}));  // F12
}

// Without a display nothing is "in use by another app": the warning says what is wrong.
TEST(X11Hotkeys, WithoutADisplayTheCauseIsTheMissingDisplay) {
  std::unique_ptr<HotkeyBackend> backend = make_hotkey_backend(":98765");
  EXPECT_FALSE(backend->register_hotkey(HotkeyId::Reload, kDefaultReloadHotkey));
  EXPECT_EQ(backend->failure_cause(), "no X display to take keys on");
}

}  // namespace
}  // namespace korvane::platform
