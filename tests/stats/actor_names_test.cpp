/*
 * Checks how an entity id becomes a name and how entities are gathered under one. Owner links are
 * the base: a summon without a nickname is followed to its root owner, whose nickname names it, or
 * else its decimal id does. Grouping builds on that and picks one id to stand for each name. The
 * earlier tests pass plain maps, while several later ones fill a DpsWorld, whose store and
 * calculator state the functions read.
 */
#include "stats/actor_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/dps_world.h"

namespace korvane::stats {
namespace {

using testing::DpsWorld;

// An own nickname wins, so 700 is "Mid" although its root 800 has none. The cycle 900 -> 901 ->
// 900 must end and fall back to the id. -3 has an owner named "Kim" but stays "-3", so its owner
// link is not used.
TEST(ActorNames, DisplayNameIsOwnThenRootOwnerThenDecimalId) {
  const NicknameMap nicknames = {{500, "Kim"}, {700, "Mid"}};
  // 501 -> 500, 502 -> 501; 701 -> 700 -> 800 (800 unnamed); 900 -> 901 -> 900 (cycle).
  const store::OwnerMap owners = {{501, 500}, {502, 501}, {701, 700}, {700, 800},
                                  {900, 901}, {901, 900}, {-3, 500}};
  struct Case {
    std::int32_t entity;
    std::string name;
  };
  const Case cases[] = {
      {500, "Kim"},
      {501, "Kim"},
      {502, "Kim"},
      // The root (800) has no name; the intermediate owner's name is not used.
      {701, "701"},
      {700, "Mid"},
      {900, "900"},
      {-5, "-5"},
      {0, "0"},
      {-3, "-3"},
      {1234567, "1234567"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actor_display_name(c.entity, nicknames, owners), c.name) << "entity " << c.entity;
  }
}

// The representative may be an id with no amount of its own: summon 601 alone yields {"Lee", 600}.
TEST(ActorNames, GroupsSummonsIntoOwnersAndOwnersByName) {
  struct Case {
    const char* name;
    AmountMap amounts;
    store::OwnerMap owners;
    NicknameMap nicknames;
    bool has_local;
    std::int32_t local_id;
    NameGroups expected;
  };
  const std::vector<Case> cases = {
      {"two Kims, the local one represents",
       {{10, 500}, {11, 900}},
       {},
       {{10, "Kim"}, {11, "Kim"}},
       true,
       11,
       {{"Kim", 11}}},
      {"unnamed actor is its own group", {{7, 100}}, {}, {}, false, 0, {{"7", 7}}},
      {"ids <= 0 are left out; an owner <= 0 is no link",
       {{5, 100}, {6, 50}, {-2, 10}, {0, 7}},
       {{5, 0}, {6, -9}},
       {},
       false,
       0,
       {{"5", 5}, {"6", 6}}},
      {"unnamed summon counts for its owner",
       {{601, 300}},
       {{601, 600}},
       {{600, "Lee"}},
       false,
       0,
       {{"Lee", 600}}},
      // 3 is met only through its summons 30 and 40 (40 -> 4 -> 3).
      {"summons of summons count for the root",
       {{30, 10}, {40, 99}},
       {{30, 3}, {40, 4}, {4, 3}},
       {{3, "Kim"}},
       false,
       0,
       {{"Kim", 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(group_actors_by_name(c.amounts, c.owners, c.nicknames, c.has_local, c.local_id),
              c.expected)
        << c.name;
  }
}

TEST(ActorNames, NamedMembersRepresentWhenTheUserIsNotAmongThem) {
  const NicknameMap nicknames = {{10, "Kim"}, {11, "Kim"}};
  for (const bool has_local : {false, true}) {
    // 42 is in neither the amounts nor the nicknames, so a local player outside the group must not
    // become its representative. Either Kim is accepted here; the test leaves the choice between
    // two named members open.
    const auto groups = group_actors_by_name({{10, 500}, {11, 900}}, {}, nicknames, has_local, 42);
    ASSERT_EQ(groups.size(), 1u);
    const std::int32_t rep = groups.at("Kim");
    EXPECT_TRUE(rep == 10 || rep == 11) << rep;
  }
}

TEST(ActorNames, WithoutAMemberNamedLikeTheGroupTheLargestSumRepresents) {
  // A chain of 20 owner links ending at "Top": the 16-link limit makes 17 the root of 1 and
  // 18 the root of 2, and both are named "Top" through their own owners. Neither member has
  // a nickname of its own, so the larger summed amount decides.
  store::OwnerMap owners;
  // The links run from 1 -> 2 up to 20 -> 21. Sixteen links from 1 end at 17, and four more from
  // 17 reach 21, "Top".
  for (std::int32_t id = 1; id <= 20; ++id) owners[id] = id + 1;
  const NicknameMap nicknames = {{21, "Top"}};
  struct Case {
    AmountMap amounts;
    std::int32_t representative;
  };
  const Case cases[] = {
      {{{1, 100}, {2, 300}}, 18},
      {{{1, 300}, {2, 100}}, 17},
      // 3's root is 19.
      {{{1, 100}, {2, 300}, {3, 250}}, 18},
      {{{1, 100}, {2, 200}, {3, 250}}, 19},
  };
  for (const Case& c : cases) {
    const auto groups = group_actors_by_name(c.amounts, owners, nicknames, false, 0);
    EXPECT_EQ(groups, (NameGroups{{"Top", c.representative}}))
        << "amount of 1: " << c.amounts.at(1);
  }
}

// The name is trimmed and lower-cased before the lookup, beyond ASCII too: "  Kim " finds "kim"
// and "ÉCLAIR" finds "éclair". Blank names and "12345" give nothing although the table has keys
// like them. A stored job that is empty or exactly "Unknown" counts as none, while "unknown" is
// returned as it stands.
TEST(ActorNames, RememberedJobLookup) {
  DpsWorld w;
  w.calc.remembered_jobs = {{"kim", "검성"},  {"12345", "궁성"},  {"unk", "Unknown"},
                            {"blank", ""},    {"low", "unknown"}, {"éclair", "치유성"},
                            {"   ", "호법성"}};
  struct Case {
    std::string name;
    std::optional<std::string> job;
  };
  const Case cases[] = {
      {"  Kim ", "검성"}, {"KIM", "검성"},      {"kim", "검성"},       {"12345", std::nullopt},
      {"", std::nullopt}, {"  ", std::nullopt}, {"unk", std::nullopt}, {"blank", std::nullopt},
      {"low", "unknown"}, {"ÉCLAIR", "치유성"}, {"Lee", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup_remembered_job(w.calc, c.name), c.job) << "name '" << c.name << "'";
  }
}

TEST(ActorNames, LocalPlayerEntitiesFollowSummonChains) {
  DpsWorld w;
  const store::OwnerMap owners = {{501, 500}, {502, 501}, {601, 600}};
  EXPECT_FALSE(local_player_entity_ids(*w.store, owners)) << "before identification";
  w.identity(500);
  EXPECT_EQ(local_player_entity_ids(*w.store, owners), (store::EntitySet{500, 501, 502}));
  // A new identity replaces the old one, so 500 and its summons drop out; 42 has no summons and
  // stands alone.
  w.identity(42);
  EXPECT_EQ(local_player_entity_ids(*w.store, owners), (store::EntitySet{42}));
}

TEST(ActorNames, PartyEntitiesMatchMemberNamesExactly) {
  DpsWorld w;
  w.member("Kim", 0, 0, 0).member("Lee", 1, 0, 0);
  const NicknameMap nicknames = {{1, "Kim"}, {2, " Kim"}, {3, "kim"}, {4, "Lee"}, {5, "Park"}};
  // The given set is extended, not replaced: 99 stays while 1 and 4 join. The leading space in "
  // Kim" and the small k in "kim" keep 2 and 3 out.
  EXPECT_EQ(party_entity_ids(*w.store, nicknames, store::EntitySet{99}),
            (store::EntitySet{99, 1, 4}));
}

TEST(ActorNames, TargetNameComesFromTheMobCode) {
  DpsWorld w;
  w.npc_json(R"({"2000001": "Test Golem"})").mob(100, 2000001).mob(101, 2999999);
  EXPECT_EQ(target_display_name(*w.store, w.npcs, 100), "Test Golem");
  EXPECT_EQ(target_display_name(*w.store, w.npcs, 101), "") << "code missing from the table";
  EXPECT_EQ(target_display_name(*w.store, w.npcs, 102), "") << "no mob code";
}

TEST(ActorNames, JobIdsOfEveryClass) {
  const std::int32_t expected[] = {11, 12, 14, 13, 15, 17, 16, 18, 19, 0, 0};
  // Job ids do not rise with the index: 2 gives 14 but 3 gives 13, and 9 and 10 give 0. The
  // message converts the index to int because a uint8_t would print as a character.
  for (std::uint8_t index = 0; index <= 10; ++index) {
    EXPECT_EQ(class_job_id(index), expected[index]) << "class " << int{index};
  }
}

}  // namespace
}  // namespace korvane::stats
