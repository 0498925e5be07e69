/*
 * Pins the compact JSON text of a damage snapshot by comparing whole strings, so key order,
 * spelling and number formatting are all fixed at once. One test serializes a nearly default
 * snapshot, the other fills two rows and the summary with values at the edges of their types.
 * Nothing is read back here.
 */
#include "records/dps_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane::records {
namespace {

TEST(DpsSnapshotJson, EmptySnapshot) {
  DpsSnapshot empty;
  empty.target_mode = "bossTargets";
  empty.target_current_hp = -1;
  EXPECT_EQ(to_compact_json(empty),
            R"({"map":{},"targetName":"","targetMode":"bossTargets","targetId":0,"battleTime":0,)"
            R"("localPlayerId":null,"targetMaxHp":0,"targetTotalDamage":0,"targetCurrentHp":-1,)"
            R"("dungeonId":0})");
}

TEST(DpsSnapshotJson, RowsAndSummary) {
  DpsSnapshot s;
  MeterRow row;
  row.job = "JobA";
  row.dps = 250.0;
  row.amount = 16250.5;
  row.damage_contribution = 62.5;
  row.nickname = "Alpha \"A\"";
  // The lowest 64-bit value must come out as its plain digits, -9223372036854775808, with no
  // detour through a double.
  row.combat_power = std::numeric_limits<std::int64_t>::min();
  row.is_supporter = true;
  s.map[7] = row;
  MeterRow broken;
  // JSON has no form for NaN or infinity, so both are expected as null, while finite doubles keep
  // a mark of being one: 250.0 and 1e+16.
  broken.dps = std::nan("");
  broken.amount = std::numeric_limits<double>::infinity();
  broken.damage_contribution = 1e16;
  s.map[-5] = broken;
  s.target_name = "Boss";
  s.target_mode = "mostDamage";
  s.target_id = 9001;
  s.battle_time = 65000;
  s.local_player_id = 9223372036854775807;
  s.target_max_hp = 5000000000;
  s.target_total_damage = 16250;
  s.target_current_hp = 0;
  s.dungeon_id = -3;
  // The rows stand in the map's own order (ascending ids here).
  EXPECT_EQ(to_compact_json(s),
            R"({"map":{"-5":{"job":"","dps":null,"amount":null,"damageContribution":1e+16,)"
            R"("nickname":"","combatPower":0,"isSupporter":false},)"
            R"("7":{"job":"JobA","dps":250.0,"amount":16250.5,"damageContribution":62.5,)"
            R"("nickname":"Alpha \"A\"","combatPower":-9223372036854775808,"isSupporter":true}},)"
            R"("targetName":"Boss","targetMode":"mostDamage","targetId":9001,"battleTime":65000,)"
            R"("localPlayerId":9223372036854775807,"targetMaxHp":5000000000,)"
            R"("targetTotalDamage":16250,"targetCurrentHp":0,"dungeonId":-3})");
}

}  // namespace
}  // namespace korvane::records
