// Time of one fight-record snapshot of a long boss fight: the calculator's mutex is held for
// the whole call, so it must stay far below the UI tick's 200 ms slow-tick line. The target
// holds 1e5 hits from 8 players with 25 skills each, plus a few other targets.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/replay_clock.h"
#include "capture/ping_tracker.h"
#include "i18n/lookup.h"
#include "stats/boss_fights.h"
#include "stats/dps_calculator.h"
#include "store/data_storage.h"

namespace {

using korvane::store::DamageEvent;

constexpr std::int32_t kBoss = 50000;
constexpr std::int32_t kDummyCode = 2090773;  // built in, no name table needed
constexpr std::int64_t kStartMs = 1'700'000'000'000;
constexpr std::int32_t kPlayers = 8;

DamageEvent hit(std::uint64_t sequence, std::int64_t time_ms, std::int32_t target) {
  const auto n = static_cast<std::uint32_t>(sequence);
  DamageEvent event;
  event.sequence = sequence;
  event.time_ms = time_ms;
  event.actor_id = 1000 + static_cast<std::int32_t>(n % kPlayers);
  event.target_id = target;
  event.damage = 1000 + static_cast<std::int32_t>(n % 977);
  event.skill_code = 11010000 + (n / kPlayers % 25) * 10000;
  event.hit_flags = {static_cast<std::uint8_t>(n % 3)};
  event.is_dot = n % 7 == 0;
  return event;
}

// `hits` hits on the boss, ten every 100 ms (about 17 minutes for 1e5), and one hit on one
// of five adds after every hundredth.
std::int64_t fill_store(korvane::store::DataStorage& store, std::int64_t hits) {
  store.reclassify_as_mob(kBoss, kDummyCode);
  std::int64_t time_ms = kStartMs;
  std::uint64_t sequence = 0;
  for (std::int64_t i = 0; i < hits; ++i) {
    time_ms = kStartMs + (i / 10) * 100;
    korvane::base::ReplayClockScope clock(time_ms);
    store.ingest_damage_event(hit(++sequence, time_ms, kBoss));
    if (i % 100 == 99) {
      store.ingest_damage_event(
          hit(++sequence, time_ms, kBoss + 1 + static_cast<std::int32_t>(i / 100 % 5)));
    }
  }
  return time_ms;
}

void BM_SnapshotBossFights(benchmark::State& state) {
  auto store = korvane::store::new_data_storage();
  const std::int64_t last_ms = fill_store(*store, state.range(0));
  auto calculator = korvane::stats::new_dps_calculator(
      store, korvane::i18n::SkillNames{}, korvane::i18n::NpcTable{},
      std::make_shared<korvane::capture::PingTracker>());
  // Still running: recorded on every call and never marked saved.
  korvane::base::ReplayClockScope clock(last_ms + 1000);
  std::size_t skills = 0;
  std::size_t timestamps = 0;
  for (auto _ : state) {
    auto records = korvane::stats::snapshot_boss_fights(calculator, true);
    if (records.size() != 1) state.SkipWithError("the boss fight was not recorded");
    if (!records.empty()) {
      skills = records[0].details.skills.size();
      timestamps = 0;
      for (const auto& entry : records[0].details.skills) timestamps += entry.hit_timestamps.size();
    }
    benchmark::DoNotOptimize(records);
  }
  state.counters["skill_entries"] = static_cast<double>(skills);
  state.counters["hit_timestamps"] = static_cast<double>(timestamps);
}

BENCHMARK(BM_SnapshotBossFights)->Arg(100'000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
