// Cost of the meter snapshot against the hits and rows a fight holds: the full computation,
// the cached path between changes, and the store's longest read-lock section (the targets
// copy). A boss fight of R named players (12 skills each, every third with a summon) plus
// 30 small trash targets; the hits are spread over the boss's skill rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "capture/ping_tracker.h"
#include "stats/dps_calculator.h"
#include "stats/dps_snapshot.h"
#include "store/data_storage.h"
#include "support/store_state_access.h"

namespace {

using namespace korvane;

constexpr std::int32_t kBoss = 50'000;
constexpr int kSkillsPerActor = 12;

// Holds everything one benchmark run needs. calc's initializer reads store and npcs, and members
// are built in the order they are declared, so calc must stay below both.
struct Fight {
  std::shared_ptr<store::DataStorage> store = store::new_data_storage();
  i18n::NpcTable npcs;
  stats::DpsCalculator calc = stats::new_dps_calculator(store, i18n::SkillNames{}, npcs,
                                                        std::make_shared<capture::PingTracker>());

  Fight(std::int64_t hits, std::int32_t rows) {
    i18n::load_npc_table(npcs, R"({"2000002": {"name": "Bench Boss", "isBoss": true}})");
    // The state is written directly instead of ingesting hits one by one, so the sums are kept by
    // hand: a row's damage is the sum of its skills, a target's total_damage the sum of its rows.
    testing::write_state(*store, [&](store::detail::StoreState& s) {
      s.local_entity_id = 1000;
      s.mob_codes[kBoss] = 2000002;
      // Rounded down to whole hits: 1000 hits and 48 players give 1000 / 576 = 1, and fewer hits
      // than rows * 12 would give 0. Summon rows get the same share on top, so 1000 hits and 8
      // players store 11 rows * 12 skills * 10 = 1320 hits.
      const std::int64_t per_row = hits / (static_cast<std::int64_t>(rows) * kSkillsPerActor);
      for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t actor = 1000 + r;
        s.nicknames[actor] = "Player" + std::to_string(r);
        s.players.insert(actor);
        if (r % 3 == 0) s.summon_owners[5000 + r] = actor;
        auto& boss = s.targets[kBoss];
        boss.target_id = kBoss;
        boss.first_hit_ms = 1'000'000;
        boss.last_hit_ms = 1'300'000;
        // The player first, then its summon, which only r = 0, 3, 6 and so on have. The check
        // below tells them apart by id alone, which holds while player ids stay under 5000.
        for (const std::int32_t who : {actor, 5000 + r}) {
          if (who >= 5000 && r % 3 != 0) continue;
          store::ActorRow& row = boss.actors[who];
          row.class_index = static_cast<std::uint8_t>(r % 9);
          for (int k = 0; k < kSkillsPerActor; ++k) {
            const auto code = static_cast<std::uint32_t>(11'010'000 + k * 10'000);
            store::SkillRow& skill = row.skills[{code, false}];
            skill.code = code;
            skill.hits = static_cast<std::int32_t>(per_row);
            skill.damage = static_cast<std::int32_t>(per_row * 1000);
            skill.hit_timestamps.assign(static_cast<std::size_t>(per_row), 1'000'000);
            row.damage += per_row * 1000;
          }
          boss.total_damage += row.damage;
        }
        // Every player adds 500 to each trash target, so with 8 players one of them totals 4000.
        for (std::int32_t t = 0; t < 30; ++t) {
          auto& trash = s.targets[60'000 + t];
          trash.target_id = 60'000 + t;
          trash.first_hit_ms = 900'000;
          trash.last_hit_ms = 910'000;
          store::ActorRow& row = trash.actors[actor];
          row.damage += 500;
          row.skills[{11'010'000, false}].code = 11'010'000;
          trash.total_damage += 500;
        }
      }
    });
  }
};

void Args(benchmark::internal::Benchmark* b) {
  for (const std::int64_t hits : {1'000, 10'000, 100'000, 1'000'000}) {
    for (const std::int64_t rows : {8, 24, 48}) b->Args({hits, rows});
  }
}

void BM_FullSnapshot(benchmark::State& state) {
  Fight fight(state.range(0), static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) {
    // The fight does not change between iterations, so without this reset the calls after the
    // first would be timed on the cached path.
    fight.calc.last_revision = -1;
    benchmark::DoNotOptimize(stats::compute_dps_snapshot(fight.calc));
  }
}
BENCHMARK(BM_FullSnapshot)->Apply(Args)->Unit(benchmark::kMicrosecond);

void BM_CachedSnapshot(benchmark::State& state) {
  Fight fight(state.range(0), static_cast<std::int32_t>(state.range(1)));
  // An untimed first call, so the loop starts with a result already computed for this revision.
  stats::compute_dps_snapshot(fight.calc);
  for (auto _ : state) benchmark::DoNotOptimize(stats::compute_dps_snapshot(fight.calc));
}
BENCHMARK(BM_CachedSnapshot)->Apply(Args)->Unit(benchmark::kMicrosecond);

// The longest section a snapshot holds the store's read lock for.
void BM_TargetsCopyUnderReadLock(benchmark::State& state) {
  Fight fight(state.range(0), static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(fight.store->snapshot_targets());
}
BENCHMARK(BM_TargetsCopyUnderReadLock)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
