// Damage-record decoding: frames/s and bytes/s for ordinary damage-heavy frames, and for
// 64 KB frames of another code whose bytes invite the embedded-record scan at every turn.
// The embedded cases should stay within 10x of the ordinary one per byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "decode/damage_records.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"

namespace {

using namespace korvane;
using testing::Bytes;
using testing::DamageRecord;

constexpr std::size_t kAdversarialSize = 64 * 1024;
// The store is cleared this often so hit-time lists do not grow through the whole run.
constexpr std::size_t kFramesPerReset = 4096;

i18n::SkillNames bench_skills() {
  i18n::SkillNames skills;
  i18n::load_skill_names(skills, R"({"11020000": "Bench Strike", "11030000": "Bench Burst"})");
  return skills;
}

DamageRecord record(std::uint32_t target, std::uint32_t actor, std::uint32_t damage) {
  DamageRecord r;
  r.target = target;
  r.actor = actor;
  r.skill = 11'020'000 + (actor % 3) * 10;
  r.type = 0x05;
  r.kind = (actor % 2) != 0 ? 3 : 1;
  r.flags = 0x42;
  r.direction = 0x01;
  r.values = {1, damage};
  return r;
}

// Mixed single hits, multi-hits, regeneration values and two-record frames.
std::vector<Bytes> damage_heavy_frames() {
  std::vector<Bytes> frames;
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint32_t target = 5000 + i % 8;
    const std::uint32_t actor = 100 + i % 6;
    DamageRecord first = record(target, actor, 3000 + i * 7);
    if (i % 3 == 0) {
      first.hits = 3;
      first.parts = {600, 650, 700};
    }
    if (i % 5 == 0) first.extra = 120;
    if (i % 4 == 0) {
      frames.push_back(testing::damage_frame({first, record(target, actor + 1, 2500 + i)}));
    } else {
      frames.push_back(testing::damage_frame({first}));
    }
  }
  return frames;
}

Bytes big_frame(const Bytes& pattern) {
  Bytes body;
  while (body.size() + pattern.size() <= kAdversarialSize - 8) {
    body.insert(body.end(), pattern.begin(), pattern.end());
  }
  return testing::frame(0x0102, body);
}

void run(benchmark::State& state, const std::vector<Bytes>& frames, bool fresh_memory) {
  auto store = store::new_data_storage();
  const i18n::SkillNames skills = bench_skills();
  decode::StreamProcessor processor = decode::new_stream_processor(store, skills, i18n::NpcTable{});
  std::size_t done = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const Bytes& frame = frames[done % frames.size()];
    benchmark::DoNotOptimize(decode::parse_damage_frame(processor, frame, true, false));
    bytes += frame.size();
    if (++done % kFramesPerReset == 0) store->reset_combat_data();
    if (fresh_memory) processor.seen_signatures = decode::SeenSignatures{};
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(done));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_DamageHeavyFrames(benchmark::State& state) {
  run(state, damage_heavy_frames(), false);
}
BENCHMARK(BM_DamageHeavyFrames);

// 64 KB of 04 38 pairs: every pair is a candidate that fails at once.
void BM_Embedded64KBOfPairs(benchmark::State& state) {
  run(state, {big_frame(Bytes{0x04, 0x38})}, false);
}
BENCHMARK(BM_Embedded64KBOfPairs);

// 64 KB of whole embedded records with an unnamed skill: every candidate is read to its end
// and then refused by the strict test, so none is ever remembered.
void BM_Embedded64KBOfRefusedRecords(benchmark::State& state) {
  DamageRecord refused = record(5000, 100, 4000);
  refused.skill = 12'000'000;
  refused.hits = 2;
  refused.parts = {600, 700};
  run(state, {big_frame(testing::concat({Bytes{0x04, 0x38}, testing::damage_record(refused)}))},
      false);
}
BENCHMARK(BM_Embedded64KBOfRefusedRecords);

// 64 KB of embedded records that are all taken, with the memory emptied before each frame:
// every record becomes an event and a remembered signature.
void BM_Embedded64KBOfTakenRecords(benchmark::State& state) {
  std::vector<Bytes> frames;
  for (std::uint32_t f = 0; f < 4; ++f) {
    Bytes body;
    for (std::uint32_t i = 0; body.size() < kAdversarialSize - 64; ++i) {
      // 05 00 closes each record, so the next one is not read as its hit count.
      const Bytes one =
          testing::concat({Bytes{0x04, 0x38},
                           testing::damage_record(record(5000 + i % 8, 100 + i % 6, 3000 + i + f)),
                           Bytes{0x05, 0x00}});
      body.insert(body.end(), one.begin(), one.end());
    }
    frames.push_back(testing::frame(0x0102, body));
  }
  run(state, frames, true);
}
BENCHMARK(BM_Embedded64KBOfTakenRecords);

}  // namespace

BENCHMARK_MAIN();
