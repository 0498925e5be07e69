// What the running program costs the player's machine: CPU as a share of one core over 60 s and
// resident memory, of the program and of its web-view processes. The application runs with its
// real set-up, shell, capture on "lo" and page bundle (kv_app_probe) under Xvfb with openbox and
// a compositor, beside a stand-in game window. Two cases: idle (no traffic; aim below 1 % of a
// core for the program) and under the party boss fight sent over 127.0.0.1 in a loop, at the
// pace of its log. Needs Xvfb, openbox, xcompmgr and permission to capture on "lo".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_probe_driver.h"
#include "support/capture_lock.h"
#include "support/loopback_tcp.h"
#include "support/party_boss_log.h"
#include "support/stand_in_game_window.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr auto kMeasured = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(10);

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

void BM_ProgramCost(benchmark::State& state) {
  const bool traffic = state.range(0) == 1;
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
  testing::AppProbe probe(testing::AppProbe::environment(
      server->display_name(), home.path().string(),
      {"KV_PROBE_PAGES=program", "KV_PROBE_CAPTURE=on",
       "KV_PROBE_RESOURCES=" + testing::replay_resources_path().string()}));
  if (!game.ok() || !probe.started() || !probe.wait_for("setup done") ||
      probe.poll("main", "!!document.querySelector('.list')", "true") != "true") {
    state.SkipWithError("the program did not come up");
    return;
  }
  testing::LoopbackConnection connection;
  if (traffic) {
    const std::optional<std::string> failure =
        connection.ok() ? testing::lock_capture_onto(probe, connection)
                        : std::optional<std::string>("no loopback connection");
    if (failure) {
      state.SkipWithError(failure->c_str());
      return;
    }
  }
  const std::vector<testing::TimedPayload> payloads = testing::party_boss_payloads();
  const std::int64_t fight_ms = payloads.back().at_ms - payloads.front().at_ms + 1000;

  // Sends the fight in a loop, or only reads the probe's lines, until `until`.
  auto run_until = [&](Clock::time_point until) {
    const auto started = Clock::now();
    std::size_t next = 0;
    std::int64_t lap = 0;
    // Waiting reads the probe's output, so its pipe never fills and stalls the program.
    auto drain_until = [&](Clock::time_point when) {
      while (Clock::now() < when) {
        probe.LineProbe::wait_for_any(
            {"\x01"}, std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()) +
                          std::chrono::milliseconds(1));
      }
    };
    while (Clock::now() < until) {
      if (!traffic) {
        drain_until(until);
        break;
      }
      const auto due = started + std::chrono::milliseconds(lap * fight_ms + payloads[next].at_ms -
                                                           payloads[0].at_ms);
      drain_until(std::min(due, until));
      if (Clock::now() >= until) break;
      connection.server_send(payloads[next].bytes);
      if (++next == payloads.size()) {
        next = 0;
        ++lap;
      }
    }
  };

  const pid_t pid = probe.child().pid();
  for (auto _ : state) {
    run_until(Clock::now() + kSettle);
    const auto before = read_tree(pid);
    const auto from = Clock::now();
    run_until(from + kMeasured);
    const auto after = read_tree(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    state.SetIterationTime(seconds);

    const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto share = [&](pid_t of) {
      const auto was = before.find(of);
      const std::uint64_t start = was == before.end() ? 0 : was->second.cpu_ticks;
      return 100.0 * static_cast<double>(after.at(of).cpu_ticks - start) / ticks_per_second /
             seconds;
    };
    double webview_cpu = 0;
    for (const auto& [child, reading] : after) {
      if (child == pid) continue;
      webview_cpu += share(child);
      state.counters[reading.name + "_rss_MiB"] = static_cast<double>(reading.rss_kib) / 1024.0;
    }
    state.counters["program_cpu_pct"] = share(pid);
    state.counters["webview_cpu_pct"] = webview_cpu;
    state.counters["program_rss_MiB"] = static_cast<double>(after.at(pid).rss_kib) / 1024.0;
  }
  probe.send("quit");
  probe.child().wait_for_exit(testing::kAppProbeWaitMs);
}

}  // namespace

BENCHMARK(BM_ProgramCost)
    ->ArgName("traffic")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
