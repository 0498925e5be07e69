// Throughput of replay_packet_log in bytes of log text per second, on a 32 MiB log (the size
// at which a raw packet log rolls over): time stamps, stream keys and upper-case hex payloads
// of segment-sized chunks of damage frames, read from a file and decoded into a fresh store.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "i18n/lookup.h"
#include "live/packet_log_replay.h"
#include "logging/packet_log.h"
#include "store/data_storage.h"
#include "support/frames.h"

namespace {

using namespace korvane;
using testing::Bytes;
using testing::DamageRecord;

constexpr std::size_t kLogBytes = 32 * 1024 * 1024;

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

std::filesystem::path write_log() {
  auto path = std::filesystem::temp_directory_path() / "kv_replay_bench.txt";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "# Packet capture started at 2025-06-01T14:03:07+09:00\n"
         "# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n\n";
  std::size_t written = 0;
  std::uint32_t n = 0;
  std::int64_t ms = 0;
  std::string line;
  while (written < kLogBytes) {
    line = std::to_string(1'748'754'187'000 + ms++) + "|Client:7777|";
    logging::hex_upper(segment(n), line);
    n += 40;
    line += '\n';
    out << line;
    written += line.size();
  }
  return path;
}

void BM_ReplayPacketLog(benchmark::State& state) {
  const std::filesystem::path log = write_log();
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(log));
  for (auto _ : state) {
    auto store = store::new_data_storage();
    live::ReplayResult result =
        live::replay_packet_log(log, std::nullopt, store, i18n::SkillNames{}, i18n::NpcTable{});
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(bytes * state.iterations());
  // The process's peak resident memory: a replay that holds no line or file keeps it flat
  // whatever the log's size.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::filesystem::remove(log);
}
BENCHMARK(BM_ReplayPacketLog)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference the replay is held to: a plain read of the same log in 1 MiB blocks and a hex
// decode of each line's payload, nothing else.
void BM_PlainReadAndHexDecode(benchmark::State& state) {
  const std::filesystem::path log = write_log();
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
BENCHMARK(BM_PlainReadAndHexDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
