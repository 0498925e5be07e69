// The slice rebuild from raw packet logs: the line parser alone (MB/s of log text; the goal
// is 100 MB/s or better), one 32 MiB log read and parsed from the page cache, and a whole
// rebuild over five 32 MiB logs (the rollover size) of which the fight's window reaches two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "logging/packet_log.h"
#include "records/fight_record.h"
#include "share/packet_log_lines.h"
#include "share/slice_rebuild.h"
#include "support/frames.h"
#include "support/packet_log_text.h"

namespace {

using namespace korvane;
using testing::Bytes;

constexpr std::size_t kLogBytes = 32 * 1024 * 1024;
constexpr std::int64_t kFirstMs = 1'748'754'000'000;
constexpr std::int64_t kStepMs = 50;  // 20 packets a second

// A segment-sized payload: damage frames, now and then a bundle of them or a spawn record.
Bytes payload(std::uint32_t n) {
  Bytes out;
  while (out.size() < 200 + n % 1200) {
    testing::DamageRecord record;
    record.actor = 1285 + n % 4;
    record.target = 70'001;
    record.skill = 11'020'000;
    record.values = {1, 1000 + n++ % 5000};
    Bytes frame = testing::damage_frame({record});
    out.insert(out.end(), frame.begin(), frame.end());
  }
  if (n % 7 == 0) out = testing::stream_bundle(out);
  if (n % 11 == 0) {
    // Each player's spawn record, with the player's own name.
    static constexpr const char* kNames[] = {"Alice", "Bob", "Carl", "Dana"};
    const Bytes spawn =
        testing::frame_of(testing::player_record({0x44, 1285 + n % 4, 1, kNames[n % 4], {}}));
    out.insert(out.end(), spawn.begin(), spawn.end());
  }
  return out;
}

// Log lines from first_ms on, about bytes long in all.
std::string log_text(std::int64_t first_ms, std::size_t bytes) {
  std::string text = "# Packet capture started\n# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n\n";
  text.reserve(bytes + 4096);
  std::uint32_t n = 0;
  for (std::int64_t ms = first_ms; text.size() < bytes; ms += kStepMs) {
    text += testing::packet_log_line({ms, "Client:7777", payload(n)});
    n += 13;
  }
  return text;
}

std::vector<std::string_view> lines_of(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  for (std::size_t nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

void BM_PacketLogLineParser(benchmark::State& state) {
  const std::string text = log_text(kFirstMs, 8 * 1024 * 1024);
  const std::vector<std::string_view> lines = lines_of(text);
  for (auto _ : state) {
    std::size_t packets = 0;
    for (std::string_view line : lines) packets += share::parse_packet_log_line(line) ? 1 : 0;
    benchmark::DoNotOptimize(packets);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PacketLogLineParser)->Unit(benchmark::kMillisecond);

std::filesystem::path bench_folder() {
  return std::filesystem::temp_directory_path() / "kv_slice_rebuild_bench";
}

// Five logs, one after the other in time, each 32 MiB; written once per run.
const std::vector<std::filesystem::path>& five_logs() {
  static const std::vector<std::filesystem::path> logs = [] {
    std::filesystem::create_directories(bench_folder());
    std::int64_t first = kFirstMs;
    for (int i = 0; i < 5; ++i) {
      const std::string text = log_text(first, kLogBytes);
      const auto path = bench_folder() / ("packets_20250601_14000" + std::to_string(i) + ".txt");
      std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
      first = share::parse_packet_log_line(lines_of(text).back())->time_ms + kStepMs;
    }
    return share::packet_logs_newest_first(bench_folder());
  }();
  return logs;
}

void BM_ParsePacketLogFile(benchmark::State& state) {
  const std::filesystem::path& log = five_logs().front();
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(log));
  for (auto _ : state) {
    share::PacketLogRead read = share::parse_packet_log_file(log);
    benchmark::DoNotOptimize(read.packets.data());
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ParsePacketLogFile)->Unit(benchmark::kMillisecond);

void BM_RebuildOverFiveLogs(benchmark::State& state) {
  const std::vector<std::filesystem::path>& logs = five_logs();
  // A five-minute fight ending one minute into the newest log: the two newest are used.
  const share::PacketLogRead newest = share::parse_packet_log_file(logs.front());
  records::FightRecord record;
  record.id = "auto_70001";
  record.start_time_ms = newest.packets.front().time_ms + 60'000 - 300'000;
  record.duration_ms = 300'000;
  std::int64_t total = 0;
  for (const auto& log : logs) total += static_cast<std::int64_t>(std::filesystem::file_size(log));
  for (auto _ : state) {
    auto rebuilt = share::replay_fight_slice(record, logs);
    if (auto* error = std::get_if<std::string>(&rebuilt)) {
      state.SkipWithError(error->c_str());
      break;
    }
    const auto& slice = std::get<share::RebuiltSlice>(rebuilt);
    state.counters["sources"] = static_cast<double>(slice.sources.size());
    state.counters["slice_packets"] = static_cast<double>(slice.slice.packets.size());
    benchmark::DoNotOptimize(slice.bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_RebuildOverFiveLogs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
