#pragma once
// The UI tick: twice a second the meter snapshot goes to every page ("dps-update", with
// "ping-update" when there is a ping) unless the pages hold it already, the meter hides and
// returns with the game when the user asked for that, and every fifth second the window
// geometry is saved.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/application.h"
#include "records/dps_snapshot.h"
#include "stats/dps_calculator.h"

namespace korvane::app {

struct TickHooks {
  // compute_dps_snapshot unless a test puts its own in.
  std::function<records::DpsSnapshot(stats::DpsCalculator&)> compute_snapshot;
  // Whether the game's window is in front.
  std::function<bool()> is_game_foreground;
  // The game window's id, which the meter is kept stacked above; none: no game window.
  std::function<std::optional<std::uint64_t>()> find_game_window_id;
};

// The real snapshot and the desktop's game-window detector.
TickHooks default_tick_hooks();

// One tick's state and work; ui_tick_task runs it on the runtime every 500 ms.
class UiTick {
 public:
  UiTick(AppHandle app, TickHooks hooks);
  void run_once();
  std::uint64_t tick_count() const { return tick_count_; }
  std::uint64_t hide_delay() const { return hide_delay_; }

 private:
  void auto_hide();
  void save_geometry();
  void keep_meter_above_game();

  AppHandle app_;
  TickHooks hooks_;
  std::uint64_t tick_count_ = 0;
  std::uint64_t hide_delay_ = 0;
  // The game window the meter was last stacked above.
  std::optional<std::uint64_t> stacked_above_;
  // What the pages were last sent; none when that failed.
  std::optional<std::string> sent_snapshot_;
  std::optional<std::string> sent_ping_;
  // The pages' listeners at the last tick, and how many more ticks send everything again.
  std::uint64_t listens_seen_ = 0;
  int resend_ticks_ = 0;
};

// The first tick runs at once; late ticks catch up one after another, none is skipped.
void ui_tick_task(const AppHandle& app, TickHooks hooks);
// "npcap-missing" to every page 2 s after it starts; why capture is off stands in the capture
// status.
void npcap_missing_notice_task(const AppHandle& app);

// True when the rectangle (physical pixels) holds the whole of at least one monitor; false
// also when the monitors cannot be listed.
bool window_covers_a_monitor(const AppHandle& app, std::int32_t x, std::int32_t y,
                             std::uint32_t width, std::uint32_t height);

}  // namespace korvane::app
