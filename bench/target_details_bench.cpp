// Cost of the per-skill details of one target, run while the calculator's mutex is held
// (the UI tick waits for it). A boss hit H times by R named players with 12 skills each
// (direct and DOT rows, every third player with a summon, one unnamed actor), heal totals
// for everyone and a full ping history; the hits are spread over the skill rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/captured_packet.h"
#include "capture/ping_tracker.h"
#include "stats/dps_calculator.h"
#include "stats/target_details.h"
#include "store/data_storage.h"
#include "support/store_state_access.h"

namespace {

using namespace korvane;

constexpr std::int32_t kBoss = 50'000;
constexpr int kSkillsPerActor = 12;
constexpr std::int64_t kStart = 1'700'000'000'000;

// Fills the tracker's history with one sample per second of the fight.
void fill_pings(capture::PingTracker& tracker, std::int64_t& wall) {
  // The stamps in the payload count milliseconds from year one, while the fight's times count from
  // 1970; this is the distance between the two.
  constexpr std::int64_t kYearOneMs = 62'135'596'800'000;
  for (std::int64_t t = kStart; t < kStart + 300'000; t += 1000) {
    // Must be set before track_ping: the tracker's clock reads this same variable, and the stamp
    // below is placed 40 ms before it.
    wall = t;
    capture::CapturedPacket packet;
    packet.src_port = 7777;
    packet.dst_port = 50000;
    packet.payload = {0x03, 0x36, 0x00, 0x00};
    const auto stamp = static_cast<std::uint64_t>(t + kYearOneMs - 40);
    // Appends the stamp as eight bytes, lowest first.
    for (int i = 0; i < 8; ++i)
      packet.payload.push_back(static_cast<std::uint8_t>(stamp >> (8 * i)));
    tracker.track_ping(packet, 7777);
  }
}

// One prepared fight with all that the details are built from. The members depend on each other in
// declaration order: the ping tracker's clock reads wall, and the calculator takes the store,
// names and tracker. The constructor body then fills them.
struct Fight {
  std::int64_t wall = 0;
  std::shared_ptr<store::DataStorage> store = store::new_data_storage();
  i18n::SkillNames names;
  std::shared_ptr<capture::PingTracker> ping =
      std::make_shared<capture::PingTracker>(capture::PerfClock(), [this] { return wall; });
  stats::DpsCalculator calc = stats::new_dps_calculator(store, names, i18n::NpcTable{}, ping);
  std::mutex calculator_mutex;

  Fight(std::int64_t hits, std::int32_t players) {
    std::string json = "{";
    for (int k = 0; k < kSkillsPerActor; ++k) {
      if (k != 0) json += ",";
      json += "\"" + std::to_string(11'010'000 + k * 10'000) + "\": \"Skill " + std::to_string(k) +
              "\"";
    }
    i18n::load_skill_names(names, json + "}");
    fill_pings(*ping, wall);
    // Estimates the skill rows from players, summons and the unnamed actor. For 24 players that is
    // (24 + 8 + 1) * 12 = 396.
    const std::int64_t rows =
        static_cast<std::int64_t>(players + players / 3 + 1) * kSkillsPerActor;
    // Integer division drops the remainder: 100'000 hits over 396 rows are 252 each, 99'792 in
    // all.
    const std::int64_t per_row = hits / rows;
    // Writes the rows straight into the store's state instead of ingesting events, so totals,
    // counts and timestamps have to be kept consistent by hand here.
    testing::write_state(*store, [&](store::detail::StoreState& s) {
      s.local_entity_id = 1000;
      auto& boss = s.targets[kBoss];
      boss.target_id = kBoss;
      boss.first_hit_ms = kStart;
      boss.last_hit_ms = kStart + 300'000;
      std::vector<std::int32_t> actors = {9000};  // unnamed, no owner
      for (std::int32_t r = 0; r < players; ++r) {
        const std::int32_t actor = 1000 + r;
        s.nicknames[actor] = "Player" + std::to_string(r);
        s.players.insert(actor);
        actors.push_back(actor);
        if (r % 3 == 0) {
          // Links the summon to its player. Both ids have the same parity, so the summon gets the
          // same skill codes as its owner.
          s.summon_owners[5000 + r] = actor;
          actors.push_back(5000 + r);
        }
        s.heal_totals[actor][{17'010'000, false}] = {1'000'000, 400};
        s.heal_totals[actor][{17'010'000, true}] = {500'000, 300};
      }
      for (const std::int32_t who : actors) {
        store::ActorRow& row = boss.actors[who];
        row.class_index = static_cast<std::uint8_t>(who % 9);
        for (int k = 0; k < kSkillsPerActor; ++k) {
          // Actors with an odd id use codes one higher, such as 11'010'001, which are not keys of
          // the names table built above.
          const auto code = static_cast<std::uint32_t>(11'010'000 + k * 10'000 + (who % 2));
          // Skills 3, 7 and 11 are DOT rows. The flag is part of the key and must agree with
          // is_dot below.
          store::SkillRow& skill = row.skills[{code, k % 4 == 3}];
          skill.code = code;
          skill.is_dot = k % 4 == 3;
          skill.hits = static_cast<std::int32_t>(per_row);
          // The product must fit 32 bits, which holds up to 2'147'483 hits per row. A million hits
          // by 24 players give 2525 per row and 2'525'000 damage.
          skill.damage = static_cast<std::int32_t>(per_row * 1000);
          skill.hit_timestamps.reserve(static_cast<std::size_t>(per_row));
          for (std::int64_t h = 0; h < per_row; ++h) {
            // Spreads the hits evenly, in rising order, from the first moment of the fight. With
            // 252 hits the second falls at 1190 ms and the last at 298'809 ms, before last_hit_ms.
            skill.hit_timestamps.push_back(kStart +
                                           h * 300'000 / std::max<std::int64_t>(per_row, 1));
          }
          row.damage += per_row * 1000;
        }
        // Added after the skill loop, when the actor's sum is complete, so the target's total
        // equals the sum of its actors.
        boss.total_damage += row.damage;
      }
    });
  }
};

// The fight is built once, outside the timed loop. The lock is taken in each iteration as in real
// use, but no other thread competes for it, so the time holds no waiting.
void BM_BuildTargetDetails(benchmark::State& state) {
  Fight fight(state.range(0), static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) {
    std::lock_guard lock(fight.calculator_mutex);
    benchmark::DoNotOptimize(stats::build_target_details(fight.calc, kBoss, std::nullopt));
  }
}
// Each pair is hits, then players.
BENCHMARK(BM_BuildTargetDetails)
    ->Args({10'000, 8})
    ->Args({100'000, 8})
    ->Args({100'000, 24})
    ->Args({1'000'000, 24})
    ->Unit(benchmark::kMillisecond);

// The details window asking for one player.
void BM_BuildTargetDetailsOneActor(benchmark::State& state) {
  Fight fight(state.range(0), static_cast<std::int32_t>(state.range(1)));
  // Actor 1000 is the first player, who is also the local one and owns summon 5000.
  const std::vector<std::int32_t> actors = {1000};
  for (auto _ : state) {
    std::lock_guard lock(fight.calculator_mutex);
    benchmark::DoNotOptimize(stats::build_target_details(fight.calc, kBoss, actors));
  }
}
BENCHMARK(BM_BuildTargetDetailsOneActor)->Args({100'000, 24})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
