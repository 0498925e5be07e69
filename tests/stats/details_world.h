#pragma once
// Store content for the details tests: skill rows with their counters and hit times, heal
// totals and ping samples, written as the store holds them, on top of DpsWorld.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/captured_packet.h"
#include "capture/ping_tracker.h"
#include "records/target_details.h"
#include "stats/dps_world.h"
#include "support/store_state_access.h"

namespace korvane::testing {

struct SkillSpec {
  std::int32_t actor = 0;
  store::SkillRow row;
  std::uint8_t class_index = store::kClassNone;
};

class DetailsWorld : public DpsWorld {
 public:
  DetailsWorld() { calc.ping_tracker = ping; }

  // Skill rows on a target hit from first to last ms; the actor rows and the target total
  // add up the rows' damage.
  DetailsWorld& skills_on(std::int32_t target_id, std::int64_t first_ms, std::int64_t last_ms,
                          std::vector<SkillSpec> specs) {
    testing::write_state(*store, [&](store::detail::StoreState& s) {
      store::TargetEntry& entry = s.targets[target_id];
      entry.target_id = target_id;
      entry.first_hit_ms = first_ms;
      entry.last_hit_ms = last_ms;
      for (const SkillSpec& spec : specs) {
        store::ActorRow& row = entry.actors[spec.actor];
        row.skills[{spec.row.code, spec.row.is_dot}] = spec.row;
        row.damage += spec.row.damage;
        row.last_hit_ms = last_ms;
        if (spec.class_index != store::kClassNone) row.class_index = spec.class_index;
        entry.total_damage += spec.row.damage;
      }
    });
    return *this;
  }
  DetailsWorld& heal(std::int32_t entity, std::uint32_t code, bool regen, std::int64_t sum,
                     std::int32_t count) {
    testing::write_state(*store, [&](store::detail::StoreState& s) {
      s.heal_totals[entity][{code, regen}] = store::HealTotal{sum, count};
    });
    return *this;
  }
  DetailsWorld& skill_names(std::string_view json) {
    i18n::load_skill_names(skills, json);
    return *this;
  }
  // A ping sample recorded at `time_ms`: a stamp read as the server's clock since year one.
  DetailsWorld& ping_at(std::int64_t time_ms, std::uint32_t ping_ms) {
    constexpr std::int64_t kYearOneMs = 62'135'596'800'000;
    wall_ms = time_ms;
    capture::CapturedPacket packet;
    packet.src_port = kPingPort;
    packet.dst_port = 50000;
    packet.timestamp_ms = static_cast<std::uint64_t>(time_ms);
    packet.payload = {0x03, 0x36, 0x00, 0x00};
    const auto stamp = static_cast<std::uint64_t>(time_ms + kYearOneMs - ping_ms);
    for (int i = 0; i < 8; ++i)
      packet.payload.push_back(static_cast<std::uint8_t>(stamp >> (8 * i)));
    ping->track_ping(packet, kPingPort);
    return *this;
  }

 private:
  static constexpr std::uint16_t kPingPort = 7777;
  std::int64_t wall_ms = 0;
  std::shared_ptr<capture::PingTracker> ping =
      std::make_shared<capture::PingTracker>(capture::PerfClock(), [this] { return wall_ms; });
};

// One line per entry, for table comparisons.
inline std::string describe(const records::DetailSkillEntry& e) {
  return fmt::format("actor {} code {} '{}' job '{}'{} x{} dmg {} min {} max {}", e.actor_id,
                     e.code, e.name, e.job, e.is_dot ? " over-time" : "", e.time, e.dmg, e.min_dmg,
                     e.max_dmg);
}

inline std::vector<std::string> describe(const std::vector<records::DetailSkillEntry>& entries) {
  std::vector<std::string> lines;
  for (const auto& e : entries) lines.push_back(describe(e));
  return lines;
}

}  // namespace korvane::testing
