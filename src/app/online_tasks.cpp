/*
 * Runs the fight recorder and the supporter roster refresh as repeating background jobs. Each job
 * is a shared object whose turn runs on the blocking pool and then sets a timer for the next one;
 * the pending closure holds the object, so it lives as long as the chain goes on.
 * recorder_services connects the recorder to the calculator, store, history and shell through
 * closures that share ownership of what they use.
 */
#include "app/online_tasks.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account/share_state_files.h"
#include "app/app_state.h"
#include "app/online_services.h"
#include "app/runtime.h"
#include "config/settings.h"
#include "share/share_files.h"
#include "share/slice_capture.h"
#include "shell/shell.h"
#include "stats/boss_fights.h"
#include "store/replay_clock.h"
#include "supporters/http_roster_fetch.h"
#include "supporters/roster_refresh.h"

namespace korvane::app {
namespace {

// One recorder for the application; made on the first turn that finds the state.
struct RecorderTask : std::enable_shared_from_this<RecorderTask> {
  RecorderTask(AppHandle handle, std::chrono::milliseconds pause)
      : app(std::move(handle)), interval(pause) {}

  // The timer merely hands the turn over to the blocking pool, because saving files and taking
  // locks would hold up the runtime's own threads.
  void schedule() {
    app->runtime().spawn_after(interval, [self = shared_from_this()] {
      self->app->runtime().spawn_blocking([self] { self->turn(); });
    });
  }

  void turn() {
    if (std::shared_ptr<AppState> state = app->state()) {
      // The services need the application state, so a turn that comes before it is registered does
      // no work and just schedules the next.
      if (!recorder)
        recorder = std::make_unique<account::FightRecorder>(recorder_services(app, state));
      recorder->run_turn();
    }
    // The next sleep starts only now, after this turn's work.
    schedule();
  }

  AppHandle app;
  const std::chrono::milliseconds interval;
  // Needs no lock: the next turn is scheduled after the current one has ended, so two turns do not
  // overlap.
  std::unique_ptr<account::FightRecorder> recorder;
};

struct RosterTask : std::enable_shared_from_this<RosterTask> {
  RosterTask(AppHandle handle, supporters::RosterRefreshSources sources)
      : app(std::move(handle)), refresh(std::move(sources)) {}

  void turn() {
    // The refresh itself decides how long to wait, so the pause can differ from turn to turn.
    const std::chrono::seconds pause = refresh.run_turn();
    app->runtime().spawn_after(pause, [self = shared_from_this()] {
      self->app->runtime().spawn_blocking([self] { self->turn(); });
    });
  }

  AppHandle app;
  supporters::RosterRefresh refresh;
};

}  // namespace

account::RecorderServices recorder_services(const AppHandle& app,
                                            const std::shared_ptr<AppState>& state) {
  account::RecorderServices s;
  s.data_dir = state->data_dir;
  s.files = account::share_state_files_on_disk();
  s.store_revision = [store = state->store] {
    return static_cast<std::int64_t>(store->revision());
  };
  s.try_snapshot_boss_fights = [state]() -> std::optional<std::vector<records::FightRecord>> {
    // Does not wait for the calculator: if another thread holds the mutex, this turn goes without
    // a snapshot. When taken, the lock is held until the snapshot is complete.
    std::unique_lock lock(state->calculator.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return stats::snapshot_boss_fights(state->calculator.value, /*force=*/false);
  };
  s.save_fight_file = [state](const records::FightRecord& record) {
    return state->history->save_fight_file(record);
  };
  s.save_fight_slice = [state](const records::FightRecord& record) {
    return share::save_fight_slice(state->data_dir, record, *state->store);
  };
  s.prune_share_files = [state] { share::prune_share_files(state->data_dir); };
  s.setting = [state](std::string_view key) {
    return config::settings_get(*state->settings, std::string(key));
  };
  s.load_saved_fight = [state](std::string_view id) -> std::optional<records::FightRecord> {
    auto record = state->history->load_saved_fight(id);
    // A fight that cannot be loaded becomes none, and the recorder skips that retry.
    if (!record) return std::nullopt;
    return std::move(*record);
  };
  s.now_ms = [] { return store::now_ms(); };
  s.upload = state_fight_uploader(state);
  // Uploads become separate jobs on the blocking pool, so a slow one does not delay the recorder's
  // turn.
  s.spawn = [runtime = app->runtime_handle()](std::function<void()> task) {
    runtime->spawn_blocking(std::move(task));
  };
  s.emit = [app](std::string_view event, const std::string& payload) {
    (void)app->shell().emit_all(event, payload);
  };
  return s;
}

void fight_recorder_task(const AppHandle& app) {
  fight_recorder_task(app, account::kRecorderInterval);
}

void fight_recorder_task(const AppHandle& app, std::chrono::milliseconds interval) {
  // The temporary pointer is enough, since schedule puts a shared copy into the timer's closure.
  // The object must be made by make_shared for shared_from_this to work.
  std::make_shared<RecorderTask>(app, interval)->schedule();
}

void refresh_supporter_roster(const AppHandle& app) {
  std::shared_ptr<AppState> state = app->state();
  // Unlike the recorder, this job does not wait for the state: called before it is registered, no
  // refresh starts.
  if (!state) return;
  supporters::RosterRefreshSources sources;
  sources.data_folder = state->data_dir;
  sources.fetch = supporters::published_roster_fetch(shared_http_of(*state));
  // Holds the store itself, not the whole state, for as long as the job runs.
  sources.install = [store = state->store](supporters::SupporterRoster roster) {
    store->set_supporter_roster(std::move(roster));
  };
  auto task = std::make_shared<RosterTask>(app, std::move(sources));
  // The first turn comes at once.
  app->runtime().spawn_blocking([task] { task->turn(); });
}

}  // namespace korvane::app
