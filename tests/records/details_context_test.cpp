/*
 * Fixes the compact JSON text of a details context by comparing whole strings, so renaming,
 * reordering or dropping a member fails the test. One case has empty lists, the other a filled row
 * next to rows left at their defaults.
 */
#include "records/details_context.h"

#include <gtest/gtest.h>

namespace korvane::records {
namespace {

TEST(DetailsContextJson, Texts) {
  struct Case {
    const char* name;
    DetailsContext context;
    const char* expected;
  };
  DetailsContext empty;
  empty.current_target_id = 12;

  DetailsContext full;
  full.current_target_id = -1;
  TargetSummaryRow with_damage;
  with_damage.target_id = 9001;
  with_damage.target_name = "Boss";
  // The largest 32-bit signed value, which has to come out as plain digits.
  with_damage.max_hp = 2147483647;
  with_damage.battle_time = 65000;
  with_damage.last_damage_time = 1700000065000;
  with_damage.total_damage = 300;
  // Given as 7 before -1 but expected with "-1" first: the output follows key order, and the
  // numeric ids become text keys.
  with_damage.actor_damage = {{7, 100}, {-1, 200}};
  // Only the id is set, which shows that unset members are still written, as 0, "" or {}.
  TargetSummaryRow no_mob_code;
  no_mob_code.target_id = 5;
  full.targets = {with_damage, no_mob_code};
  DetailsActorSummary actor;
  actor.actor_id = 7;
  actor.nickname = "n";
  full.actors = {actor};

  const Case cases[] = {
      {"nothing to offer", empty, R"({"currentTargetId":12,"targets":[],"actors":[]})"},
      {"targets and actors", full,
       R"({"currentTargetId":-1,"targets":[{"targetId":9001,"targetName":"Boss",)"
       R"("maxHp":2147483647,"battleTime":65000,"lastDamageTime":1700000065000,)"
       R"("totalDamage":300,"actorDamage":{"-1":200,"7":100}},{"targetId":5,"targetName":"",)"
       R"("maxHp":0,"battleTime":0,"lastDamageTime":0,"totalDamage":0,"actorDamage":{}}],)"
       R"("actors":[{"actorId":7,"nickname":"n","job":"","jobId":0,"partyHeal":0,"regen":0,)"
       R"("damageReceived":0,"hitsReceived":0,"dbid":0,"serverId":0,"isSupporter":false,)"
       R"("level":0,"gearScore":0,"combatPower":0}]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact_json(c.context), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvane::records
