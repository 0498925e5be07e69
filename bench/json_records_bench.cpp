// Throughput of the record JSON writers and readers on a large fight record (100 000 hit
// timestamps) and a meter snapshot (12 rows), beside nlohmann-json parsing and dumping the
// same texts. Figures are bytes of JSON text per second.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "json/json_value.h"
#include "records/dps_snapshot.h"
#include "records/fight_record.h"

namespace {

using namespace korvane::json;
using namespace korvane::records;

constexpr int kActors = 8;
constexpr int kSkillsPerActor = 5;
constexpr int kHitsPerSkill = 2500;  // 8 * 5 * 2500 = 100 000 timestamps

// Builds the record from fixed numbers, so every run writes and reads the same text. The totals
// are constants and not sums of the rows: the 40 skill rows add up to 49,382,760 damage, not
// 987,654,321.
FightRecord make_fight() {
  FightRecord r;
  r.id = "auto_90001_1700000000000";
  r.boss_name = "Bench Boss";
  r.target_id = 90001;
  r.start_time_ms = 1700000000000;
  r.duration_ms = 612345;
  r.total_damage = 987654321;
  r.details.target_id = 90001;
  r.details.max_hp = 1000000000;
  r.details.total_target_damage = 987654321;
  r.details.battle_time = 612345;
  r.details.start_time = 1700000000000;
  for (int a = 0; a < kActors; ++a) {
    r.jobs.push_back("Job" + std::to_string(a));
    r.job_ids.push_back(11 + a);
    for (int s = 0; s < kSkillsPerActor; ++s) {
      DetailSkillEntry row;
      row.actor_id = 1000 + a;
      // Distinct for each actor and skill: skill 4 of actor 7 gets 11000704.
      row.code = 11000000 + a * 100 + s;
      row.name = "Skill " + std::to_string(s);
      row.time = kHitsPerSkill;
      row.dmg = 1234567 + s;
      row.multi_hit_count = 12;
      row.multi_hit_damage = 34567;
      row.min_dmg = 120;
      row.max_dmg = 98765;
      row.crit = 800;
      row.back = 300;
      // The job pushed at the top of this actor's pass, so that push has to come before the skill
      // loop.
      row.job = r.jobs.back();
      row.specs = {true, false, true, false, false};
      row.hit_timestamps.reserve(kHitsPerSkill);
      for (int h = 0; h < kHitsPerSkill; ++h) {
        // Rising offsets of one to six digits. The largest is 2499 * 244 + 7 * 7 + 4 = 609,809,
        // still inside the fight's 612,345 ms.
        row.hit_timestamps.push_back(static_cast<std::int64_t>(h) * 244 + a * 7 + s);
      }
      // Moved so that the 2500 timestamps are not copied; row is declared afresh on each pass, so
      // its emptied state is never read.
      r.details.skills.push_back(std::move(row));
    }
    DetailsActorSummary actor;
    actor.actor_id = 1000 + a;
    actor.nickname = "Player" + std::to_string(a);
    actor.job = r.jobs.back();
    actor.job_id = 11 + a;
    // Too large for 32 bits, hence the ull literal and the widening of a before the sum.
    actor.dbid = 100000000000ull + static_cast<std::uint64_t>(a);
    actor.server_id = 1001;
    actor.level = 45;
    actor.gear_score = 3100;
    actor.combat_power = 123456789;
    r.actors.push_back(actor);
  }
  // 600 samples at steps of 1000, the second value cycling through 30 to 49: p = 25 gives {25000,
  // 35}.
  for (int p = 0; p < 600; ++p) r.details.ping_history.push_back({p * 1000, 30 + p % 20});
  r.app_version = "2.0.44";
  r.mob_code = 2400001;
  r.dungeon_id = 300;
  r.server_id = 1001;
  return r;
}

// Twelve rows keyed 1000 to 1011, so local_player_id 1003 below is the row of i = 3. Most of the
// dps and damage_contribution values have long fractions, which makes the writer format real
// floating-point numbers and not just integers.
DpsSnapshot make_snapshot() {
  DpsSnapshot s;
  for (int i = 0; i < 12; ++i) {
    MeterRow row;
    row.job = "Job" + std::to_string(i % 9);
    row.dps = 12345.678 + i * 1111.1;
    row.amount = 7654321.0 + i * 12345;
    row.damage_contribution = 100.0 / 12 + i * 0.013;
    row.nickname = "Player" + std::to_string(i);
    row.combat_power = 123456789 + i;
    row.is_supporter = i % 4 == 0;
    s.map[1000 + i] = row;
  }
  s.target_name = "Bench Boss";
  s.target_mode = "bossTargets";
  s.target_id = 90001;
  s.battle_time = 612345;
  s.local_player_id = 1003;
  s.target_max_hp = 1000000000;
  s.target_total_damage = 987654321;
  s.target_current_hp = 12345679;
  s.dungeon_id = 300;
  return s;
}

// Built on the first call and kept for the whole program. The texts below are made from it in the
// same way, so all fight benchmarks share one record whatever order or filter they run with.
const FightRecord& fight() {
  static const FightRecord record = make_fight();
  return record;
}
const std::string& fight_pretty() {
  static const std::string text = to_pretty_json(fight());
  return text;
}
const std::string& fight_compact() {
  static const std::string text = to_compact_json(fight());
  return text;
}
const std::string& snapshot_text() {
  static const std::string text = to_compact_json(make_snapshot());
  return text;
}

// Call it after the timing loop: before the loop starts, iterations() is still 0 and the
// throughput would come out as nothing.
void count_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Fight record: writing.

void BM_FightWritePretty_Korvane(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(to_pretty_json(fight()));
  count_bytes(state, fight_pretty().size());
}
void BM_FightWritePretty_Nlohmann(benchmark::State& state) {
  // Parsed once outside the loop, so only the dump is timed.
  const auto j = nlohmann::json::parse(fight_pretty());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = j.dump(2);
    // Counts nlohmann's own output, because its text need not be as long as ours: its objects keep
    // their keys sorted, and number formatting may differ. Each writer is thus measured by the
    // bytes it really produced.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  count_bytes(state, bytes);
}
void BM_FightWriteCompact_Korvane(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(to_compact_json(fight()));
  count_bytes(state, fight_compact().size());
}
void BM_FightWriteCompact_Nlohmann(benchmark::State& state) {
  const auto j = nlohmann::json::parse(fight_compact());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = j.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  count_bytes(state, bytes);
}

// Fight record: reading (into the record, into a parsed value, nlohmann's parse).

void BM_FightReadPretty_Korvane(benchmark::State& state) {
  for (auto _ : state) {
    auto record = fight_record_from_text(fight_pretty());
    // A failed read marks the run as an error with the reader's message, so no throughput is
    // reported for text that was not read.
    if (!record) state.SkipWithError(record.error().c_str());
    benchmark::DoNotOptimize(record);
  }
  count_bytes(state, fight_pretty().size());
}
// Builds a generic value, as nlohmann's parse does, so these two compare most directly; the
// benchmark above fills a typed record instead.
void BM_FightReadPretty_KorvaneValue(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_json_value(fight_pretty()));
  count_bytes(state, fight_pretty().size());
}
void BM_FightReadPretty_Nlohmann(benchmark::State& state) {
  // The parsed value is a temporary that dies at the end of the statement, so freeing it is part
  // of the timed work, here and in the parse_json_value loops.
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(fight_pretty()));
  count_bytes(state, fight_pretty().size());
}
void BM_FightReadCompact_Korvane(benchmark::State& state) {
  for (auto _ : state) {
    auto record = fight_record_from_text(fight_compact());
    if (!record) state.SkipWithError(record.error().c_str());
    benchmark::DoNotOptimize(record);
  }
  count_bytes(state, fight_compact().size());
}
void BM_FightReadCompact_Nlohmann(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(fight_compact()));
  count_bytes(state, fight_compact().size());
}

// Meter snapshot: it has no record reader; reading is into a parsed value.

void BM_SnapshotWrite_Korvane(benchmark::State& state) {
  const DpsSnapshot snapshot = make_snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(to_compact_json(snapshot));
  // The text comes from a second make_snapshot() call, which yields the same values, so its size
  // is that of the text written in the loop.
  count_bytes(state, snapshot_text().size());
}
void BM_SnapshotWrite_Nlohmann(benchmark::State& state) {
  const auto j = nlohmann::json::parse(snapshot_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = j.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  count_bytes(state, bytes);
}
void BM_SnapshotRead_KorvaneValue(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_json_value(snapshot_text()));
  count_bytes(state, snapshot_text().size());
}
void BM_SnapshotRead_Nlohmann(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(snapshot_text()));
  count_bytes(state, snapshot_text().size());
}

// Only functions listed here are run, in this order, which puts the figures for the same text next
// to each other in the report.
BENCHMARK(BM_FightWritePretty_Korvane);
BENCHMARK(BM_FightWritePretty_Nlohmann);
BENCHMARK(BM_FightWriteCompact_Korvane);
BENCHMARK(BM_FightWriteCompact_Nlohmann);
BENCHMARK(BM_FightReadPretty_Korvane);
BENCHMARK(BM_FightReadPretty_KorvaneValue);
BENCHMARK(BM_FightReadPretty_Nlohmann);
BENCHMARK(BM_FightReadCompact_Korvane);
BENCHMARK(BM_FightReadCompact_Nlohmann);
BENCHMARK(BM_SnapshotWrite_Korvane);
BENCHMARK(BM_SnapshotWrite_Nlohmann);
BENCHMARK(BM_SnapshotRead_KorvaneValue);
BENCHMARK(BM_SnapshotRead_Nlohmann);

}  // namespace

// Defines main(), so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
