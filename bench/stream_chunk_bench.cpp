// Throughput of the whole decoding chain, accumulator_feed + process_stream_chunk, in bytes/s:
// a realistic session (damage records on the stream and in bundles, HP updates, spawns,
// over-time records, names) fed in segment-sized payloads, and adversarial inputs (zeros,
// random junk, FF FF repeated, bundles nested to and past the deepest level opened, packets of
// nested bundles that would open into gigabytes, stream bundles as dense as LZ4 makes them). The
// aim is 200 MB/s for the realistic session on one core, the adversarial ones within 10x of it
// per byte, but for bundles of the stream itself: those open whatever they declare, so a byte
// of them may cost what 255 decoded bytes do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/packet_accumulator.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "stream_sessions.h"
#include "support/frames.h"

namespace {

using namespace korvane;
using testing::Bytes;

// A typical TCP segment payload.
constexpr std::size_t kPayloadBytes = 1400;

i18n::SkillNames bench_skills() {
  i18n::SkillNames skills;
  i18n::load_skill_names(skills, bench::kSessionSkillsJson);
  return skills;
}

i18n::NpcTable bench_npcs() {
  i18n::NpcTable npcs;
  i18n::load_npc_table(npcs, bench::kSessionNpcsJson);
  return npcs;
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
    processor.dot_skill_ids = {bench::kSessionDotSkill};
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
  static const Bytes session = bench::realistic_session();
  feed_all(state, session);
}
BENCHMARK(BM_RealisticSession)->Unit(benchmark::kMillisecond);

void BM_Zeros(benchmark::State& state) {
  feed_all(state, testing::zeros(bench::kAdversarialBytes));
}
BENCHMARK(BM_Zeros)->Unit(benchmark::kMillisecond);

void BM_RandomJunk(benchmark::State& state) {
  static const Bytes junk = testing::random_bytes(bench::kAdversarialBytes, 17);
  feed_all(state, junk);
}
BENCHMARK(BM_RandomJunk)->Unit(benchmark::kMillisecond);

void BM_FfFfRepeated(benchmark::State& state) {
  feed_all(state, bench::repeated("FF", bench::kAdversarialBytes));
}
BENCHMARK(BM_FfFfRepeated)->Unit(benchmark::kMillisecond);

// Plain frames full of FF FF pairs behind plausible block lengths: every pair is tried as an
// embedded block.
void BM_FfFfInPlainFrames(benchmark::State& state) {
  static const Bytes frames = bench::ff_ff_in_plain_frames();
  feed_all(state, frames);
}
BENCHMARK(BM_FfFfInPlainFrames)->Unit(benchmark::kMillisecond);

void BM_DeepNesting(benchmark::State& state) {
  static const Bytes nested = bench::deep_nesting(bench::kAdversarialBytes);
  feed_all(state, nested);
}
BENCHMARK(BM_DeepNesting)->Unit(benchmark::kMillisecond);

// Packets of about 4 KB, each three levels of bundles that declare the largest size and hold
// as many copies of the next level as fit: the stream's bundle opens into about 1 MB, and the
// decode budget of the chunk refuses the bundles inside it.
void BM_BundleBombs(benchmark::State& state) {
  static const Bytes bombs = bench::bundle_bombs();
  feed_all(state, bombs);
}
BENCHMARK(BM_BundleBombs)->Unit(benchmark::kMillisecond);

// The dearest payloads: every one a stream bundle of damage records compressed as far as LZ4
// goes (each record a store update), beside a plain frame that fills the payload.
void BM_DensestBundles(benchmark::State& state) {
  static const Bytes payloads = bench::densest_bundles(kPayloadBytes);
  feed_all(state, payloads);
}
BENCHMARK(BM_DensestBundles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
