/*
 * Checks build_details_context, which turns stored targets into one row per target plus a single
 * actor list for all of them. Each test fills a DetailsWorld, builds the context from its calc and
 * compares the result. Merging of summons, shared names and unnamed actors is decided target by
 * target, while the actor list reflects the outcome over all targets, so the table compares both.
 * The later tests cover number widths, defaults, summed totals and supporter marks.
 */
#include "stats/details_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "stats/details_world.h"
#include "support/store_state_access.h"

namespace korvane::stats {
namespace {

using records::DetailsActorSummary;
using records::DetailsContext;
using records::TargetSummaryRow;
using testing::DetailsWorld;
using testing::RowSpec;

using DamageByActor = std::map<std::int32_t, std::int32_t>;

const std::string kSorcerer = "마도성";
const std::string kGladiator = "검성";

// (actor id, nickname, job, job id) of every actor, in list order.
struct ActorBrief {
  std::int32_t id;
  std::string nickname;
  std::string job;
  // Taken from the front of the actor's own class skill code, so 15010000 gives 15; it stays 0
  // when there is none.
  std::int32_t job_id;
  bool operator==(const ActorBrief&) const = default;
};

std::vector<ActorBrief> briefs(const std::vector<DetailsActorSummary>& actors) {
  std::vector<ActorBrief> out;
  for (const auto& a : actors) out.push_back({a.actor_id, a.nickname, a.job, a.job_id});
  return out;
}

// Keying by target id loses the order of the rows; the test of target rows checks that by index
// instead.
std::map<std::int32_t, DamageByActor> damage_by_target(const DetailsContext& context) {
  std::map<std::int32_t, DamageByActor> out;
  for (const TargetSummaryRow& row : context.targets) out[row.target_id] = row.actor_damage;
  return out;
}

struct Case {
  const char* name;
  std::function<void(DetailsWorld&)> store;
  std::map<std::int32_t, DamageByActor> damage;
  std::vector<ActorBrief> actors;
};

TEST(BuildDetailsContext, ActorsAreGroupedMergedAndDroppedPerTarget) {
  const std::vector<Case> cases = {
      {"a target without actor rows",
       [](DetailsWorld& w) { w.target(100, 10, 20, {}); },
       {{100, {}}},
       {}},
      {"a summon counts for its root owner",
       [](DetailsWorld& w) {
         w.target(100, 0, 10, {{1, 100, 0, 4}, {50, 30}, {51, 5}}).name(1, "Ann");
         // Ownership is followed over two steps, 51 to 50 to 1, so Ann gets 100 + 30 + 5 = 135.
         w.own(51, 50).own(50, 1);
       },
       {{100, {{1, 135}}}},
       {{1, "Ann", kSorcerer, 0}}},
      {"one name under two ids is keyed by the user's own id",
       [](DetailsWorld& w) {
         w.target(100, 0, 10, {{1, 10, 0, 0}, {7, 20, 0, 0}});
         // Without the identity the two Anns would give no reason to prefer 7 over 1 as the key of
         // the summed 30.
         w.name(1, "Ann").name(7, "Ann").identity(7);
       },
       {{100, {{7, 30}}}},
       {{7, "Ann", kGladiator, 0}}},
      {"an unnamed classed actor joins the one named actor of its class",
       [](DetailsWorld& w) {
         w.target(100, 0, 10, {{1, 100, 0, 4}, {2, 50, 0, 0}, {60, 25, 0, 4}});
         w.name(1, "Ann").name(2, "Bob");
       },
       {{100, {{1, 125}, {2, 50}}}},
       {{1, "Ann", kSorcerer, 0}, {2, "Bob", kGladiator, 0}}},
      {"with two named actors of its class it stays under its id",
       [](DetailsWorld& w) {
         w.target(100, 0, 10, {{1, 100, 0, 4}, {2, 50, 0, 4}, {60, 25, 0, 4}});
         // Ann and Bob both have class 4 and no scalars are stored to choose between them, so 60
         // keeps its 25 and shows its id as nickname.
         w.name(1, "Ann").name(2, "Bob");
       },
       {{100, {{1, 100}, {2, 50}, {60, 25}}}},
       {{1, "Ann", kSorcerer, 0}, {2, "Bob", kSorcerer, 0}, {60, "60", kSorcerer, 0}}},
      {"a named actor of the class that did not hit this target is no partner",
       [](DetailsWorld& w) {
         // Partners are sought among the actors of the same target, so Ann on target 100 cannot
         // take the damage 60 did to target 200.
         w.target(100, 0, 10, {{1, 100, 0, 4}}).target(200, 0, 10, {{60, 25, 0, 4}});
         w.name(1, "Ann");
       },
       {{100, {{1, 100}}}, {200, {{60, 25}}}},
       {{1, "Ann", kSorcerer, 0}, {60, "60", kSorcerer, 0}}},
      {"a known player without name is not merged",
       [](DetailsWorld& w) {
         // Being a known player is what blocks the merge; otherwise 60 would join Ann as the only
         // named actor of class 4.
         w.target(100, 0, 10, {{1, 100, 0, 4}, {60, 25, 0, 4}}).name(1, "Ann").players({60});
       },
       {{100, {{1, 100}, {60, 25}}}},
       {{1, "Ann", kSorcerer, 0}, {60, "60", kSorcerer, 0}}},
      {"an actor with neither name nor class is dropped",
       [](DetailsWorld& w) {
         w.target(100, 0, 10, {{1, 100, 0, 4}, {61, 9}}).name(1, "Ann");
       },
       {{100, {{1, 100}}}},
       {{1, "Ann", kSorcerer, 0}}},
      {"a named actor without class stays",
       [](DetailsWorld& w) {
         w.target(100, 0, 10, {{1, 100}}).name(1, "Ann");
       },
       {{100, {{1, 100}}}},
       {{1, "Ann", "", 0}}},
      {"a merged actor comes back when a later target has no partner for it",
       [](DetailsWorld& w) {
         w.target(100, 0, 10, {{1, 100, 0, 4}, {60, 25, 0, 4}});
         // Target 100 merges 60 into Ann (125), but target 200 has only 60, so the list needs both
         // actors.
         w.target(200, 0, 10, {{60, 5, 0, 4}}).name(1, "Ann");
       },
       {{100, {{1, 125}}}, {200, {{60, 5}}}},
       {{1, "Ann", kSorcerer, 0}, {60, "60", kSorcerer, 0}}},
      {"a later merge removes an actor an earlier target kept",
       [](DetailsWorld& w) {
         w.target(100, 0, 10, {{60, 5, 0, 4}});
         // The merge on target 200 drops 60 from the actor list, yet the damage of target 100
         // stays under key 60. A damage key may therefore have no entry in the list.
         w.target(200, 0, 10, {{1, 100, 0, 4}, {60, 25, 0, 4}}).name(1, "Ann");
       },
       {{100, {{60, 5}}}, {200, {{1, 125}}}},
       {{1, "Ann", kSorcerer, 0}}},
      {"the job comes from a summon's class, the job id from own skills only",
       [](DetailsWorld& w) {
         // Ann's own row has only skill 999, so her job id stays 0 even though her summon's
         // 16010000 supplies the job text.
         w.target(100, 0, 10, {{1, 10, 0, 9, {999}}, {50, 20, 0, 6, {16010000}}});
         w.name(1, "Ann").own(50, 1);
       },
       {{100, {{1, 30}}}},
       {{1, "Ann", "정령성", 0}}},
      {"the job id is the first class skill's over all targets",
       [](DetailsWorld& w) {
         // 999 is passed over and 15010000 gives 15; the 11010000 on target 200 comes too late to
         // change it.
         w.target(100, 0, 10, {{1, 10, 0, 4, {999, 15010000}}});
         w.target(200, 0, 10, {{1, 10, 0, 4, {11010000}}}).name(1, "Ann");
       },
       {{100, {{1, 10}}}, {200, {{1, 10}}}},
       {{1, "Ann", kSorcerer, 15}}},
  };
  for (const Case& c : cases) {
    DetailsWorld w;
    c.store(w);
    const DetailsContext context = build_details_context(w.calc);
    EXPECT_EQ(damage_by_target(context), c.damage) << c.name;
    EXPECT_EQ(briefs(context.actors), c.actors) << c.name;
  }
}

TEST(BuildDetailsContext, TargetRowsKeepTheLow32BitsAndDefaultMissingData) {
  DetailsWorld w;
  w.npc_json(R"({"2000001": {"name": "Ogre", "isBoss": true}})");
  w.target(100, 1000, 4000, {{1, (1LL << 32) + 7, 0, 0}}).name(1, "Ann").mob(100, 2000001);
  w.hp(100, 5000, 10);
  // The first hit lies after the last, so battle_time is expected to stay at its default and not
  // become -1000.
  w.target(200, 9000, 8000, {});
  // Written after target() so that it replaces the stored total. 2^32 + 5 comes out as 5,
  // independent of the actor damage, where 2^32 + 7 comes out as 7.
  testing::write_state(*w.store, [](store::detail::StoreState& s) {
    s.targets[100].total_damage = (1LL << 32) + 5;
  });
  w.calc.current_target = 200;

  const DetailsContext context = build_details_context(w.calc);
  EXPECT_EQ(context.current_target_id, 200);
  ASSERT_EQ(context.targets.size(), 2u);
  TargetSummaryRow ogre;
  ogre.target_id = 100;
  ogre.target_name = "Ogre";
  ogre.max_hp = 5000;
  ogre.battle_time = 3000;
  ogre.last_damage_time = 4000;
  ogre.total_damage = 5;
  ogre.actor_damage = {{1, 7}};
  EXPECT_EQ(context.targets[0], ogre);
  TargetSummaryRow unknown;
  unknown.target_id = 200;
  unknown.last_damage_time = 8000;
  EXPECT_EQ(context.targets[1], unknown);
}

TEST(BuildDetailsContext, ActorTotalsSumOwnRowsOverEveryTarget) {
  DetailsWorld w;
  w.target(100, 0, 10, {{1, 10, 0, 0}, {50, 1}}).target(200, 0, 10, {{1, 10, 0, 0}});
  w.name(1, "Ann").own(50, 1);
  testing::write_state(*w.store, [](store::detail::StoreState& s) {
    store::ActorRow& a = s.targets[100].actors[1];
    a.party_heal = 100;
    a.regen = 5;
    a.damage_received = 3'000'000'000;
    // Together with the 300,000,000 below this passes 2^32, so the total wraps to 5,032,704. The
    // damage received, 6,000,000,000, must keep its full 64-bit value.
    a.hits_received = 4'000'000'000U;
    store::ActorRow& b = s.targets[200].actors[1];
    b.party_heal = 20;
    b.regen = 6;
    b.damage_received = 3'000'000'000;
    b.hits_received = 300'000'000U;
    store::ActorRow& summon = s.targets[100].actors[50];  // not the actor's own row
    // The summon's damage goes to its owner, but its heals and received hits do not: party_heal
    // stays 100 + 20 = 120.
    summon.party_heal = 1000;
    summon.hits_received = 1;
  });
  const DetailsContext context = build_details_context(w.calc);
  ASSERT_EQ(context.actors.size(), 1u);
  DetailsActorSummary expected;
  expected.actor_id = 1;
  expected.nickname = "Ann";
  expected.job = kGladiator;
  expected.party_heal = 120;
  expected.regen = 11;
  expected.damage_received = 6'000'000'000;
  expected.hits_received = static_cast<std::int32_t>(4'300'000'000LL - (1LL << 32));
  EXPECT_EQ(context.actors[0], expected);
}

// Marks exactly "Ann" when asked by name alone, as a name-keyed roster would.
bool ann_by_name(const store::SupporterRoster&, std::string_view name, std::uint64_t id) {
  // The id must be 0: if the builder passed Ann's actor id 1, she would not be marked.
  return name == "Ann" && id == 0;
}

TEST(BuildDetailsContext, SupportersAreLookedUpByNameAlone) {
  DetailsWorld w;
  w.target(100, 0, 10, {{1, 10, 0, 0}, {2, 10, 0, 0}}).name(1, "Ann").name(2, "Bob");
  std::vector<bool> marks;
  // A null membership function marks nobody, which gives the first two false values; the second
  // pass marks Ann and not Bob.
  for (const SupporterMembership membership : {SupporterMembership{nullptr}, &ann_by_name}) {
    w.calc.is_supporter = membership;
    // The loop binds to a member of the returned temporary, which keeps the whole context alive
    // until the loop ends.
    for (const auto& actor : build_details_context(w.calc).actors)
      marks.push_back(actor.is_supporter);
  }
  EXPECT_EQ(marks, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
}  // namespace korvane::stats
