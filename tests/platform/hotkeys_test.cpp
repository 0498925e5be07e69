/*
 * Checks how hotkey text becomes a modifier mask and key code, how the hotkey loop registers
 * bindings and runs their actions, and how the thread around that loop starts and ends. The loop
 * tests use a scripted backend that shares a StopSignal with the loop: the loop reads presses
 * until a turn is empty, waits, and the wait moves the script on or clears the signal. The backend
 * also notes its calls as text, so a test can compare the order of registering, waiting and
 * unregistering. The thread test uses a real backend instead, because it has to see a sleeping
 * loop woken by the stop.
 */
#include "platform/hotkeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/guarded_run.h"
#include "support/log_capture.h"
#include "support/thread_sleep.h"

namespace korvane::platform {
namespace {

using logging::Level;
using testing::CapturedLine;
using testing::LogCapture;

// Modifiers add up as bits: Alt is 0x1, Ctrl 0x2, Shift 0x4 and Win or Super 0x8, so
// Ctrl+Alt+Shift gives 0x7. Letters and digits use their upper-case ASCII code, R being 0x52, and
// function keys count up from F1 at 0x70, which puts F12 at 0x70 + 11 = 0x7B.
TEST(ParseHotkey, AcceptsModifiersAndKeysInAnyCaseAndOrder) {
  struct Case {
    const char* text;
    std::uint32_t modifiers;
    std::uint32_t key;
  };
  const Case cases[] = {
      {"Ctrl+Alt+R", 0x3, 0x52},
      {"ctrl+alt+r", 0x3, 0x52},
      {"cTrL+ALT+r", 0x3, 0x52},
      {"  Ctrl + Alt +  R  ", 0x3, 0x52},
      {"\u3000Alt+Ctrl+R\u00A0", 0x3, 0x52},  // Unicode blanks around the whole
      {"R+Ctrl+Alt", 0x3, 0x52},              // the key may come first
      {"Control+Escape", 0x2, 0x1B},
      {"Ctrl+Esc", 0x2, 0x1B},
      {"Win+Super+A", 0x8, 0x41},
      {"Ctrl+Alt+Shift+R", 0x7, 0x52},
      {"Ctrl+R+T", 0x2, 0x54},  // the last key wins
      {"Ctrl+0", 0x2, 0x30},
      {"Ctrl+9", 0x2, 0x39},
      {"Ctrl+F1", 0x2, 0x70},
      {"Ctrl+F10", 0x2, 0x79},
      {"Ctrl+f12", 0x2, 0x7B},
      {"Ctrl+Alt+Up", 0x3, 0x26},
      {"Alt+Down", 0x1, 0x28},
      {"Alt+Left", 0x1, 0x25},
      {"Alt+Right", 0x1, 0x27},
      {"Shift+Home", 0x4, 0x24},
      {"Shift+End", 0x4, 0x23},
      {"Shift+PageUp", 0x4, 0x21},
      {"Shift+pagedown", 0x4, 0x22},
      {"Ctrl+Insert", 0x2, 0x2D},
      {"Ctrl+Delete", 0x2, 0x2E},
      {"Alt+Tab", 0x1, 0x09},
      {"Ctrl+Enter", 0x2, 0x0D},
      {"Ctrl+Return", 0x2, 0x0D},
      {"Ctrl+Space", 0x2, 0x20},
      {"Ctrl+Backspace", 0x2, 0x08},
      {"Ctrl+Ctrl+Z", 0x2, 0x5A},  // a modifier twice is the same bit
      {"Ctrl+\u0131", 0x2, 0x49},  // dotless i upper-cases to I
  };
  for (const Case& c : cases) {
    const std::optional<HotkeySpec> spec = parse_hotkey(c.text);
    // Has to be an ASSERT: the next two lines dereference the optional, which is undefined when it
    // is empty.
    ASSERT_TRUE(spec.has_value()) << c.text;
    EXPECT_EQ(spec->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(spec->key, c.key) << c.text;
  }
}

// One bad part refuses the whole text. "Ctrl+Alt+Meta+R" has a valid key and two valid modifiers
// but fails on the unknown word, and "Ctrl++R" fails on the empty part between the plus signs.
// Function keys end at F12, so F0 and F13 are both out of range.
TEST(ParseHotkey, RefusesTextsThatAreNotACombination) {
  const char* cases[] = {
      "",        "   ",         "Alt+Shift",  // no key
      "R",                                    // no modifier
      "F5",      "Ctrl+F13",    "Ctrl+F0",   "Ctrl+Plus", "Ctrl+",   "Ctrl++",
      "+Ctrl+R", "Ctrl++R",     "Ctrl+[",    "Ctrl+Ä",    "Ctrl+RR", "Ctrl+Alt+Meta+R",
      "Ctrl R",  "Ctrl+\u00DF",  // ß is SS
  };
  for (const char* text : cases) EXPECT_FALSE(parse_hotkey(text).has_value()) << text;
}

// A missing, empty or unparsable setting yields the fallback passed in, so the rows use different
// fallbacks to show that it is not one fixed default. The expected values are spelled out as
// numbers, which also pins the defaults. Shift+F9 parses and wins over its fallback: 0x4 and 0x70
// + 8 = 0x78.
TEST(ParseHotkey, SettingsFallBackWhenMissingOrBad) {
  struct Case {
    std::optional<std::string> setting;
    HotkeySpec fallback;
    HotkeySpec expected;
  };
  const Case cases[] = {
      {std::nullopt, kDefaultReloadHotkey, {0x3, 0x52}},
      {"", kDefaultToggleHotkey, {0x3, 0x26}},
      {"Ctrl+Plus", kDefaultLockHotkey, {0x3, 0x4C}},
      {"Shift+F9", kDefaultLockHotkey, {0x4, 0x78}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hotkey_from_setting(c.setting, c.fallback), c.expected) << c.setting.value_or("-");
  }
}

// A window system that takes or refuses combinations as told and hands out scripted presses;
// when the script is done it stops the loop, so every run ends by itself.
class ScriptedBackend final : public HotkeyBackend {
 public:
  // Holds the signal by reference, so the signal must be declared before the backend and outlive
  // it.
  ScriptedBackend(StopSignal& running, std::vector<HotkeyId> refused,
                  std::deque<std::vector<HotkeyId>> turns)
      : running_(running), refused_(std::move(refused)), turns_(std::move(turns)) {}

  bool register_hotkey(HotkeyId id, HotkeySpec spec) override {
    // Noted before the answer is decided, so a refused attempt shows up in the list as well.
    calls.push_back(
        fmt::format("register {} {:#x}+{:#x}", static_cast<int>(id), spec.modifiers, spec.key));
    return std::find(refused_.begin(), refused_.end(), id) == refused_.end();
  }
  void unregister_hotkey(HotkeyId id) override {
    calls.push_back(fmt::format("unregister {}", static_cast<int>(id)));
  }
  std::optional<HotkeyId> next_press() override {
    // An empty front turn reports no press even when later turns still hold some. Those become
    // visible only after a wait, which is how the script separates presses that are already queued
    // from presses that arrive later.
    if (turns_.empty() || turns_.front().empty()) return std::nullopt;
    HotkeyId id = turns_.front().front();
    turns_.front().erase(turns_.front().begin());
    return id;
  }
  // Returns at once instead of sleeping. A wait ends the current turn, and the wait that removes
  // the last one stops the loop, so a script of three turns gives exactly three waits. A loop that
  // waited too early would lose the rest of its turn.
  void wait(std::chrono::milliseconds quiet_period, const StopSignal&) override {
    calls.push_back(fmt::format("wait {}", quiet_period.count()));
    if (!turns_.empty()) turns_.pop_front();
    if (turns_.empty()) running_.stop();
  }

  std::vector<std::string> calls;

 private:
  StopSignal& running_;
  std::vector<HotkeyId> refused_;
  std::deque<std::vector<HotkeyId>> turns_;
};

// Log lines are filtered by this target, so output from other parts of the program cannot disturb
// the comparison.
constexpr std::string_view kTarget = kHotkeysLogTarget;

// Hotkeys are registered as reload, toggle, lock, and only those taken are unregistered at the
// end. The closing summary line lists all three combinations whatever the outcome, even when every
// one was refused. A key of 0 means there is nothing to register: no call, no line of its own and
// no outcome, though it still appears in the summary as +0x0.
TEST(HotkeyLoop, RegistersInOrderAndLogsEachOutcome) {
  struct Case {
    const char* name;
    HotkeySpec reload, toggle, lock;
    std::vector<HotkeyId> refused;
    std::vector<std::string> calls;
    std::vector<CapturedLine> lines;
    std::vector<std::string> outcomes;  // what each binding was told
  };
  const Case cases[] = {
      {"all taken",
       kDefaultReloadHotkey,
       kDefaultToggleHotkey,
       kDefaultLockHotkey,
       {},
       {"register 1 0x3+0x52", "register 2 0x3+0x26", "register 3 0x3+0x4c", "wait 50",
        "unregister 1", "unregister 2", "unregister 3"},
       {{Level::Info, std::string(kTarget), "Reload hotkey registered: mods=0x3 vk=0x52"},
        {Level::Info, std::string(kTarget), "Toggle hotkey registered: mods=0x3 vk=0x26"},
        {Level::Info, std::string(kTarget), "Lock hotkey registered: mods=0x3 vk=0x4c"},
        {Level::Info, std::string(kTarget),
         "Global hotkeys registered (reload=0x3+0x52, toggle=0x3+0x26, lock=0x3+0x4c)"}},
       {"1 taken", "2 taken", "3 taken"}},
      {"all in use elsewhere",
       {0x7, 0x52},
       {0x8, 0x7B},
       {0x1, 0x20},
       {HotkeyId::Reload, HotkeyId::Toggle, HotkeyId::Lock},
       {"register 1 0x7+0x52", "register 2 0x8+0x7b", "register 3 0x1+0x20", "wait 50"},
       {{Level::Warn, std::string(kTarget),
         "Reload hotkey unavailable (mods=0x7 vk=0x52) \u2014 already in use by another app"},
        {Level::Warn, std::string(kTarget),
         "Toggle hotkey unavailable (mods=0x8 vk=0x7b) \u2014 already in use by another app"},
        {Level::Warn, std::string(kTarget),
         "Lock hotkey unavailable (mods=0x1 vk=0x20) \u2014 already in use by another app"},
        {Level::Info, std::string(kTarget),
         "Global hotkeys registered (reload=0x7+0x52, toggle=0x8+0x7b, lock=0x1+0x20)"}},
       {"1 refused", "2 refused", "3 refused"}},
      {"a key of 0 is skipped without a call or a line",
       {0x3, 0},
       kDefaultToggleHotkey,
       {0x0, 0x0},
       {HotkeyId::Toggle},
       {"register 2 0x3+0x26", "wait 50"},
       {{Level::Warn, std::string(kTarget),
         "Toggle hotkey unavailable (mods=0x3 vk=0x26) \u2014 already in use by another app"},
        {Level::Info, std::string(kTarget),
         "Global hotkeys registered (reload=0x3+0x0, toggle=0x3+0x26, lock=0x0+0x0)"}},
       {"2 refused"}},
  };
  for (const Case& c : cases) {
    LogCapture logs;
    StopSignal running;
    running.start();
    // Nothing is pressed here, so the loop waits once and stops, which is the single "wait 50" in
    // the expected calls.
    ScriptedBackend backend(running, c.refused, {{}});
    std::vector<std::string> outcomes;
    const auto told = [&outcomes](int id) {
      // The number is captured by copy because the parameter of the outer lambda is gone by the
      // time the loop calls this one. The list is captured by reference so that all three
      // callbacks append to the same one, in call order.
      return [&outcomes, id](bool taken) {
        outcomes.push_back(fmt::format("{} {}", id, taken ? "taken" : "refused"));
      };
    };
    // A binding is the combination, the action and the callback for the registration outcome. The
    // actions can stay empty because no press is scripted.
    run_hotkey_loop(backend,
                    {{c.reload, {}, told(1)}, {c.toggle, {}, told(2)}, {c.lock, {}, told(3)}},
                    running);
    EXPECT_EQ(backend.calls, c.calls) << c.name;
    EXPECT_EQ(logs.lines_of(kTarget), c.lines) << c.name;
    EXPECT_EQ(outcomes, c.outcomes) << c.name;
  }
}

TEST(HotkeyLoop, RunsTheActionOfEachPressAndSleepsOnlyWhenIdle) {
  struct Case {
    const char* name;
    std::deque<std::vector<HotkeyId>> turns;  // presses queued before each wait
    std::string actions;
    int waits;
  };
  const Case cases[] = {
      {"nothing pressed", {{}}, "", 1},
      {"one of each", {{HotkeyId::Reload, HotkeyId::Toggle, HotkeyId::Lock}}, "rtl", 1},
      {"queued presses are drained without sleeping",
       {{HotkeyId::Lock, HotkeyId::Lock, HotkeyId::Reload}, {}, {HotkeyId::Toggle}},
       "llrt",
       3},
      {"a throwing action does not stop the loop",
       {{HotkeyId::Toggle, HotkeyId::Reload, HotkeyId::Toggle}},
       "trt",
       1},
  };
  for (const Case& c : cases) {
    StopSignal running;
    running.start();
    ScriptedBackend backend(running, {}, c.turns);
    std::string actions;
    HotkeyBindings bindings{{kDefaultReloadHotkey, [&] { actions += 'r'; }, {}},
                            {kDefaultToggleHotkey,
                             [&] {
                               // Recorded before the throw, so "trt" proves that the failing
                               // action ran, that the reload after it still ran, and that the
                               // second toggle was tried again.
                               actions += 't';
                               if (std::string_view(c.name).starts_with("a throwing")) {
                                 throw std::runtime_error("window gone");
                               }
                             },
                             {}},
                            {kDefaultLockHotkey, [&] { actions += 'l'; }, {}}};
    run_hotkey_loop(backend, bindings, running);
    EXPECT_EQ(actions, c.actions) << c.name;
    // One wait per turn, however many presses the turn holds. Were the loop to sleep after each
    // press, the first wait would drop the remaining presses and "rtl" would come out as "r".
    EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "wait 50"), c.waits) << c.name;
  }
}

// The signal is never started. Registration and clean-up still happen, but the queued reload press
// is not acted on and no wait is recorded.
TEST(HotkeyLoop, StopsBeforeTheFirstTurnWhenTheFlagIsClear) {
  StopSignal running;
  ScriptedBackend backend(running, {HotkeyId::Toggle}, {{HotkeyId::Reload}});
  int reloads = 0;
  run_hotkey_loop(backend,
                  {{kDefaultReloadHotkey, [&] { ++reloads; }, {}},
                   {kDefaultToggleHotkey, {}, {}},
                   {kDefaultLockHotkey, {}, {}}},
                  running);
  EXPECT_EQ(reloads, 0);
  // Only what was registered is given back.
  EXPECT_EQ(backend.calls,
            (std::vector<std::string>{"register 1 0x3+0x52", "register 2 0x3+0x26",
                                      "register 3 0x3+0x4c", "unregister 1", "unregister 3"}));
}

// Nothing here calls start() on the signal: spawning does that, and a second spawn on a signal
// already running gives no thread. The shared state is held through shared pointers copied into
// the factory, so it stays valid for as long as the factory does.
TEST(HotkeyThread, StartsOncePerFlagAndStopsWhenDropped) {
  auto running = std::make_shared<StopSignal>();
  auto backends = std::make_shared<std::atomic<int>>(0);
  auto loop_id = std::make_shared<std::promise<int>>();
  auto factory = [backends, loop_id]() -> std::unique_ptr<HotkeyBackend> {
    // Runs on the loop's own thread, which is how the test learns that thread's id. Only the first
    // call may set the promise, since setting it twice throws; a wrong second call is then caught
    // by the count at the end.
    if (++*backends == 1) loop_id->set_value(korvane::testing::kernel_thread_id());
    // Registrations fail and waits have nothing to wait for but the stop.
    return make_hotkey_backend(":no-such-display");
  };
  std::shared_ptr<HotkeyThread> first = HotkeyThread::spawn(running, {}, factory);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(running->stopped());
  EXPECT_EQ(HotkeyThread::spawn(running, {}, factory), nullptr);
  // Waiting for the loop to fall asleep makes sure the drop below has to wake a blocked wait, not
  // just a loop that is about to check the signal.
  korvane::testing::wait_until_asleep(loop_id->get_future().get());  // in the loop's wait
  // The pointer is moved in, so the reset drops the only reference held by this test. The lambda
  // is mutable because reset changes its captured copy.
  EXPECT_TRUE(korvane::testing::ends_before_guard([first = std::move(first)]() mutable {
    first.reset();
  })) << "dropping the thread did not end its loop";
  EXPECT_TRUE(running->stopped());
  // Still one: the refused second spawn did not create a backend.
  EXPECT_EQ(backends->load(), 1);
}

}  // namespace
}  // namespace korvane::platform
