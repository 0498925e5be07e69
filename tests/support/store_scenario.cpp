/*
 * Builds store steps as closures and runs them in order on one store under a replay clock. The
 * steps share a ScenarioContext, which carries the store, the clock and the next sequence number
 * from one step to the next. After the last step the store is dumped and its captured log lines
 * are collected, and expect_store_scenarios compares both with the table.
 */
#include "support/store_scenario.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/store_dump.h"

namespace korvane::testing {

Hit hit(std::int32_t actor, std::int32_t target, std::uint32_t skill, std::int32_t damage) {
  Hit h;
  h.event.actor_id = actor;
  h.event.target_id = target;
  h.event.skill_code = skill;
  h.event.damage = damage;
  return h;
}

// The separate flag lets any time be given explicitly, 0 included.
Hit& Hit::at(std::int64_t time_ms) {
  event.time_ms = time_ms;
  has_time = true;
  return *this;
}
Hit& Hit::seq(std::uint64_t sequence) {
  event.sequence = sequence;
  return *this;
}
Hit& Hit::dot() {
  event.is_dot = true;
  return *this;
}
Hit& Hit::flags(std::initializer_list<std::uint8_t> codes) {
  event.hit_flags.assign(codes);
  return *this;
}
Hit& Hit::multi(std::uint32_t count, std::uint32_t damage) {
  event.multi_hit_count = count;
  event.multi_hit_damage = damage;
  return *this;
}
Hit& Hit::regen(std::uint32_t value) {
  event.extra_value = value;
  return *this;
}
Hit& Hit::spec(std::size_t index) {
  event.specs.at(index) = true;
  return *this;
}

// The step holds its own copy of the hit, so it can outlive the temporary it was built from and
// run more than once. An unset time is read from the clock when the step runs, not when the table
// is built. Sequence 0 counts as unset; after a hit with seq(10), the next unset one gets 11.
Hit::operator StoreStep() const {
  return [h = *this](ScenarioContext& context) {
    store::DamageEvent event = h.event;
    if (!h.has_time) event.time_ms = base::now_ms();
    if (event.sequence == 0) event.sequence = context.next_sequence;
    context.next_sequence = event.sequence + 1;
    context.store.ingest_damage_event(std::move(event));
  };
}

StoreStep at(std::int64_t time_ms) {
  return [time_ms](ScenarioContext& context) { context.clock.set(time_ms); };
}

StoreStep call(std::function<void(store::DataStorage&)> body) {
  return [body = std::move(body)](ScenarioContext& context) { body(context.store); };
}

// Three hits from 1000 carry the times 1000, 1001 and 1002. The replay clock itself does not move,
// while sequence numbers continue from the context.
StoreStep hits(std::size_t n, std::int32_t actor, std::int32_t target, std::uint32_t skill,
               std::int32_t damage, std::int64_t time_ms) {
  return [=](ScenarioContext& context) {
    for (std::size_t i = 0; i < n; ++i) {
      StoreStep step = hit(actor, target, skill, damage).at(time_ms + static_cast<std::int64_t>(i));
      step(context);
    }
  };
}

ScenarioResult run_store_scenario_on(store::DataStorage& store, const std::vector<StoreStep>& steps,
                                     std::int64_t start_ms) {
  // The capture and the clock must exist before the first step and last until the dump is taken.
  // Numbering restarts at 1 on each call, even on a store that has already run steps.
  LogCapture logs;
  base::ReplayClockScope clock(start_ms);
  ScenarioContext context{store, clock};
  for (const StoreStep& step : steps) step(context);
  ScenarioResult result;
  result.dump = dump_store(store);
  for (const auto& captured : logs.lines_of(store::kDataStorageTarget)) {
    result.logs.push_back(fmt::format("{} {}", logging::level_word(captured.level), captured.text));
  }
  return result;
}

ScenarioResult run_store_scenario(const std::vector<StoreStep>& steps, std::int64_t start_ms) {
  auto store = store::new_data_storage();
  return run_store_scenario_on(*store, steps, start_ms);
}

// EXPECT_EQ does not stop the test, so later scenarios still run after a mismatch, and the name
// tells which one failed.
void expect_store_scenarios(const std::vector<StoreScenario>& scenarios) {
  for (const StoreScenario& scenario : scenarios) {
    const ScenarioResult result = run_store_scenario(scenario.steps);
    EXPECT_EQ(result.dump, scenario.dump) << scenario.name;
    EXPECT_EQ(result.logs, scenario.logs) << scenario.name;
  }
}

}  // namespace korvane::testing
