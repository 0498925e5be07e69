// Cost of one idle UI tick: the calculator's cached snapshot (the store unchanged since the
// last computation), its JSON form and the emit to every window, here a recording fake shell
// whose records are cleared between ticks. A boss fight of 8 or 24 named players.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/application.h"
#include "app/ui_tick.h"
#include "config/settings.h"
#include "history/fight_history.h"
#include "stats/dps_calculator.h"
#include "stats/dps_snapshot.h"
#include "store/data_storage.h"
#include "support/fake_shell.h"
#include "support/manual_runtime.h"
#include "support/store_state_access.h"
#include "support/temp_dir.h"

namespace {

using namespace korvane;

constexpr std::int32_t kBoss = 50'000;

// Writes the fight straight into the store's state. Each player has 12 skills of 100'000 damage,
// so 1'200'000 in all, and 8 players bring the boss to 9'600'000.
void fill_fight(store::DataStorage& store, std::int32_t players) {
  testing::write_state(store, [&](store::detail::StoreState& s) {
    // The id of the first player below, so the local player takes part whatever the player count.
    s.local_entity_id = 1000;
    s.mob_codes[kBoss] = 2000002;
    auto& boss = s.targets[kBoss];
    boss.target_id = kBoss;
    boss.first_hit_ms = 1'000'000;
    boss.last_hit_ms = 1'300'000;
    for (std::int32_t r = 0; r < players; ++r) {
      const std::int32_t actor = 1000 + r;
      s.nicknames[actor] = "Player" + std::to_string(r);
      s.players.insert(actor);
      store::ActorRow& row = boss.actors[actor];
      row.class_index = static_cast<std::uint8_t>(r % 9);
      for (int k = 0; k < 12; ++k) {
        const auto code = static_cast<std::uint32_t>(11'010'000 + k * 10'000);
        store::SkillRow& skill = row.skills[{code, false}];
        skill.code = code;
        skill.hits = 100;
        skill.damage = 100'000;
        // One timestamp per hit, to match the count of 100 above; all are equal to the first hit's
        // time.
        skill.hit_timestamps.assign(100, 1'000'000);
        row.damage += 100'000;
      }
      // Must follow the skill loop, since the row's damage is complete only then.
      boss.total_damage += row.damage;
    }
  });
}

// Sets up a full application state around the fake shell and runtime, fills the store, and runs
// one tick before timing starts. After that nothing may write to the store, or the loop would time
// a new computation instead of the cached snapshot.
void BM_IdleTick(benchmark::State& state) {
  // Declared first so that it is destroyed last, after the other locals, whose settings and
  // history were opened in this directory.
  testing::TempDir data;
  auto shell = std::make_shared<testing::FakeShell>();
  auto runtime = std::make_shared<testing::ManualRuntime>();
  auto app = std::make_shared<app::Application>(shell, runtime);
  auto s = std::make_shared<app::AppState>();
  s->data_dir = data.path();
  s->settings = config::load_settings(data.path());
  s->history = history::open_fight_history(data.path());
  s->store = store::new_data_storage();
  s->capture_stats = std::make_shared<capture::PingTracker>();
  s->capture_control = std::make_shared<capture::CombatPortDetector>();
  s->capture_suspended = std::make_shared<std::atomic<bool>>(false);
  s->overlay = std::make_shared<app::OverlayState>();
  s->calculator.value =
      stats::new_dps_calculator(s->store, s->skill_names, s->npc_names, s->capture_stats);
  s->calculator.value.target_mode = stats::TargetMode::AllTargets;
  // Filled before the first tick, so that tick computes the snapshot of the finished fight.
  fill_fight(*s->store, static_cast<std::int32_t>(state.range(0)));
  app->manage(s);

  // The hooks replace what the tick asks of its surroundings: the snapshot comes straight from the
  // calculator, and the game always counts as being in the foreground, so no real window is
  // needed.
  app::TickHooks hooks;
  hooks.compute_snapshot = [](stats::DpsCalculator& c) { return stats::compute_dps_snapshot(c); };
  hooks.is_game_foreground = [] { return true; };
  app::UiTick tick(app, hooks);
  tick.run_once();  // the one full computation; every later tick takes the cached snapshot
  std::size_t payload = 0;
  for (auto _ : state) {
    tick.run_once();
    // Clearing the records is kept out of the measured time. Without clearing, they would pile up
    // with each iteration.
    state.PauseTiming();
    // Taken once, from the first recorded event, and before the records are cleared. The warm-up
    // tick's records are still there in the first iteration. front() needs at least one event.
    if (payload == 0) payload = shell->events().front().payload_json.size();
    shell->clear_records();
    state.ResumeTiming();
  }
  state.counters["payload_bytes"] = static_cast<double>(payload);
  // Drops what is still queued in the manual runtime before the objects above go out of scope.
  runtime->drop_pending();
}
BENCHMARK(BM_IdleTick)->Arg(8)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
