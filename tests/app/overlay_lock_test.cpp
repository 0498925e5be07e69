// The overlay lock against a fake window shell and a fake pointer: the hit test, what reaches
// the meter window, and the watcher thread stepped poll by poll instead of sleeping.
#include "app/overlay_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "logging/level.h"
#include "support/command_rig.h"
#include "support/log_capture.h"

namespace korvane::app {
namespace {

using korvane::testing::CommandRig;
using korvane::testing::LogCapture;
using shell::PhysicalPosition;

// NaN compares unequal even to itself, so a stored NaN has to be checked with isnan rather than
// EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Waits for a condition that another thread brings about; the bound only ends a test whose
// condition never comes.
bool eventually(const std::function<bool()>& condition) {
  // The steady clock keeps the 20 second bound independent of changes to the system time.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

// The watcher's pause, released one poll at a time by the test (or left open).
class SteppedPause {
 public:
  // Runs on the watcher's thread. It records the thread and the entry before it blocks, so a test
  // that sees entered() rise knows that the watcher has come back for its next pause.
  void pause() {
    std::unique_lock lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    ++entered_;
    changed_.notify_all();
    // released_ and used_ are running totals, so a release given before the watcher arrives is not
    // lost: with released_ 1 and used_ 0 the wait ends at once. open_ ends this wait and later
    // ones whatever the totals are.
    changed_.wait(lock, [&] { return open_ || released_ > used_; });
    ++used_;
  }
  // Lets one poll run and waits until the watcher is back in its pause.
  bool step() {
    std::size_t before = 0;
    {
      std::lock_guard lock(mutex_);
      before = entered_;
      ++released_;
      changed_.notify_all();
    }
    // Waits with the mutex released, since the watcher needs it to leave the pause and to enter it
    // again.
    return eventually([&] { return entered() > before; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::size_t entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  // Counts distinct thread ids, so two watchers taking turns in the pause would show as 2.
  std::size_t threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t entered_ = 0;
  std::size_t released_ = 0;
  std::size_t used_ = 0;
  bool open_ = false;
  std::set<std::thread::id> threads_;
};

class OverlayLockTest : public ::testing::Test {
 protected:
  OverlayLockTest() {
    // The callback holds its own shared_ptr to the pause, so the pause lives as long as the
    // callback does, whichever is destroyed first.
    overlay().watcher_pause = [pause = pause_] { pause->pause(); };
    // The window's corner at 100,50 is the offset that the physical coordinates in the tests below
    // include.
    rig_.shell().edit_window("main", [](testing::FakeWindow& w) {
      w.position = {100, 50};
      w.size = {400, 300};
    });
    rig_.shell().set_cursor({0, 0});
  }
  ~OverlayLockTest() override {
    // No watcher may outlive the test.
    overlay().locked.store(false);
    pause_->open();
    EXPECT_TRUE(eventually([&] { return !overlay().watcher_running.load(); }));
  }

  OverlayState& overlay() { return *rig_.state().overlay; }
  std::vector<std::string> calls() { return rig_.shell().calls(); }

  CommandRig rig_;
  std::shared_ptr<SteppedPause> pause_ = std::make_shared<SteppedPause>();
};

// The left and top edges belong to the button, the right and bottom ones do not. In the fractional
// case the button starts at 100.25, so a pointer at 100 is outside; rounding the edge down would
// let it in.
TEST(LockButtonHitTest, EdgesScalesAndBrokenRectangles) {
  struct Case {
    const char* name;
    LockButtonRect rect;
    PhysicalPosition pointer;
    bool inside;
  };
  const PhysicalPosition inner{100, 50};
  // x 10, y 20, 30 x 16 logical at scale 2: physical 120..180 x 90..122 from the client area.
  const LockButtonRect button{10, 20, 30, 16, 2};
  const std::vector<Case> cases = {
      {"left and top edges", button, {120, 90}, true},
      {"just inside the far corner", button, {179, 121}, true},
      {"right edge", button, {180, 100}, false},
      {"bottom edge", button, {150, 122}, false},
      {"left of it", button, {119, 100}, false},
      {"above it", button, {150, 89}, false},
      {"offset by the window, not the screen", button, {30, 40}, false},
      {"negative width", {10, 20, -30, 16, 2}, {110, 100}, false},
      {"negative height", {10, 20, 30, -16, 2}, {150, 80}, false},
      {"not-a-number width", {10, 20, kNaN, 16, 2}, {150, 100}, false},
      {"not-a-number x", {kNaN, 20, 30, 16, 2}, {150, 100}, false},
      {"fractional edges", {0.25, 0.25, 1, 1, 1}, {100, 50}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lock_button_contains(c.rect, inner, c.pointer), c.inside) << c.name;
  }
}

TEST(LockButtonRect, ScalesThatCannotScaleBecomeOne) {
  struct Case {
    double scale;
    double stored;
  };
  // The smallest positive double is still a usable scale, so it must be stored as given and not
  // treated as zero.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<Case> cases = {
      {0, 1.0},
      {-2, 1.0},
      {kNaN, 1.0},
      {std::numeric_limits<double>::infinity(), 1.0},
      {-std::numeric_limits<double>::infinity(), 1.0},
      {1.25, 1.25},
      {tiny, tiny},
  };
  for (const Case& c : cases) {
    // Just the scale is repaired. The odd position and width are stored as they came, and the hit
    // test has to cope with them.
    const LockButtonRect rect = make_lock_button_rect(-5, kNaN, -1, 2, c.scale);
    EXPECT_EQ(rect.scale, c.stored) << c.scale;
    EXPECT_EQ(rect.x, -5);
    EXPECT_TRUE(std::isnan(rect.y));
    EXPECT_EQ(rect.width, -1);
  }
}

TEST_F(OverlayLockTest, PointerOverTheButtonNeedsPointerRectangleAndWindow) {
  EXPECT_FALSE(cursor_over_lock_button(rig_.app(), overlay())) << "no rectangle yet";
  store_lock_button_rect(overlay(), {10, 10, 20, 20, 1.5});
  // 10 at scale 1.5 is 15 physical pixels, so this is the button's top left corner, which counts
  // as inside.
  rig_.shell().set_cursor({100 + 15, 50 + 15});
  EXPECT_TRUE(cursor_over_lock_button(rig_.app(), overlay()));
  // Each source is made to fail in turn while the others still work, and a failure reads as not
  // over the button instead of stopping the caller.
  rig_.shell().fail("cursor_position", "", "no pointer");
  EXPECT_FALSE(cursor_over_lock_button(rig_.app(), overlay()));
  rig_.shell().clear_failures();
  rig_.shell().fail("inner_position", "main", "not mapped");
  EXPECT_FALSE(cursor_over_lock_button(rig_.app(), overlay()));
  rig_.shell().clear_failures();
  ASSERT_TRUE(rig_.shell().close("main"));
  EXPECT_FALSE(cursor_over_lock_button(rig_.app(), overlay()));
}

TEST_F(OverlayLockTest, LockingTwiceLogsTwiceAndStartsOneWatcher) {
  LogCapture logs;
  apply_overlay_lock(rig_.app(), true);
  // The watcher starts on its own thread, so the test waits for its first pause before it locks
  // again.
  ASSERT_TRUE(eventually([&] { return pause_->entered() == 1; }));
  apply_overlay_lock(rig_.app(), true);
  EXPECT_EQ(logs.count(logging::Level::Info, "Overlay locked (click-through)"), 2u);
  ASSERT_TRUE(pause_->step());
  ASSERT_TRUE(pause_->step());
  // Two polls have run by now, so a second watcher would have had time to enter the pause under
  // another thread id.
  EXPECT_EQ(pause_->threads(), 1u);
  // Applied once: the second lock and the polls found it already so.
  EXPECT_EQ(calls(), std::vector<std::string>{"set_ignore_cursor_events main true"});
  EXPECT_TRUE(rig_.shell().window("main")->ignore_cursor);
}

TEST_F(OverlayLockTest, TheButtonTakesInputWhileThePointerIsOverIt) {
  store_lock_button_rect(overlay(), {10, 10, 40, 20, 2});  // physical 120..200 x 70..110
  apply_overlay_lock(rig_.app(), true);
  ASSERT_TRUE(eventually([&] { return pause_->entered() == 1; }));
  // Drops the call that the lock itself made, so each step sees just its own calls.
  rig_.shell().clear_records();

  struct Step {
    PhysicalPosition pointer;
    std::vector<std::string> calls;
  };
  // A call is expected just when the pointer crosses an edge. 120,70 enters and turns
  // click-through off, 199,109 is still inside, 200,80 is on the excluded right edge and turns it
  // on again, and 150,110 is on the excluded bottom edge, so nothing changes.
  const std::vector<Step> steps = {
      {{119, 80}, {}},  {{120, 70}, {"set_ignore_cursor_events main false"}},
      {{199, 109}, {}}, {{200, 80}, {"set_ignore_cursor_events main true"}},
      {{150, 110}, {}},
  };
  for (const Step& s : steps) {
    rig_.shell().set_cursor(s.pointer);
    ASSERT_TRUE(pause_->step());
    EXPECT_EQ(calls(), s.calls) << s.pointer.x << "," << s.pointer.y;
    rig_.shell().clear_records();
  }

  // Unlocking gives the window its input at once; the watcher then ends by itself.
  LogCapture logs;
  // The watcher is parked in its pause here, so the one call comes from the unlock itself and not
  // from a poll.
  apply_overlay_lock(rig_.app(), false);
  EXPECT_EQ(calls(), std::vector<std::string>{"set_ignore_cursor_events main false"});
  EXPECT_TRUE(logs.contains(logging::Level::Info, "Overlay unlocked"));
  pause_->open();
  EXPECT_TRUE(eventually([&] { return !overlay().watcher_running.load(); }));
  EXPECT_EQ(calls().size(), 1u);
}

// Nothing has been applied to the window yet, so the first unlock still sends the change. The
// second finds it in place and just logs.
TEST_F(OverlayLockTest, UnlockingWhenNeverLockedTellsTheWindowOnce) {
  LogCapture logs;
  apply_overlay_lock(rig_.app(), false);
  apply_overlay_lock(rig_.app(), false);
  EXPECT_EQ(logs.count(logging::Level::Info, "Overlay unlocked"), 2u);
  EXPECT_EQ(calls(), std::vector<std::string>{"set_ignore_cursor_events main false"});
  EXPECT_FALSE(overlay().watcher_running.load());
}

TEST_F(OverlayLockTest, ARefusedChangeIsTriedAgainAtTheNextPoll) {
  rig_.shell().fail("set_ignore_cursor_events", "main", "refused");
  apply_overlay_lock(rig_.app(), true);
  ASSERT_TRUE(eventually([&] { return pause_->entered() == 1; }));
  // A refused change must not be remembered as applied, or the next poll would see nothing to do
  // and the window would keep its input while locked.
  EXPECT_EQ(overlay().applied_click_through, std::nullopt);
  rig_.shell().clear_failures();
  ASSERT_TRUE(pause_->step());
  EXPECT_EQ(overlay().applied_click_through, std::optional<bool>(true));
  // The fake shell records refused calls too, so the failed try and the successful one both
  // appear.
  EXPECT_EQ(calls(), (std::vector<std::string>{"set_ignore_cursor_events main true",
                                               "set_ignore_cursor_events main true"}));
}

TEST_F(OverlayLockTest, ALockBeforeTheMeterWindowExistsTakesHoldOnceItDoes) {
  ASSERT_TRUE(rig_.shell().close("main"));
  // Clears what closing the window may have recorded, so the empty list below speaks for the lock
  // alone.
  rig_.shell().clear_records();
  apply_overlay_lock(rig_.app(), true);
  ASSERT_TRUE(eventually([&] { return pause_->entered() == 1; }));
  EXPECT_TRUE(calls().empty());
  // With no window there is nothing to apply the lock to, and the value stays unset so that a
  // later poll tries again.
  EXPECT_EQ(overlay().applied_click_through, std::nullopt);
  rig_.shell().add_window("main");
  ASSERT_TRUE(pause_->step());
  EXPECT_EQ(calls(), std::vector<std::string>{"set_ignore_cursor_events main true"});
}

// Without a registered state the call returns with neither a window call nor a log line, so a lock
// asked for too early is dropped, not kept for later.
TEST(OverlayLockWithoutState, DoesNothingBeforeSetUp) {
  CommandRig rig(false);
  LogCapture logs;
  apply_overlay_lock(rig.app(), true);
  EXPECT_TRUE(rig.shell().calls().empty());
  EXPECT_TRUE(logs.lines().empty());
}

// Between the watcher seeing the lock off and clearing its running flag, a new lock may find the
// flag set and start no thread. The last step therefore looks at the lock again: if it is on, the
// flag stays set and the same watcher goes on.
TEST(OverlayLockWatcher, ItsLastStepLooksAtTheLockAgain) {
  struct Case {
    bool locked;
    bool resumes;
    bool running_after;
  };
  // Locked here means a lock came while the flag was still set, so it started no watcher.
  const std::vector<Case> cases = {{false, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    OverlayState overlay;
    overlay.watcher_running.store(true);
    overlay.locked.store(c.locked);
    EXPECT_EQ(watcher_resumes_after_stop(overlay), c.resumes) << c.locked;
    EXPECT_EQ(overlay.watcher_running.load(), c.running_after) << c.locked;
  }
}

TEST_F(OverlayLockTest, ALockWhileTheWatcherStopsKeepsAWatcherPolling) {
  // With the pause open the watcher polls without stopping, which gives its shutdown many chances
  // to overlap with the next lock.
  pause_->open();
  LogCapture logs(logging::Level::Warn);  // keeps the loop's info lines off the console
  for (int round = 0; round < 2000; ++round) {
    apply_overlay_lock(rig_.app(), true);
    apply_overlay_lock(rig_.app(), false);
    // Giving up the processor in one round of three varies how far the watcher gets before the
    // lock returns.
    if (round % 3 == 0) std::this_thread::yield();
    apply_overlay_lock(rig_.app(), true);
    // Locked: some watcher must be polling, whatever the interleaving was.
    const std::size_t polls = pause_->entered();
    ASSERT_TRUE(eventually([&] {
      // Two entries beyond the reading are needed: with polls at 10, entered() must reach 12. A
      // single late entry from a watcher on its way out is not enough.
      return overlay().watcher_running.load() && pause_->entered() > polls + 1;
    })) << "no watcher polls in round "
        << round;
    // Even rounds end with the watcher stopped, so the next lock has to start one. Odd rounds
    // leave the lock on, so the next round begins with a watcher already polling.
    if (round % 2 == 0) {
      apply_overlay_lock(rig_.app(), false);
      ASSERT_TRUE(eventually([&] { return !overlay().watcher_running.load(); })) << round;
    }
  }
}

}  // namespace
}  // namespace korvane::app
