// Throughput of replay_packet_log in bytes of log text per second on logs of 32 MiB (the size
// at which a raw packet log rolls over) and 64 MiB: time stamps, stream keys and upper-case
// hex payloads of segment-sized chunks of damage frames, read from a file and decoded into a
// fresh store. Beside it, in the same run, the two parts it is made of: the stream decoder
// alone over the same payloads (already in memory), and a plain read and hex decode of the
// same file. A replay bound by its decoder takes about the sum of the two. Then the same
// replay of hostile logs: bundle bombs against random bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/replay_clock.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "live/packet_log_replay.h"
#include "logging/packet_log.h"
#include "logging/packet_log_reader.h"
#include "store/data_storage.h"
#include "support/frames.h"

namespace {

using namespace korvane;
using testing::Bytes;
using testing::DamageRecord;

constexpr std::size_t kMiB = 1024 * 1024;

// A typical segment: a run of damage frames, about 1400 bytes.
Bytes segment(std::uint32_t n) {
  Bytes out;
  while (out.size() < 1400) {
    DamageRecord record;
    record.actor = 1285 + n % 4;
    record.target = 70'001;
    record.skill = 11'020'000;
    record.values = {1, 1000 + n++ % 5000};
    Bytes frame = testing::damage_frame({record});
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// A log of about log_bytes whose line k holds payload(k).
template <class Payload>
std::filesystem::path write_log_of(std::size_t log_bytes, Payload&& payload) {
  auto path = std::filesystem::temp_directory_path() / "kv_replay_bench.txt";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "# Packet capture started at 2025-06-01T14:03:07+09:00\n"
         "# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n\n";
  std::size_t written = 0;
  std::uint32_t k = 0;
  std::string line;
  while (written < log_bytes) {
    line = std::to_string(1'748'754'187'000 + k) + "|Client:7777|";
    logging::hex_upper(payload(k++), line);
    line += '\n';
    out << line;
    written += line.size();
  }
  return path;
}

std::filesystem::path write_log(std::size_t log_bytes) {
  return write_log_of(log_bytes, [](std::uint32_t k) { return segment(k * 40); });
}

// The process's resident high-water mark is reset here, so each benchmark reports its own.
void reset_peak_rss() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The resident high-water mark since the last reset (VmHWM), or since the start when it
// could not be reset.
double peak_rss_mib() {
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
    if (kib >= 0) return static_cast<double>(kib) / 1024.0;
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::size_t log_bytes_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) * kMiB;
}

void BM_ReplayPacketLog(benchmark::State& state) {
  const std::filesystem::path log = write_log(log_bytes_of(state));
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(log));
  reset_peak_rss();
  std::int64_t damage_events = 0;
  for (auto _ : state) {
    auto store = store::new_data_storage();
    live::ReplayResult result =
        live::replay_packet_log(log, std::nullopt, store, i18n::SkillNames{}, i18n::NpcTable{});
    damage_events = result.damage_events;
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(bytes * state.iterations());
  // A replay that holds no line or file keeps its reading memory flat whatever the log's
  // size (see BM_ReaderAlone); what grows with the log is the store's record of the fight,
  // one entry per damage event.
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  state.counters["damage_events"] = static_cast<double>(damage_events);
  std::filesystem::remove(log);
}
BENCHMARK(BM_ReplayPacketLog)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Hostile logs of 200 MB: every line a bundle bomb (a stream bundle of 4 KB opening into a
// megabyte of bundles that each declare a megabyte more), against as many lines of random
// bytes of the same size. The bomb's stream bundle opens, as every bundle of the stream does,
// and the bundles inside it are dropped past the chunk's budget: the bomb log costs what its
// stream bundles decode to, and its memory stays that of one of them.
void BM_ReplayHostileLog(benchmark::State& state) {
  const bool bombs = state.range(0) == 1;
  const Bytes bomb = testing::bundle_bomb(3);
  const std::filesystem::path log = write_log_of(200 * kMiB, [&](std::uint32_t k) {
    return bombs ? bomb : testing::random_bytes(bomb.size(), k);
  });
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(log));
  reset_peak_rss();
  for (auto _ : state) {
    auto store = store::new_data_storage();
    live::ReplayResult result =
        live::replay_packet_log(log, std::nullopt, store, i18n::SkillNames{}, i18n::NpcTable{});
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(bombs ? "bundle bombs" : "random bytes");
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["payload_bytes"] = static_cast<double>(bomb.size());
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  std::filesystem::remove(log);
}
BENCHMARK(BM_ReplayHostileLog)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reader's share: the same log read and hex decoded by the replay's own reader, each
// payload handed to a sink that only counts it. Its peak stays the same when the log doubles.
void BM_ReaderAlone(benchmark::State& state) {
  const std::filesystem::path log = write_log(log_bytes_of(state));
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(log));
  reset_peak_rss();
  std::size_t payload_bytes = 0;
  std::uint32_t packets = 0;
  for (auto _ : state) {
    payload_bytes = 0;
    logging::ReadResult read = logging::read_packet_log(
        log, [&](std::optional<std::int64_t>, std::span<const std::uint8_t> payload) {
          payload_bytes += payload.size();
        });
    packets = read.packets;
    benchmark::DoNotOptimize(payload_bytes);
  }
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["packets"] = packets;
  state.counters["payload_MiB"] = static_cast<double>(payload_bytes) / kMiB;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  std::filesystem::remove(log);
}
BENCHMARK(BM_ReaderAlone)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder's share: the same payloads with their time stamps, read beforehand, fed to a
// fresh processor and store as the replay feeds them. Still counts the log's bytes, so its
// MB/s compares with the replay's directly.
void BM_DecoderAlone(benchmark::State& state) {
  const std::filesystem::path log = write_log(log_bytes_of(state));
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(log));
  std::vector<std::pair<std::optional<std::int64_t>, std::vector<std::uint8_t>>> payloads;
  logging::read_packet_log(
      log, [&](std::optional<std::int64_t> time_ms, std::span<const std::uint8_t> payload) {
        payloads.emplace_back(time_ms, std::vector<std::uint8_t>(payload.begin(), payload.end()));
      });
  std::filesystem::remove(log);
  for (auto _ : state) {
    auto store = store::new_data_storage();
    decode::StreamProcessor processor =
        decode::new_stream_processor(store, i18n::SkillNames{}, i18n::NpcTable{});
    base::ReplayClockScope clock;
    for (const auto& [time_ms, payload] : payloads) {
      if (time_ms) {
        processor.packet_time = *time_ms;
        clock.set(*time_ms);
      }
      decode::process_stream_chunk(processor, payload);
    }
    benchmark::DoNotOptimize(store->revision());
  }
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_DecoderAlone)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference the replay is held to: a plain read of the same log in 1 MiB blocks and a hex
// decode of each line's payload, nothing else.
void BM_PlainReadAndHexDecode(benchmark::State& state) {
  const std::filesystem::path log = write_log(log_bytes_of(state));
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(log));
  static constexpr auto kValues = [] {
    std::array<std::int8_t, 256> v{};
    v.fill(-1);
    for (int c = 0; c < 10; ++c) v['0' + c] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) v['A' + c] = v['a' + c] = static_cast<std::int8_t>(10 + c);
    return v;
  }();
  for (auto _ : state) {
    std::FILE* file = std::fopen(log.c_str(), "rb");
    std::vector<char> buffer(1 << 20);
    std::string line;
    std::vector<std::uint8_t> payload;
    std::size_t got = 0;
    std::uint64_t sum = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
      for (std::size_t i = 0; i < got; ++i) {
        if (buffer[i] != '\n') {
          line += buffer[i];
          continue;
        }
        const std::size_t bar = line.rfind('|');
        payload.clear();
        for (std::size_t j = bar == std::string::npos ? line.size() : bar + 1; j + 1 < line.size();
             j += 2) {
          payload.push_back(
              static_cast<std::uint8_t>(kValues[static_cast<unsigned char>(line[j])] << 4 |
                                        kValues[static_cast<unsigned char>(line[j + 1])]));
        }
        sum += payload.size();
        line.clear();
      }
    }
    std::fclose(file);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(bytes * state.iterations());
  std::filesystem::remove(log);
}
BENCHMARK(BM_PlainReadAndHexDecode)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
