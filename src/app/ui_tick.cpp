/*
 * Does the program's periodic work, one tick every half second. A tick computes a damage snapshot
 * under the calculator's lock, sends it and the latest ping to the pages when there is a reason
 * to, then hides or restores the meter, saves window geometry and keeps the meter stacked above
 * the game. UiTick carries what must last between ticks: the texts sent last, the resend count,
 * the hide delay and the window the meter is stacked above. Each tick schedules its successor
 * after it has finished, and until the application state exists a tick only counts itself.
 */
#include "app/ui_tick.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/details_monitor.h"
#include "app/runtime.h"
#include "app/tool_windows.h"
#include "app/window_placement.h"
#include "platform/window_detector.h"
#include "shell/shell.h"
#include "stats/dps_snapshot.h"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kTickPeriod = 500ms;
constexpr auto kNpcapNoticeDelay = 2s;
// The first tick is due at once, so tick 21 is due 10 s after the start; before that the meter is
// not hidden.
constexpr std::uint64_t kFirstAutoHideTick = 21;
// Consecutive ticks with neither the game nor the meter in front; the meter goes down about 1 to
// 1.5 s after focus has left both.
constexpr std::uint64_t kHideAfterTicks = 3;
constexpr std::uint64_t kGeometryEvery = 10;
constexpr std::uint64_t kTraceEvery = 4;
constexpr std::uint64_t kSlowTickMs = 200;
// An extent of 100 or less is not saved. Restoring asks for more, at least 201 x 151, so a size of
// 150 x 120 is written but not applied.
constexpr std::uint32_t kSmallestSavedExtent = 101;
// After a page asked for a listener, this many ticks send the pages what they hold again: its
// listener stands only once the page has the answer, which may come after the first of them.
constexpr int kResendTicks = 2;

// Rounds towards zero and turns a negative duration into 0: 1.9 ms gives 1.
std::uint64_t whole_ms(Runtime::Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

const char* flag(bool value) {
  return value ? "true" : "false";
}

// Every page already holds what it was sent last: the same text again would only wake the page
// and the program for nothing, several times a second while nothing happens.
void send_unless_held(shell::Shell& shell, std::string_view event, const std::string& payload,
                      bool resend, std::optional<std::string>& sent) {
  // An empty "sent" equals no payload, so the first call always emits.
  if (!resend && sent == payload) return;
  if (shell.emit_all(event, payload)) {
    sent = payload;
  } else {
    // After a failed emit it is unknown what the pages hold; forgetting the text makes the next
    // tick send it even when it has not changed.
    sent.reset();
  }
}

// Due times are counted from the fixed start, not from the end of the tick before, so small delays
// do not add up: tick n is due at start + n * 500 ms, tick 4 at 2 s.
void schedule_tick(std::shared_ptr<UiTick> tick, std::shared_ptr<Runtime> runtime,
                   Runtime::Clock::time_point start, std::uint64_t n) {
  // Taken before the closure moves the pointer out of "runtime"; from then on the closure keeps
  // the object alive.
  Runtime& on = *runtime;
  on.spawn_at(start + n * kTickPeriod,
              [tick = std::move(tick), runtime = std::move(runtime), start, n]() mutable {
                tick->run_once();
                // Comes after run_once has returned, so this chain never runs two ticks at once.
                // The closure is mutable so that both pointers can be moved on to the next tick.
                schedule_tick(std::move(tick), std::move(runtime), start, n + 1);
              });
}

}  // namespace

TickHooks default_tick_hooks() {
  TickHooks hooks;
  hooks.compute_snapshot = [](stats::DpsCalculator& calculator) {
    return stats::compute_dps_snapshot(calculator);
  };
  // Shared by both hooks below, which keep it alive. Without a detector the game never counts as
  // in front and has no window id.
  std::shared_ptr<platform::GameWindowDetector> detector = platform::make_game_window_detector();
  hooks.is_game_foreground = [detector] { return detector && detector->is_game_foreground(); };
  hooks.find_game_window_id = [detector]() -> std::optional<std::uint64_t> {
    return detector ? detector->find_game_window_id() : std::nullopt;
  };
  return hooks;
}

UiTick::UiTick(AppHandle app, TickHooks hooks) : app_(std::move(app)), hooks_(std::move(hooks)) {
  // Only this hook gets a default; the two for the game window may stay empty and are checked
  // where they are used.
  if (!hooks_.compute_snapshot) {
    hooks_.compute_snapshot = [](stats::DpsCalculator& c) {
      return stats::compute_dps_snapshot(c);
    };
  }
}

void UiTick::run_once() {
  // Raised even while there is no state yet, so limits given in ticks count from the first tick
  // and not from the end of set-up.
  ++tick_count_;
  std::shared_ptr<AppState> state = app_->state();
  if (!state) return;
  Runtime& runtime = app_->runtime();
  shell::Shell& shell = app_->shell();

  const auto start = runtime.now();
  std::string payload;
  std::uint64_t lock_ms = 0;
  std::uint64_t calc_ms = 0;
  bool computed_afresh = false;
  {
    std::unique_lock lock(state->calculator.mutex);
    lock_ms = whole_ms(runtime.now() - start);
    // A reset, a new target mode and the first tick force a full computation; after a reset
    // the page that asked for it has dropped its own copy.
    computed_afresh = state->calculator.value.last_revision < 0;
    const records::DpsSnapshot snapshot = hooks_.compute_snapshot(state->calculator.value);
    calc_ms = whole_ms(runtime.now() - start) - lock_ms;
    // The snapshot is a local object, so the JSON is built without the lock and other users of the
    // calculator do not wait for it.
    lock.unlock();
    payload = records::to_compact_json(snapshot);
  }
  const std::uint64_t listens = shell.listens_answered();
  if (listens != listens_seen_) {
    listens_seen_ = listens;
    resend_ticks_ = kResendTicks;
  }
  // A new listener sets the count to 2, so this tick and the next send unchanged text too; another
  // listener in between sets it back to 2.
  const bool resend = resend_ticks_ > 0 || computed_afresh;
  if (resend_ticks_ > 0) --resend_ticks_;
  send_unless_held(shell, "dps-update", payload, resend, sent_snapshot_);
  const std::uint64_t total_ms = whole_ms(runtime.now() - start);
  // The remainder, which covers building the JSON as well as sending it: a total of 250 with 20
  // for the lock and 180 for the computation leaves 50.
  const std::uint64_t emit_ms = total_ms - lock_ms - calc_ms;
  if (total_ms > kSlowTickMs) {
    app_log().warn("Slow: lock={}ms calc={}ms emit={}ms total={}ms gen={}", lock_ms, calc_ms,
                   emit_ms, total_ms, state->store->revision());
  }

  // Nothing is sent until a ping has been measured. The resend applies here as well, so a new
  // listener also gets an unchanged value.
  if (auto ping = state->capture_stats->latest_ping()) {
    send_unless_held(shell, "ping-update", std::to_string(*ping), resend, sent_ping_);
  }

  if (tick_count_ >= kFirstAutoHideTick) auto_hide();
  if (tick_count_ % kGeometryEvery == 0) save_geometry();
  keep_meter_above_game();
}

// A fullscreen game in front is stacked above every keep-above window; a window that belongs
// to it is stacked with it.
void UiTick::keep_meter_above_game() {
  if (!hooks_.find_game_window_id) return;
  shell::Shell& shell = app_->shell();
  if (!shell.exists(kMeterLabel)) return;
  const std::optional<std::uint64_t> game = hooks_.find_game_window_id();
  // Holds the last id the shell accepted. A failed call leaves it as it was, so the next tick
  // tries again; when the game window is gone, the empty id differs from it and is passed on too.
  if (game == stacked_above_) return;
  if (shell.set_stacked_above(kMeterLabel, game)) stacked_above_ = game;
}

void UiTick::auto_hide() {
  // Relies on run_once having returned early when there is no state.
  std::shared_ptr<AppState> state = app_->state();
  if (config::settings_get(*state->settings, "dpsMeter.autoHideMeter") != "true") return;
  shell::Shell& shell = app_->shell();
  if (!shell.exists(kMeterLabel)) return;

  const bool aion_fg = hooks_.is_game_foreground && hooks_.is_game_foreground();
  // When a query fails, the meter counts as unfocused, visible and not minimized, so the failure
  // alone never causes a restore.
  auto focused = shell.is_focused(kMeterLabel);
  const bool self_fg = focused ? *focused : false;
  auto shown = shell.is_visible(kMeterLabel);
  const bool visible = shown ? *shown : true;
  auto iconic = shell.is_minimized(kMeterLabel);
  const bool minimized = iconic ? *iconic : false;

  if (tick_count_ % kTraceEvery == 0) {
    app_log().trace("auto-hide: aion_fg={} self_fg={} visible={} minimized={} hide_delay={}",
                    flag(aion_fg), flag(self_fg), flag(visible), flag(minimized), hide_delay_);
  }
  // The meter's own focus counts as well, or clicking on it would start the countdown to
  // minimizing it.
  if (aion_fg || self_fg) {
    hide_delay_ = 0;
    if (!visible || minimized) {
      (void)shell.show_no_activate(kMeterLabel);
      (void)shell.emit_all("force-resize", "null");
    }
  } else if (visible && !minimized) {
    ++hide_delay_;
    // Once the meter is minimized this branch is no longer entered. If minimizing fails, the count
    // stays at or above the limit and each further tick tries again.
    if (hide_delay_ >= kHideAfterTicks) (void)shell.minimize_no_activate(kMeterLabel);
  }
}

void UiTick::save_geometry() {
  std::shared_ptr<AppState> state = app_->state();
  config::SettingsStore& settings = *state->settings;
  shell::Shell& shell = app_->shell();

  if (shell.exists(kMeterLabel)) {
    auto at = shell.outer_position(kMeterLabel);
    // A position below the limit is not written, so the last good one stays in the settings.
    if (at && at->x >= kLowestSavedCoordinate && at->y >= kLowestSavedCoordinate) {
      config::settings_set(settings, "window.x", std::to_string(at->x));
      config::settings_set(settings, "window.y", std::to_string(at->y));
    }
  }

  for (std::string_view label : {kDetailsLabel, kSettingsLabel, kHistoryLabel}) {
    // When this setting is present the details window is skipped altogether, its userPlaced flag
    // included.
    if (label == kDetailsLabel && details_monitor_setting(app_)) continue;
    if (!shell.exists(label)) continue;
    auto shown = shell.is_visible(label);
    // Openers place their windows while hidden; a save at that moment could store a position that
    // is not final.
    if (!shown || !*shown) continue;
    const std::string prefix = "window." + std::string(label) + ".";
    auto at = shell.outer_position(label);
    if (at && at->x >= kLowestSavedCoordinate && at->y >= kLowestSavedCoordinate) {
      config::settings_set(settings, prefix + "x", std::to_string(at->x));
      config::settings_set(settings, prefix + "y", std::to_string(at->y));
    }
    auto size = shell.inner_size(label);
    if (size && size->width >= kSmallestSavedExtent && size->height >= kSmallestSavedExtent) {
      config::settings_set(settings, prefix + "w", std::to_string(size->width));
      config::settings_set(settings, prefix + "h", std::to_string(size->height));
    }
    if (label == kDetailsLabel) {
      // A window that fills a whole monitor does not count as placed by hand, so its outer
      // rectangle is checked against the monitors first.
      auto outer_at = shell.outer_position(label);
      auto outer = shell.outer_size(label);
      // Only the user's hand counts: a window still where the program put it does not.
      if (outer_at && outer &&
          !window_covers_a_monitor(app_, outer_at->x, outer_at->y, outer->width, outer->height) &&
          moved_since_placed(app_, label)) {
        // Nothing here sets it back, so from the first move on show_details_window prefers the
        // saved geometry.
        config::settings_set(settings, "window.details.userPlaced", "true");
      }
    }
  }
}

void ui_tick_task(const AppHandle& app, TickHooks hooks) {
  auto tick = std::make_shared<UiTick>(app, std::move(hooks));
  std::shared_ptr<Runtime> runtime = app->runtime_handle();
  // Time zero of the whole schedule; tick 0 is due at this very moment. The call returns at once,
  // and the scheduled closure owns the UiTick.
  const auto start = runtime->now();
  schedule_tick(std::move(tick), std::move(runtime), start, 0);
}

void npcap_missing_notice_task(const AppHandle& app) {
  app->runtime().spawn_after(kNpcapNoticeDelay,
                             [app] { (void)app->shell().emit_all("npcap-missing", "null"); });
}

bool window_covers_a_monitor(const AppHandle& app, std::int32_t x, std::int32_t y,
                             std::uint32_t width, std::uint32_t height) {
  auto monitors = app->shell().monitors();
  if (!monitors) return false;
  // Widened first, because a negative x plus an unsigned width in 32 bits would wrap.
  const std::int64_t right = std::int64_t{x} + width;
  const std::int64_t bottom = std::int64_t{y} + height;
  for (const shell::Monitor& m : *monitors) {
    // The whole monitor must lie inside the window: at 0,0 a window of 1920 x 1080 covers a
    // monitor of that size and place, at 0,1 it does not.
    if (m.position.x >= x && m.position.y >= y &&
        std::int64_t{m.position.x} + m.size.width <= right &&
        std::int64_t{m.position.y} + m.size.height <= bottom) {
      return true;
    }
  }
  return false;
}

}  // namespace korvane::app
