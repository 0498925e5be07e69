// Naming scenarios: name strength, eviction with row merge or drop, pinned and pending
// names, the identity binding.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/store_dump.h"
#include "support/store_scenario.h"
#include "support/store_state_access.h"

namespace korvane::store {
namespace {

using testing::call;
using testing::hit;
using testing::run_store_scenario_on;
using testing::StoreStep;

// A hit with this skill makes the attacker a player of class 0 in the dumps below, whereas a hit
// with skill 0 leaves the attacker outside the players.
constexpr std::uint32_t kGladiatorSkill = 11010000;

// Decides whether a new name may replace the one an entity already has. Lengths are in bytes, not
// characters. A CJK name yields to a non-CJK one that is at least as long, and otherwise a new
// name is refused when it is both shorter than the old one and at most 5 bytes long. Forcing skips
// these checks.
TEST(NicknameScenarios, NameStrength) {
  struct Case {
    const char* name;
    std::string old_name;
    std::string new_name;
    bool forced;
    bool replaced;
    std::string log;
  };
  // Three characters of three bytes each in UTF-8, so 9 bytes: the 8 letters of "Abcdefgh" lose
  // and the 9 of "Abcdefghi" win. The two katakana characters take 6 bytes and lose the same way,
  // with the log calling them ASCII.
  const std::string hangul9 = "가나다";
  const Case cases[] = {
      {"CJK keeps against a shorter latin name", hangul9, "Abcdefgh", false, false,
       "DEBUG Nickname: keeping CJK '가나다' for 7, rejecting ASCII 'Abcdefgh'"},
      {"CJK yields to a latin name of equal length", hangul9, "Abcdefghi", false, true,
       "TRACE Nickname: replacing '가나다' with 'Abcdefghi' for 7"},
      {"forced replaces CJK with anything", hangul9, "Ab", true, true,
       "TRACE Nickname: replacing '가나다' with 'Ab' for 7 (forced)"},
      {"katakana is not CJK", hangul9, "アイ", false, false,
       "DEBUG Nickname: keeping CJK '가나다' for 7, rejecting ASCII 'アイ'"},
      {"shorter name of at most 5 bytes is refused", "Abcdef", "Abc", false, false,
       "DEBUG Nickname: keeping 'Abcdef' for 7, rejecting shorter 'Abc'"},
      {"5 bytes against 6 is refused", "Abcdef", "Abcde", false, false,
       "DEBUG Nickname: keeping 'Abcdef' for 7, rejecting shorter 'Abcde'"},
      {"longer name replaces", "Abcdef", "Abcdefg", false, true,
       "TRACE Nickname: replacing 'Abcdef' with 'Abcdefg' for 7"},
      {"6 bytes is not short", "Abcdefg", "Abcdeg", false, true,
       "TRACE Nickname: replacing 'Abcdefg' with 'Abcdeg' for 7"},
      {"a CJK name always replaces", "Abcdef", "가", false, true,
       "TRACE Nickname: replacing 'Abcdef' with '가' for 7"},
      {"a longer short name replaces", "Ab", "Abcd", false, true,
       "TRACE Nickname: replacing 'Ab' with 'Abcd' for 7"},
      {"equal length short name replaces", "Abc", "Xyz", false, true,
       "TRACE Nickname: replacing 'Abc' with 'Xyz' for 7"},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    // The hit comes first because a packet name is ignored for an entity the store does not know.
    run_store_scenario_on(
        *store, {hit(7, 300, kGladiatorSkill, 5).at(1000),
                 call([&](DataStorage& s) { s.set_nickname_from_packet(7, c.old_name); })});
    // A separate run, so that its logs hold the one line about the replacement and not the one for
    // setting the old name.
    const auto result = run_store_scenario_on(*store, {call([&](DataStorage& s) {
      if (c.forced) {
        s.set_authoritative_nickname(7, c.new_name);
      } else {
        s.set_nickname_from_packet(7, c.new_name);
      }
    })});
    EXPECT_EQ(store->get_nickname(7), c.replaced ? c.new_name : c.old_name) << c.name;
    EXPECT_EQ(result.logs, std::vector<std::string>{c.log}) << c.name;
  }
}

// Entity 1 fought targets 300 and 301 and owns summon 50; entity 2 fought 300 with the same
// skill and 302; 3 is a monster hitting 300 too.
std::vector<StoreStep> two_fighters() {
  // The third hit carries time 999, earlier than the first, so first=999 in the dumps depends on
  // the smallest time and not on arrival. Target 300 receives 100 + 40 + 7 + 1 = 148 damage, of
  // which 107 is entity 1's. The summon is linked last and adds nothing to the revision, which
  // stays at six for six hits.
  return {
      hit(1, 300, kGladiatorSkill, 100).at(1000).flags({1}),
      hit(1, 301, kGladiatorSkill, 200).at(1001),
      hit(2, 300, kGladiatorSkill, 40).at(999).spec(0),
      hit(2, 302, kGladiatorSkill, 10).at(1002),
      hit(1, 300, 11020000, 7).at(1003),
      hit(3, 300, 0, 1).at(1004),
      call([](DataStorage& s) { s.link_summon(1, 50); }),
  };
}

// Takes both lists by value, so every case extends its own copy of the base steps. The added steps
// run after the fight, when there are rows to drop or merge.
std::vector<StoreStep> plus(std::vector<StoreStep> steps, std::vector<StoreStep> more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// The store after entity 1's rows were dropped for entity 2 taking its name.
std::string rows_dropped(std::string_view nickname_suffix) {
  // Entity 1's 107 damage leaves target 300 with 41, and target 301 remains with total 0 and no
  // actors. Times, sequence numbers, the revision and entity 1's class stay as they were, while
  // its player entry and its summon link are gone. The {} takes the suffix, so any literal brace
  // added to this text must be doubled for fmt.
  return fmt::format(R"(revision 6
target 300 total=41 first=999 last=1004 seq=6
  actor 2 damage=40 last=999 class=0
    skill 11010000 direct hits=1 damage=40 min=40 max=40 specs=10000 times=999
  actor 3 damage=1 last=1004 class=9
    skill 0 direct hits=1 damage=1 min=1 max=1 times=1004
target 301 total=0 first=1001 last=1001 seq=2
target 302 total=10 first=1002 last=1002 seq=4
  actor 2 damage=10 last=1002 class=0
    skill 11010000 direct hits=1 damage=10 min=10 max=10 times=1002
players 2
classes 1=0 2=0
nickname 2 'Shared'{}
hit_by_players 300 301 302
events_since_roster 6
)",
                     nickname_suffix);
}

// A name taken by another entity is removed from its old holder. The old rows move to the new
// holder if the new name is forced and the old holder was authoritative; in the other combinations
// shown they are dropped.
TEST(NicknameScenarios, EvictionDropsOrMergesRows) {
  testing::expect_store_scenarios({
      {"unforced: the old holder's rows vanish and target totals drop",
       plus(two_fighters(), {call([](DataStorage& s) {
              // Entity 1 must be named first: the second call then finds a holder to evict. The
              // log shows the new name being set before the eviction.
              s.set_nickname_from_packet(1, "Shared");
              s.set_nickname_from_packet(2, "Shared");
            })}),
       rows_dropped(""),
       {"DEBUG Summon linked: 50 owned by 1", "TRACE Nickname: setting 'Shared' for 1",
        "TRACE Nickname: setting 'Shared' for 2",
        "DEBUG Name eviction: 'Shared' moved from entity 1 to 2"}},
      {"forced from an authoritative holder: rows merge into the new holder",
       plus(two_fighters(), {call([](DataStorage& s) {
              // Both entities hit target 300 with the same skill, so those rows combine: damage
              // 100 + 40 = 140, min 40, max 100, times in ascending order, with the crit from
              // entity 1 and the spec from entity 2. Skill 11020000 adds 7 for 147, so the target
              // total stays 148. Summon 50 also changes owner from 1 to 2.
              s.set_authoritative_nickname(1, "Shared");
              s.pin_nickname(2, "Shared");
            })}),
       R"(revision 6
target 300 total=148 first=999 last=1004 seq=6
  actor 2 damage=147 last=1003 class=0
    skill 11010000 direct hits=2 damage=140 min=40 max=100 crit=1 specs=10000 times=999,1000
    skill 11020000 direct hits=1 damage=7 min=7 max=7 times=1003
  actor 3 damage=1 last=1004 class=9
    skill 0 direct hits=1 damage=1 min=1 max=1 times=1004
target 301 total=200 first=1001 last=1001 seq=2
  actor 2 damage=200 last=1001 class=0
    skill 11010000 direct hits=1 damage=200 min=200 max=200 times=1001
target 302 total=10 first=1002 last=1002 seq=4
  actor 2 damage=10 last=1002 class=0
    skill 11010000 direct hits=1 damage=10 min=10 max=10 times=1002
players 2
classes 1=0 2=0
nickname 2 'Shared' authoritative
pinned 2 'Shared'
summon 50 owner=2
hit_by_players 300 301 302
events_since_roster 6
)",
       {"DEBUG Summon linked: 50 owned by 1", "TRACE Nickname: setting 'Shared' for 1 (forced)",
        "TRACE Nickname: setting 'Shared' for 2 (forced)",
        "DEBUG Name eviction: 'Shared' moved from entity 1 to 2"}},
      {"forced from a holder that is not authoritative: rows are dropped",
       plus(two_fighters(), {call([](DataStorage& s) {
              // Forcing the second name is not enough for a merge: entity 1 has its name from a
              // packet, so its rows are dropped as in the unforced case.
              s.set_nickname_from_packet(1, "Shared");
              s.set_authoritative_nickname(2, "Shared");
            })}),
       rows_dropped(" authoritative"),
       {"DEBUG Summon linked: 50 owned by 1", "TRACE Nickname: setting 'Shared' for 1",
        "TRACE Nickname: setting 'Shared' for 2 (forced)",
        "DEBUG Name eviction: 'Shared' moved from entity 1 to 2"}},
  });
}

TEST(NicknameScenarios, SameNameAgainChangesNothing) {
  testing::expect_store_scenarios({
      {"the written-back pinned name set again marks no player and logs nothing",
       {call([](DataStorage& s) {
         // The combat reset removes the player entry made by the pin, and the name reset writes
         // "Alice" back. Setting the same name then restores the authoritative mark, but entity 5
         // does not become a player again, so the dump has no players line. The single log line
         // comes from the pin.
         s.pin_nickname(5, "Alice");
         s.reset_combat_data();
         s.reset_nicknames();
         s.set_authoritative_nickname(5, "Alice");
       })},
       R"(revision 0
nickname 5 'Alice' authoritative
pinned 5 'Alice'
)",
       {"TRACE Nickname: setting 'Alice' for 5 (forced)"}},
  });
}

TEST(NicknameScenarios, PinnedNamesSurviveTheReset) {
  auto store = new_data_storage();
  // The reset drops Carol's name although it was authoritative, and the parked name for 6 leaves
  // no trace in the final dump. Only the pinned name is written back.
  run_store_scenario_on(*store, {call([](DataStorage& s) {
    s.pin_nickname(5, "Alice");
    s.park_pending_nickname(6, "Later");
    s.set_authoritative_nickname(7, "Carol");
    s.reset_nicknames();
  })});
  EXPECT_EQ(store->get_nickname(5), "Alice");
  EXPECT_EQ(store->get_nickname(7), std::nullopt);
  // A name written back from a pin is no longer authoritative, so packet names compete with it by
  // strength: "Bob" has 3 bytes against 5 and loses, "Roberto" has 7 and wins. The pin itself
  // still says "Alice" afterwards.
  const auto result = run_store_scenario_on(*store, {call([](DataStorage& s) {
    s.set_nickname_from_packet(5, "Bob");
    s.set_nickname_from_packet(5, "Roberto");
  })});
  EXPECT_EQ(store->get_nickname(5), "Roberto");
  EXPECT_EQ(result.logs, (std::vector<std::string>{
                             "DEBUG Nickname: keeping 'Alice' for 5, rejecting shorter 'Bob'",
                             "TRACE Nickname: replacing 'Alice' with 'Roberto' for 5"}));
  // Naming made both players; dropping the names does not undo that.
  EXPECT_EQ(testing::dump_store(*store), R"(revision 0
players 5 7
nickname 5 'Roberto'
pinned 5 'Alice'
)");
}

// Ordinary naming moves a name from one entity to another, but the pins are kept per entity. The
// reset writes them all back without evicting anyone, which is how two entities can share a name.
TEST(NicknameScenarios, TwoPinnedEntitiesWithOneNameBothGetIt) {
  auto store = new_data_storage();
  run_store_scenario_on(*store, {call([](DataStorage& s) {
    s.pin_nickname(5, "Twin");
    s.pin_nickname(6, "Twin");
    s.reset_nicknames();
  })});
  EXPECT_EQ(store->get_nickname(5), "Twin");
  EXPECT_EQ(store->get_nickname(6), "Twin");
  // With two holders the lookup may return either one, so the test must not depend on which.
  const auto found = store->find_entity_by_nickname("Twin");
  EXPECT_TRUE(found == 5 || found == 6);
}

// A packet name is accepted for an entity with some role in the store: player, target, actor,
// summon or authoritative. It cannot take a name from an authoritative holder nor change an
// authoritative entity's name.
TEST(NicknameScenarios, PacketNamesNeedAnEntityThatMatters) {
  struct Case {
    const char* name;
    std::vector<StoreStep> setup;
    std::int32_t entity;
    std::string packet_name;
    // The name the entity has afterwards, which can be an older one when the packet name is
    // refused. Empty means it has no name.
    std::optional<std::string> result;
  };
  // Captures the id and the name by value because the step runs long after this call has returned.
  const auto packet = [](std::int32_t e, std::string n) {
    return call([e, n](DataStorage& s) { s.set_nickname_from_packet(e, n); });
  };
  // Skill 0 in the actor case keeps entity 9 from counting as a player, so it is accepted for its
  // hit alone. In the two cases with a name held by entity 8, entity 9 has a player hit, so the
  // outcome depends on how 8 got its name: forced blocks the move, a packet allows it.
  const Case cases[] = {
      {"unknown entity", {}, 9, "Nobody", std::nullopt},
      {"player", {hit(9, 300, kGladiatorSkill, 1)}, 9, "Fighter", "Fighter"},
      {"target", {hit(300, 9, 0, 1)}, 9, "Victim", "Victim"},
      {"actor without player skill", {hit(9, 300, 0, 1)}, 9, "Hitter", "Hitter"},
      {"summon", {call([](DataStorage& s) { s.link_summon(100, 9); })}, 9, "Pet", "Pet"},
      {"authoritative but unnamed",
       {call([](DataStorage& s) {
         // Writes the mark directly, because the naming calls would also give entity 9 a name.
         testing::write_state(s, [](detail::StoreState& st) { st.authoritative_names.insert(9); });
       })},
       9,
       "Named",
       "Named"},
      {"name held by an authoritative entity",
       {hit(9, 300, kGladiatorSkill, 1),
        call([](DataStorage& s) { s.set_authoritative_nickname(8, "Taken"); })},
       9,
       "Taken",
       std::nullopt},
      {"name held by a packet-named entity moves",
       {hit(9, 300, kGladiatorSkill, 1), hit(8, 300, kGladiatorSkill, 1), packet(8, "Moving")},
       9,
       "Moving",
       "Moving"},
      {"authoritative entity refuses another name",
       {call([](DataStorage& s) { s.set_authoritative_nickname(9, "Reliable"); })},
       9,
       "Guessed",
       "Reliable"},
      {"authoritative entity accepts its own name",
       {call([](DataStorage& s) { s.set_authoritative_nickname(9, "Reliable"); })},
       9,
       "Reliable",
       "Reliable"},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    // The table is const, so the steps are copied before the packet is appended. It has to come
    // last, when the setup has given the entity its role.
    auto steps = c.setup;
    steps.push_back(packet(c.entity, c.packet_name));
    run_store_scenario_on(*store, steps);
    EXPECT_EQ(store->get_nickname(c.entity), c.result) << c.name;
  }
}

// Naming an entity like the local name makes it the local entity. The comparison trims both sides,
// including tabs and the ideographic space U+3000, but it is case-sensitive.
TEST(NicknameScenarios, NameEqualToTheLocalNameBindsTheIdentity) {
  const auto local_name = [](std::string name) {
    return call([name](DataStorage& s) { s.set_local_name(name); });
  };
  struct Case {
    const char* name;
    std::vector<StoreStep> steps;
    std::optional<std::int64_t> local_entity;
  };
  // Binding happens during the naming call, even if the entity already has that name. It requires
  // the name to be accepted: "Abc" equals the local name but loses to "Abcdef" by the length rule,
  // so entity 7 stays unbound.
  const Case cases[] = {
      {"blanks around the local name",
       {local_name(" \u3000Alice "),
        call([](DataStorage& s) { s.set_authoritative_nickname(7, "Alice"); })},
       7},
      {"blanks around the new name",
       {local_name("Alice"), call([](DataStorage& s) { s.pin_nickname(7, " Alice\t"); })},
       7},
      {"same name again still binds",
       {call([](DataStorage& s) { s.set_authoritative_nickname(7, "Alice"); }), local_name("Alice"),
        call([](DataStorage& s) { s.set_authoritative_nickname(7, "Alice"); })},
       7},
      {"another name does not bind",
       {local_name("Alice"),
        call([](DataStorage& s) { s.set_authoritative_nickname(7, "alice"); })},
       std::nullopt},
      {"a refused name does not bind",
       {hit(7, 300, kGladiatorSkill, 1),
        call([](DataStorage& s) { s.set_nickname_from_packet(7, "Abcdef"); }), local_name("Abc"),
        call([](DataStorage& s) { s.set_nickname_from_packet(7, "Abc"); })},
       std::nullopt},
      {"no local name",
       {call([](DataStorage& s) { s.set_authoritative_nickname(7, "Alice"); })},
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    run_store_scenario_on(*store, c.steps);
    EXPECT_EQ(store->local_actor_id(), c.local_entity) << c.name;
    testing::read_state(*store, [&](const detail::StoreState& s) {
      // A match by name sets neither flag, so this binding stays distinct from one made by the
      // own-character record or by loot.
      EXPECT_FALSE(s.identity_from_game) << c.name;
      EXPECT_FALSE(s.identity_from_loot) << c.name;
    });
  }
}

TEST(NicknameScenarios, NamingAConfirmedSummonKeepsItASummon) {
  testing::expect_store_scenarios({
      {"confirmed summon named",
       {call([](DataStorage& s) {
         // The argument order is summon, then owner; link_summon below takes the owner first. A
         // confirmed summon keeps its link when named and does not enter the players.
         s.confirm_summon(50, 1);
         s.set_authoritative_nickname(50, "Petname");
       })},
       R"(revision 0
nickname 50 'Petname' authoritative
summon 50 owner=1
confirmed_summons 50
)",
       {"TRACE Summon confirmed (5F 00): 50 owned by 1",
        "TRACE Nickname: setting 'Petname' for 50 (forced)"}},
      {"a plain summon named becomes a player and loses its link",
       {call([](DataStorage& s) {
         // Without a confirmation, the name counts as evidence of a player: entity 50 joins the
         // players and the link to owner 1 is removed.
         s.link_summon(1, 50);
         s.set_authoritative_nickname(50, "Petname");
       })},
       R"(revision 0
players 50
nickname 50 'Petname' authoritative
)",
       {"DEBUG Summon linked: 50 owned by 1", "TRACE Nickname: setting 'Petname' for 50 (forced)"}},
  });
}

// One hit and one summon link cover the ways of being in combat: entity 1 as attacker, 300 as
// target and 60 as summon.
TEST(NicknameScenarios, LookUps) {
  auto store = new_data_storage();
  run_store_scenario_on(*store, {hit(1, 300, kGladiatorSkill, 5), call([](DataStorage& s) {
                                   s.set_authoritative_nickname(1, "Alice");
                                   s.link_summon(2, 60);
                                 })});
  struct Case {
    std::int32_t entity;
    bool in_combat;
    bool named;
  };
  // Entity 2 owns a summon but has not fought, and owning one does not count as being in combat.
  // Entity 4 is unknown to the store, and both questions simply answer false.
  const Case cases[] = {
      {1, true, true}, {300, true, false}, {60, true, false}, {2, false, false}, {4, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(store->is_in_combat(c.entity), c.in_combat) << c.entity;
    EXPECT_EQ(store->has_nickname(c.entity), c.named) << c.entity;
  }
  // The reverse lookup wants the exact name: a different case or a leading blank finds nothing,
  // unlike the comparison with the local name, which trims.
  EXPECT_EQ(store->find_entity_by_nickname("Alice"), 1);
  EXPECT_EQ(store->find_entity_by_nickname("alice"), std::nullopt);
  EXPECT_EQ(store->find_entity_by_nickname(" Alice"), std::nullopt);
}

}  // namespace
}  // namespace korvane::store
