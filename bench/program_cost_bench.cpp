// What the running program costs the player's machine: CPU as a share of one core and resident
// memory, of the program and of its web-view processes (every process under it), side by side,
// and the pictures the meter window drew per second, for four cases:
//   idle            the rows of a fight on screen, the fight over, no traffic (aim: the program
//                   and its web processes together below 1 % of a core);
//   fight           the party boss fight sent over 127.0.0.1 in a loop, at the pace of its log;
//   reduced_motion  the same fight with the desktop asking for reduced motion (GTK's
//                   gtk-enable-animations off, which the page sees as prefers-reduced-motion):
//                   the floor of what the page's animations can cost;
//   busy_fight      a party of six hitting the boss every 100 ms, the boss's HP sent with each
//                   round, so that the snapshot changes at every UI tick for the whole run.
// Each figure is the median of three 30 s windows. The application runs with its real set-up,
// shell, capture on "lo" and page bundle (kv_app_probe) under Xvfb with openbox and a
// compositor, beside a stand-in game window. Needs Xvfb, openbox, xcompmgr and permission to
// capture on "lo".
//
// KV_COST_SCREENSHOT=<file.png> saves the screen of the fight and the busy fight as they stand
// when the measured windows begin, as <file>_fight.png and <file>_busy_fight.png, to compare
// the meter's look between builds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "decode/record_builders.h"
#include "support/app_probe_driver.h"
#include "support/capture_lock.h"
#include "support/frames.h"
#include "support/loopback_tcp.h"
#include "support/party_boss_log.h"
#include "support/stand_in_game_window.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr auto kWindow = std::chrono::seconds(30);
constexpr int kWindows = 3;
constexpr auto kSettle = std::chrono::seconds(10);
// The idle case: this much of the fight puts its rows on screen, and after this long without
// a hit the battle clock has stopped running on.
constexpr std::int64_t kIdleFightMs = 10'000;
constexpr auto kIdleAfterFight = std::chrono::seconds(10);

enum class Case { idle, fight, reduced_motion, busy_fight };

// The busy fight: the own character and five party members, each of a class of its own, and
// a boss with HP for about five minutes; then a round of six hits and the boss's HP every
// 100 ms. Each member's hits swell and ebb over 8 s, so that the figures, the bars and the HP
// fill move at every UI tick, as in a real fight.
constexpr std::uint32_t kBusyBossHp = 200'000'000;
constexpr double kBusySwellRounds = 80;
constexpr std::int64_t kBusyRoundMs = 100;
constexpr std::int64_t kBusyFirstRoundMs = 1000;

struct BusyMember {
  std::uint32_t entity;
  const char* name;
  std::uint32_t job_code;
  std::uint32_t skill;
  std::uint32_t damage;
};
constexpr std::array<BusyMember, 6> kBusyParty{{
    {testing::kBossFightAlice, "Alice", 5, 11'020'000, 15'500},
    {testing::kBossFightBob, "Bob", 29, 17'010'000, 13'000},
    {testing::kBossFightCarl, "Carl", 13, 14'010'000, 14'500},
    {1288, "Dana", 9, 11'020'000, 11'000},
    {1289, "Eve", 17, 14'010'000, 9'000},
    {1290, "Finn", 21, 17'010'000, 7'500},
}};

// The busy fight's payloads from its start: the party and the boss, then the rounds, without
// end.
class BusyFight {
 public:
  std::int64_t at_ms(std::size_t index) const {
    if (index < 2) return static_cast<std::int64_t>(index) * 500;
    return kBusyFirstRoundMs + static_cast<std::int64_t>(index - 2) * kBusyRoundMs;
  }

  testing::Bytes payload(std::size_t index) {
    using namespace testing;
    if (index == 0) {
      PartyRoster roster = alice_party_roster();
      roster.members.clear();
      for (std::size_t slot = 0; slot < kBusyParty.size(); ++slot) {
        roster.members.push_back(PartyMember{.slot = static_cast<std::uint8_t>(slot + 1),
                                             .name = kBusyParty[slot].name,
                                             .job_code = kBusyParty[slot].job_code,
                                             .level = 45});
      }
      return concat({frame_of(player_record(alice_own_character(kBossFightAlice))),
                     frame_of(party_roster(roster))});
    }
    if (index == 1) {
      Bytes spawns;
      for (std::size_t slot = 1; slot < kBusyParty.size(); ++slot) {
        spawns = concat(
            {spawns, frame_of(player_spawn(kBusyParty[slot].entity, kBusyParty[slot].name))});
      }
      return concat({spawns, npc_spawn_frame(kBossFightBoss, kBossFightBossCode, kBusyBossHp)});
    }
    Bytes hits;
    const double round = static_cast<double>(index - 2);
    for (std::size_t slot = 0; slot < kBusyParty.size(); ++slot) {
      const BusyMember& member = kBusyParty[slot];
      const double swell =
          1.0 + 0.5 * std::sin(2 * std::numbers::pi * round / kBusySwellRounds + slot);
      const auto damage = static_cast<std::uint32_t>(member.damage * swell);
      hits = concat(
          {hits, damage_frame({plain_hit(member.entity, kBossFightBoss, member.skill, damage)})});
      dealt_ += damage;
    }
    const std::uint32_t hp =
        kBusyBossHp - static_cast<std::uint32_t>(std::min<std::uint64_t>(dealt_, kBusyBossHp - 1));
    return stream_bundle(concat({hits, frame(0x0102, hp_record(kBossFightBoss, hp))}));
  }

 private:
  std::uint64_t dealt_ = 0;
};

struct ProcessReading {
  std::string name;
  pid_t parent = 0;
  std::uint64_t cpu_ticks = 0;  // user + system
  std::uint64_t rss_kib = 0;
};

std::optional<ProcessReading> read_process(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcessReading reading;
  reading.name = text.substr(open + 1, close - open - 1);
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> values;
  for (std::string field; fields >> field;) values.push_back(field);
  // After the name: state(3) ppid(4) ... utime(14) stime(15), numbered from the pid as 1.
  if (values.size() < 13) return std::nullopt;
  reading.parent = static_cast<pid_t>(std::stol(values[1]));
  reading.cpu_ticks = std::stoull(values[11]) + std::stoull(values[12]);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) reading.rss_kib = std::stoull(line.substr(6));
  }
  return reading;
}

// The probe and every process under it, by pid.
std::map<pid_t, ProcessReading> read_tree(pid_t root) {
  std::map<pid_t, ProcessReading> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto reading = read_process(std::stoi(name))) all[std::stoi(name)] = *reading;
  }
  std::map<pid_t, ProcessReading> tree;
  for (const auto& [pid, reading] : all) {
    for (pid_t at = pid; at > 1;) {
      if (at == root) {
        tree[pid] = reading;
        break;
      }
      const auto up = all.find(at);
      if (up == all.end()) break;
      at = up->second.parent;
    }
  }
  return tree;
}

// One measured window: CPU in per cent of one core, resident memory in MiB at its end.
struct WindowCost {
  double program_cpu = 0;
  double web_cpu = 0;
  double program_rss = 0;
  double web_rss = 0;
};

WindowCost cost_between(pid_t program, const std::map<pid_t, ProcessReading>& before,
                        const std::map<pid_t, ProcessReading>& after, double seconds) {
  const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
  auto share = [&](pid_t of, const ProcessReading& reading) {
    const auto was = before.find(of);
    // A process that started inside the window counts from 0.
    const std::uint64_t start = was == before.end() ? 0 : was->second.cpu_ticks;
    return 100.0 * static_cast<double>(reading.cpu_ticks - std::min(start, reading.cpu_ticks)) /
           ticks_per_second / seconds;
  };
  WindowCost cost;
  for (const auto& [pid, reading] : after) {
    const double mib = static_cast<double>(reading.rss_kib) / 1024.0;
    if (pid == program) {
      cost.program_cpu = share(pid, reading);
      cost.program_rss = mib;
    } else {
      cost.web_cpu += share(pid, reading);
      cost.web_rss += mib;
    }
  }
  return cost;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// GTK's settings file under the probe's XDG_CONFIG_HOME; GTK hands its animation switch to the
// web view as the reduced-motion preference.
void ask_for_reduced_motion(const std::filesystem::path& home) {
  const std::filesystem::path folder = home / "config" / "gtk-3.0";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "settings.ini") << "[Settings]\ngtk-enable-animations=false\n";
}

// The pictures the meter window has drawn, as the shell counts them.
std::optional<double> pictures_drawn(testing::AppProbe& probe) {
  if (!probe.send("pictures main")) return std::nullopt;
  const auto answer = probe.wait_for("pictures ");
  if (!answer || answer->starts_with("error")) return std::nullopt;
  return std::stod(*answer);
}

const char* case_name(Case which) {
  switch (which) {
    case Case::idle:
      return "idle";
    case Case::fight:
      return "fight";
    case Case::reduced_motion:
      return "reduced_motion";
    case Case::busy_fight:
      return "busy_fight";
  }
  return "";
}

void BM_ProgramCost(benchmark::State& state, Case which) {
  const bool traffic = which != Case::idle;
  if (const auto unavailable = testing::lo_capture_unavailable()) {
    state.SkipWithError(unavailable->c_str());
    return;
  }
  auto server = testing::XvfbServer::start("1600x1000x24");
  if (!server) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  auto window_manager = server->run("openbox");
  auto compositor = server->run("xcompmgr");
  if (!window_manager || !compositor) {
    state.SkipWithError("openbox or xcompmgr is not installed");
    return;
  }
  testing::StandInGameWindow game(server->display_name());
  testing::TempDir home;
  if (which == Case::reduced_motion) ask_for_reduced_motion(home.path());
  testing::AppProbe probe(testing::AppProbe::environment(
      server->display_name(), home.path().string(),
      {"KV_PROBE_PAGES=program", "KV_PROBE_CAPTURE=on",
       "KV_PROBE_RESOURCES=" + testing::replay_resources_path().string()}));
  if (!game.ok() || !probe.started() || !probe.wait_for("setup done") ||
      probe.poll("main", "!!document.querySelector('.list')", "true") != "true") {
    state.SkipWithError("the program did not come up");
    return;
  }
  const std::string reduced = which == Case::reduced_motion ? "true" : "false";
  if (probe.poll("main", "matchMedia('(prefers-reduced-motion: reduce)').matches", reduced, 1) !=
      reduced) {
    state.SkipWithError("the page does not see the reduced-motion preference asked for");
    return;
  }
  testing::LoopbackConnection connection;
  const std::optional<std::string> failure =
      connection.ok() ? testing::lock_capture_onto(probe, connection)
                      : std::optional<std::string>("no loopback connection");
  if (failure) {
    state.SkipWithError(failure->c_str());
    return;
  }
  const std::vector<testing::TimedPayload> payloads = testing::party_boss_payloads();
  const std::int64_t fight_ms = payloads.back().at_ms - payloads.front().at_ms + 1000;
  BusyFight busy;

  // Waiting reads the probe's output, so its pipe never fills and stalls the program.
  auto drain_until = [&](Clock::time_point when) {
    while (Clock::now() < when) {
      probe.LineProbe::wait_for_any(
          {"\x01"}, std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()) +
                        std::chrono::milliseconds(1));
    }
  };
  // The next payload's time from the start and its bytes: the recorded fight in laps, or the
  // busy fight's rounds.
  std::size_t next = 0;
  auto next_at_ms = [&]() -> std::int64_t {
    if (which == Case::busy_fight) return busy.at_ms(next);
    const std::size_t lap = next / payloads.size();
    return static_cast<std::int64_t>(lap) * fight_ms + payloads[next % payloads.size()].at_ms -
           payloads[0].at_ms;
  };
  auto next_bytes = [&]() -> testing::Bytes {
    if (which == Case::busy_fight) return busy.payload(next);
    return payloads[next % payloads.size()].bytes;
  };
  // Sends the fight at its pace from `started` until `until`; with `once_ms` only the first
  // lap's payloads up to that far into the fight.
  auto send_until = [&](Clock::time_point started, Clock::time_point until,
                        std::optional<std::int64_t> once_ms = std::nullopt) {
    while (Clock::now() < until) {
      const std::int64_t into = next_at_ms();
      if (once_ms && (next >= payloads.size() || into > *once_ms)) {
        drain_until(until);
        return;
      }
      drain_until(std::min(started + std::chrono::milliseconds(into), until));
      if (Clock::now() >= until) return;
      connection.server_send(next_bytes());
      ++next;
    }
  };

  const auto started = Clock::now();
  auto run_until = [&](Clock::time_point until) {
    if (traffic) {
      send_until(started, until);
    } else {
      drain_until(until);
    }
  };
  if (traffic) {
    run_until(started + kSettle);
  } else {
    const auto fought = started + std::chrono::milliseconds(kIdleFightMs + 1000);
    send_until(started, fought, kIdleFightMs);
    if (probe.poll("main", "document.querySelectorAll('.list .item:not([hidden])').length > 0",
                   "true") != "true") {
      state.SkipWithError("the fight's rows did not come on screen");
      return;
    }
    drain_until(Clock::now() + kIdleAfterFight);
  }
  if (const char* shot = std::getenv("KV_COST_SCREENSHOT");
      shot && (which == Case::fight || which == Case::busy_fight)) {
    std::filesystem::path path(shot);
    path.replace_filename(path.stem().string() + "_" + case_name(which) +
                          path.extension().string());
    if (!probe.send("screenshot " + path.string() + " 1600 1000") ||
        probe.wait_for_any({"screenshot "}) != "screenshot ok") {
      state.SkipWithError("the screenshot could not be saved");
      return;
    }
  }

  const pid_t pid = probe.child().pid();
  for (auto _ : state) {
    std::array<std::vector<double>, 5> figures;
    double measured = 0;
    for (int window = 0; window < kWindows; ++window) {
      const auto drawn_before = pictures_drawn(probe);
      const auto before = read_tree(pid);
      const auto from = Clock::now();
      run_until(from + kWindow);
      const auto after = read_tree(pid);
      const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
      const auto drawn_after = pictures_drawn(probe);
      measured += seconds;
      if (!after.contains(pid)) {
        state.SkipWithError("the program ended during the measurement");
        return;
      }
      if (!drawn_before || !drawn_after) {
        state.SkipWithError("the shell did not tell the pictures drawn");
        return;
      }
      const WindowCost cost = cost_between(pid, before, after, seconds);
      figures[4].push_back((*drawn_after - *drawn_before) / seconds);
      figures[0].push_back(cost.program_cpu);
      figures[1].push_back(cost.web_cpu);
      figures[2].push_back(cost.program_rss);
      figures[3].push_back(cost.web_rss);
    }
    state.SetIterationTime(measured);
    state.counters["pictures_per_s"] = median(figures[4]);
    state.counters["program_cpu_pct"] = median(figures[0]);
    state.counters["web_cpu_pct"] = median(figures[1]);
    std::vector<double> together;
    for (int window = 0; window < kWindows; ++window) {
      together.push_back(figures[0][window] + figures[1][window]);
    }
    state.counters["together_cpu_pct"] = median(together);
    state.counters["program_rss_MiB"] = median(figures[2]);
    state.counters["web_rss_MiB"] = median(figures[3]);
  }
  probe.send("quit");
  probe.child().wait_for_exit(testing::kAppProbeWaitMs);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ProgramCost, idle, Case::idle)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramCost, fight, Case::fight)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramCost, reduced_motion, Case::reduced_motion)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramCost, busy_fight, Case::busy_fight)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
