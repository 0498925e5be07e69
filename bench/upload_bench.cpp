// The two heavy steps of the online services: gzip at level 9 of one full packet log (the
// developer log upload compresses up to three, each rolled over at 32 MiB), and one fight
// recorder turn that saves a long boss fight (8 players, 25 skills each, every hit's time
// kept), cuts its stand-in slice and checks the upload schedule.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/fight_recorder.h"
#include "base/gzip.h"
#include "history/fight_history.h"

namespace {

using namespace korvane;

// Lines as packet logging writes them: time, stream key, upper-case hex payload.
std::string packet_log_text(std::size_t bytes) {
  std::mt19937 random(7);
  std::string text = "# Korvane packet log\n# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n\n";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::int64_t ms = 0;
  while (text.size() < bytes) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2025-01-01T12:%02lld:%02lld.%03lld+09:00|Client:13328|",
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    text += stamp;
    const int length = 40 + static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) {
      // Game payloads repeat their frame heads; half the bytes come from a small alphabet.
      const unsigned byte = (i % 2 == 0) ? random() % 16 : random() % 256;
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
    text += '\n';
    ms += 7;
  }
  text.resize(bytes);
  return text;
}

void BM_GzipPacketLog32MiB(benchmark::State& state) {
  const std::string text = packet_log_text(32u << 20);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::size_t packed = 0;
  for (auto _ : state) {
    auto out = base::gzip_bytes(bytes);
    packed = std::get<std::vector<std::uint8_t>>(out).size();
    benchmark::DoNotOptimize(packed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(text.size());
}
BENCHMARK(BM_GzipPacketLog32MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

records::FightRecord long_fight() {
  records::FightRecord record;
  record.id = "1700000000000-50000";
  record.boss_name = "Boss";
  record.start_time_ms = 1'700'000'000'000;
  record.duration_ms = 20 * 60'000;
  record.details.max_hp = 2'000'000'000;
  for (std::int32_t player = 1; player <= 8; ++player) {
    records::DetailsActorSummary actor;
    actor.actor_id = player;
    actor.nickname = "Player" + std::to_string(player);
    record.actors.push_back(actor);
    for (std::int32_t skill = 0; skill < 25; ++skill) {
      records::DetailSkillEntry entry;
      entry.actor_id = player;
      entry.code = 11000000 + skill;
      entry.time = 500;
      entry.dmg = 500 * 4000;
      for (int hit = 0; hit < 500; ++hit) entry.hit_timestamps.push_back(hit * 2400);
      record.details.skills.push_back(std::move(entry));
    }
  }
  return record;
}

void BM_RecorderTurnLongFight(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv-recorder-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "slices");
  history::FightHistory history(dir / "history");
  const records::FightRecord fight = long_fight();
  const std::string slice(256 * 1024, 'k');
  app::RecorderServices s;
  s.data_dir = dir;
  s.files = account::share_state_files_on_disk();
  s.store_revision = [] { return std::int64_t{1}; };
  s.try_snapshot_boss_fights = [&] {
    return std::optional<std::vector<records::FightRecord>>(std::vector{fight});
  };
  s.save_fight_file = [&](const records::FightRecord& r) { return history.save_fight_file(r); };
  s.save_fight_slice = [&](const records::FightRecord& r) -> std::optional<std::string> {
    std::ofstream(dir / "slices" / (r.id + ".kvrx.gz"), std::ios::binary) << slice;
    return std::nullopt;
  };
  s.prune_share_files = [] {};
  s.setting = [](std::string_view) { return std::optional<std::string>("true"); };
  s.load_saved_fight = [](std::string_view) { return std::optional<records::FightRecord>(); };
  // The fight is still running: not yet due, so the turn starts no task.
  s.now_ms = [&] { return fight.start_time_ms + fight.duration_ms + 1000; };
  s.upload = [](const records::FightRecord&) {
    return std::variant<share::UploadResult, account::UploadFailure>(share::UploadResult{});
  };
  s.spawn = [](std::function<void()>) {};
  s.emit = [](std::string_view, const std::string&) {};
  app::FightRecorder recorder(std::move(s));
  for (auto _ : state) recorder.run_turn();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecorderTurnLongFight)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
