// Throughput of the whole decoding chain, accumulator_feed + process_stream_chunk, in bytes/s:
// a realistic session (damage records on the stream and in bundles, HP updates, spawns,
// over-time records, names) fed in segment-sized payloads, and adversarial inputs (zeros,
// random junk, FF FF repeated, bundles nested to and past the deepest level opened, packets of
// nested bundles that would open into gigabytes). The aim is 200 MB/s for the realistic
// session on one core, the adversarial ones within 10x of it per byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/framing.h"
#include "decode/packet_accumulator.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"

namespace {

using namespace korvane;
using testing::Bytes;
using testing::concat;
using testing::DamageRecord;
using testing::frame;
using testing::hex;
using testing::varint;

constexpr std::size_t kSessionBytes = 4 * 1024 * 1024;
constexpr std::size_t kAdversarialBytes = 1024 * 1024;
// A typical TCP segment payload.
constexpr std::size_t kPayloadBytes = 1400;

i18n::SkillNames bench_skills() {
  i18n::SkillNames skills;
  i18n::load_skill_names(skills, R"({"11020000": "Bench Strike", "11030000": "Bench Burst",
                                     "17010000": "Bench Smite"})");
  return skills;
}

i18n::NpcTable bench_npcs() {
  i18n::NpcTable npcs;
  i18n::load_npc_table(npcs, R"({"2100001": "Bench Ogre"})");
  return npcs;
}

Bytes damage(std::uint32_t actor, std::uint32_t target, std::uint32_t amount) {
  DamageRecord r;
  r.actor = actor;
  r.target = target;
  r.skill = 11'020'000 + (actor % 3) * 10'000;
  r.type = 0x05;
  r.kind = (amount % 4) == 0 ? 3 : 1;
  r.flags = 0x02;
  r.values = {1, amount};
  return testing::damage_record(r);
}

Bytes over_time(std::uint32_t target, std::uint8_t kind, std::uint32_t actor, std::uint32_t skill,
                std::uint32_t amount) {
  return frame(0x0538, concat({varint(target), Bytes{kind}, varint(actor), varint(7),
                               testing::le32(skill * 100), varint(amount)}));
}

Bytes hp_update(std::uint32_t entity, std::uint32_t hp) {
  return frame(0x0102, concat({hex("8D"), varint(entity), hex("02 01 00"), testing::le32(hp),
                               testing::zeros(4)}));
}

Bytes player_spawn(std::uint32_t entity, std::string_view name) {
  testing::PlayerRecord record;
  record.code = 0x44;
  record.entity = entity;
  record.name = std::string(name);
  return testing::frame_of(testing::player_record(record));
}

Bytes npc_spawn(std::uint32_t entity) {
  return testing::frame_of(concat({hex("40 36"), varint(entity), hex("00 10 20 30 00 00"),
                                   hex("D1 0B 20 00 00 02 01"), varint(90'000), varint(90'000)}));
}

// Six players and eight monsters in one fight: a burst of damage in a bundle, single hits and
// over-time ticks on the stream, HP updates, now and then a spawn.
Bytes realistic_session() {
  static const char* const names[] = {"Alice", "Bobby", "Carla", "Dmitri", "Elena", "Farid"};
  Bytes stream;
  std::uint32_t tick = 0;
  for (std::uint32_t i = 0; i < 6; ++i) {
    const Bytes spawn = player_spawn(1285 + i, names[i]);
    stream.insert(stream.end(), spawn.begin(), spawn.end());
  }
  while (stream.size() < kSessionBytes) {
    ++tick;
    const std::uint32_t target = 70'001 + tick % 8;
    Bytes burst;
    for (std::uint32_t hit = 0; hit < 12; ++hit) {
      const Bytes f = frame(0x0438, damage(1285 + (tick + hit) % 6, target, 800 + hit * 37));
      burst.insert(burst.end(), f.begin(), f.end());
    }
    const Bytes hp = hp_update(target, 900'000 - tick % 900'000);
    burst.insert(burst.end(), hp.begin(), hp.end());
    const Bytes parts[] = {
        testing::stream_bundle(burst),
        frame(0x0438, damage(1285 + tick % 6, target, 1500 + tick % 700)),
        over_time(target, 2, 1285 + tick % 6, 11'030'000, 300),
        over_time(1285 + tick % 6, 9, 1290, 17'010'000, 450),
        hp_update(target, 899'000 - tick % 899'000),
        tick % 50 == 0 ? npc_spawn(target) : Bytes{},
    };
    for (const Bytes& part : parts) stream.insert(stream.end(), part.begin(), part.end());
  }
  return stream;
}

Bytes repeated(std::string_view pattern_hex, std::size_t size) {
  const Bytes pattern = hex(pattern_hex);
  Bytes out;
  while (out.size() < size) out.insert(out.end(), pattern.begin(), pattern.end());
  out.resize(size);
  return out;
}

// Stream bundles nested to the deepest level opened (4) and one past it (5), each holding a
// few frames.
Bytes deep_nesting(std::size_t size) {
  const Bytes inner = concat({frame(0x0438, damage(1285, 70'001, 900)), hp_update(70'001, 5000)});
  const Bytes four = testing::nested_bundle(inner, 4);
  const Bytes five = testing::nested_bundle(inner, 5);
  Bytes out;
  while (out.size() < size) {
    out.insert(out.end(), four.begin(), four.end());
    out.insert(out.end(), five.begin(), five.end());
  }
  return out;
}

// Feeds bytes as payloads of kPayloadBytes, as the live capture does.
void feed_all(benchmark::State& state, const Bytes& bytes) {
  const i18n::SkillNames skills = bench_skills();
  const i18n::NpcTable npcs = bench_npcs();
  std::uint64_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = store::new_data_storage();
    decode::StreamProcessor processor = decode::new_stream_processor(store, skills, npcs);
    processor.dot_skill_ids = {11'030'000};
    decode::PacketAccumulator accumulator;
    state.ResumeTiming();
    for (std::size_t from = 0; from < bytes.size(); from += kPayloadBytes) {
      const std::size_t count = std::min(kPayloadBytes, bytes.size() - from);
      decode::accumulator_feed(accumulator, std::span(bytes).subspan(from, count), processor);
    }
    events = store->revision();
    benchmark::DoNotOptimize(events);
  }
  // Damage events counted by the store in one run: what the throughput is spent on.
  state.counters["events"] = static_cast<double>(events);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

void BM_RealisticSession(benchmark::State& state) {
  static const Bytes session = realistic_session();
  feed_all(state, session);
}
BENCHMARK(BM_RealisticSession)->Unit(benchmark::kMillisecond);

void BM_Zeros(benchmark::State& state) {
  feed_all(state, testing::zeros(kAdversarialBytes));
}
BENCHMARK(BM_Zeros)->Unit(benchmark::kMillisecond);

void BM_RandomJunk(benchmark::State& state) {
  static const Bytes junk = testing::random_bytes(kAdversarialBytes, 17);
  feed_all(state, junk);
}
BENCHMARK(BM_RandomJunk)->Unit(benchmark::kMillisecond);

void BM_FfFfRepeated(benchmark::State& state) {
  feed_all(state, repeated("FF", kAdversarialBytes));
}
BENCHMARK(BM_FfFfRepeated)->Unit(benchmark::kMillisecond);

// Plain frames full of FF FF pairs behind plausible block lengths: every pair is tried as an
// embedded block.
void BM_FfFfInPlainFrames(benchmark::State& state) {
  static const Bytes frames = [] {
    const Bytes f = frame(0x1234, repeated("40 FF FF 40 42 0F 00", 4000));
    Bytes out;
    while (out.size() < kAdversarialBytes) out.insert(out.end(), f.begin(), f.end());
    return out;
  }();
  feed_all(state, frames);
}
BENCHMARK(BM_FfFfInPlainFrames)->Unit(benchmark::kMillisecond);

void BM_DeepNesting(benchmark::State& state) {
  static const Bytes nested = deep_nesting(kAdversarialBytes);
  feed_all(state, nested);
}
BENCHMARK(BM_DeepNesting)->Unit(benchmark::kMillisecond);

// Packets of about 4 KB, each three levels of bundles that declare the largest size and hold
// as many copies of the next level as fit: what the decode budget of a chunk is for.
void BM_BundleBombs(benchmark::State& state) {
  static const Bytes bombs = [] {
    const Bytes bomb = testing::bundle_bomb(3);
    Bytes out;
    while (out.size() < kAdversarialBytes) out.insert(out.end(), bomb.begin(), bomb.end());
    return out;
  }();
  feed_all(state, bombs);
}
BENCHMARK(BM_BundleBombs)->Unit(benchmark::kMillisecond);

// The dearest a chunk's budget can be spent: every payload one bundle that decodes to as much
// as the budget of its payload allows, all of it damage records (each one a store update),
// beside a plain frame that fills the payload.
void BM_BudgetFillingBundles(benchmark::State& state) {
  static const Bytes payloads = [] {
    const std::size_t budget =
        std::max(decode::kMinDecodeBudget, decode::kDecodeBudgetPerInputByte * kPayloadBytes);
    // One record over and over compresses best, so the payload holds the most of them.
    const Bytes f = frame(0x0438, damage(1285, 70'001, 800));
    Bytes records;
    while (records.size() + f.size() <= budget - 64)
      records.insert(records.end(), f.begin(), f.end());
    const Bytes bundle = testing::stream_bundle(records);
    Bytes payload = bundle;
    if (payload.size() + 8 < kPayloadBytes) {
      const Bytes filler = frame(0x1234, testing::zeros(kPayloadBytes - payload.size() - 6));
      payload.insert(payload.end(), filler.begin(), filler.end());
    }
    Bytes out;
    while (out.size() < kAdversarialBytes) out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }();
  feed_all(state, payloads);
}
BENCHMARK(BM_BudgetFillingBundles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
