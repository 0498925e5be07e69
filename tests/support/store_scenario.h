#pragma once
// Table-driven store scenarios: a list of steps (store calls and damage events) runs on a
// fresh store under a replay clock; the result is the store dump and the store's log lines.
//
//   run_store_scenario({at(1000), hit(100, 300, 11010000, 500), call([](auto& s) { ... })});

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "store/data_storage.h"

namespace korvane::testing {

struct ScenarioContext {
  store::DataStorage& store;
  base::ReplayClockScope& clock;
  std::uint64_t next_sequence = 1;
};

using StoreStep = std::function<void(ScenarioContext&)>;

// One damage event; unset time takes the clock, unset sequence the next one of the run.
struct Hit {
  store::DamageEvent event;
  bool has_time = false;

  Hit& at(std::int64_t time_ms);
  Hit& seq(std::uint64_t sequence);
  Hit& dot();
  Hit& flags(std::initializer_list<std::uint8_t> codes);
  Hit& multi(std::uint32_t count, std::uint32_t damage);
  Hit& regen(std::uint32_t value);
  Hit& spec(std::size_t index);
  operator StoreStep() const;  // NOLINT: steps are written as plain hits in tables
};

Hit hit(std::int32_t actor, std::int32_t target, std::uint32_t skill, std::int32_t damage);
// Moves the replay clock (the store's now_ms).
StoreStep at(std::int64_t time_ms);
StoreStep call(std::function<void(store::DataStorage&)> body);
// The same hit n times, one millisecond apart from `time_ms` on.
StoreStep hits(std::size_t n, std::int32_t actor, std::int32_t target, std::uint32_t skill,
               std::int32_t damage, std::int64_t time_ms);

struct ScenarioResult {
  std::string dump;
  // "LEVEL text" of every line of the store's log target, in order.
  std::vector<std::string> logs;
};

// One row of a scenario table: the steps, the expected dump and the expected log lines.
struct StoreScenario {
  const char* name;
  std::vector<StoreStep> steps;
  std::string dump;
  std::vector<std::string> logs;
};

// Runs each scenario on a fresh store and checks its dump and log lines (gtest).
void expect_store_scenarios(const std::vector<StoreScenario>& scenarios);

ScenarioResult run_store_scenario(const std::vector<StoreStep>& steps,
                                  std::int64_t start_ms = 1'000'000);
// Runs the steps on a given store (for checks beyond the dump).
ScenarioResult run_store_scenario_on(store::DataStorage& store, const std::vector<StoreStep>& steps,
                                     std::int64_t start_ms = 1'000'000);

}  // namespace korvane::testing
