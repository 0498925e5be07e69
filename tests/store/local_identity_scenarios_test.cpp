// The user's own character: the own-character record, loot voting, the profile, server ids.
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/store_dump.h"
#include "support/store_state_access.h"

namespace korvane::store {
namespace {

using logging::Level;
using testing::LogCapture;

// The tests count Info entries by this text, so it has to change together with the wording the
// store logs; otherwise the counts of 1 and 3 expected below would fail.
constexpr const char* kTieMessage =
    "loot records name several players equally; not using them to identify you";

// The four state fields that make up the identity, compared as one value. The tables fill it by
// position, so the field order matters. A name or entity with both flags false is possible: that
// is what a bound local name or a withdrawn loot identity leaves.
struct Identity {
  std::optional<std::int64_t> entity;
  std::optional<std::string> name;
  bool from_game = false;
  bool from_loot = false;
  bool operator==(const Identity&) const = default;
};

// Lets a failed EXPECT_EQ print readable values. Absent optionals show as "-" and the flags as 0
// or 1.
std::ostream& operator<<(std::ostream& out, const Identity& id) {
  return out << "{entity=" << (id.entity ? std::to_string(*id.entity) : "-")
             << " name=" << id.name.value_or("-") << " game=" << id.from_game
             << " loot=" << id.from_loot << "}";
}

// Copies the fields out inside the read callback, so the result stays valid after the store moves
// on. The initialiser is positional and must follow the order in Identity.
Identity identity_of(const DataStorage& store) {
  return testing::read_state(store, [](const detail::StoreState& s) {
    return Identity{s.local_entity_id, s.local_name, s.identity_from_game, s.identity_from_loot};
  });
}

// Steps run in order against one store, so each expectation depends on the rows before it.
TEST(LocalIdentity, OwnCharacterRecord) {
  auto store = new_data_storage();
  struct Step {
    std::int32_t entity;
    std::optional<std::string> name;
    // Expected return value: true when the call altered the stored identity, false when the same
    // record came again.
    bool changed;
    Identity after;
  };
  // The third row shows that a record without a name is not ignored: it clears the stored "Alice"
  // while entity 5 stays. Repeating it then reports no change, and a new entity id alone is enough
  // for a change.
  const Step steps[] = {
      {5, "Alice", true, {5, "Alice", true, false}},
      {5, "Alice", false, {5, "Alice", true, false}},
      {5, std::nullopt, true, {5, std::nullopt, true, false}},
      {5, std::nullopt, false, {5, std::nullopt, true, false}},
      {6, std::nullopt, true, {6, std::nullopt, true, false}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(store->set_local_player(step.entity, step.name), step.changed) << step.entity;
    EXPECT_EQ(identity_of(*store), step.after) << step.entity;
  }
}

// One loot record in, the result and the identity after it.
struct LootStep {
  std::uint32_t object;
  std::int32_t looter;
  std::string name;
  // True when this record changed the identity, which includes a tie taking it away. A vote that
  // is merely counted gives false.
  bool result;
  Identity after;
};

// Feeds the records in order into one store, so votes add up from step to step. The step index in
// a failure message starts at 0 and matches the position in the table.
void run_loot(DataStorage& store, const std::vector<LootStep>& steps, const char* scenario) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const LootStep& step = steps[i];
    EXPECT_EQ(store.record_loot(step.object, step.looter, step.name), step.result)
        << scenario << " step " << i;
    EXPECT_EQ(identity_of(store), step.after) << scenario << " step " << i;
  }
}

// Votes are the distinct objects recorded per name. The name with the most votes becomes the
// identity if its looter is eligible and no stronger identity stands in the way.
TEST(LocalIdentity, LootVoting) {
  struct Case {
    const char* name;
    std::function<void(DataStorage&)> setup;
    std::vector<LootStep> steps;
    // How often the tie message must appear over all steps of the case, including ties that leave
    // the identity alone.
    std::size_t tie_messages;
  };
  const Identity none;
  // An identity won by loot sets both flags. The own-character record sets from_game without
  // from_loot, and that difference is what shields it from later loot votes.
  const Identity alice_loot{5, "Alice", true, true};
  // Builds a setup function. The inner lambda holds its own copy of the ids because it runs after
  // the parameter is gone.
  const auto eligible = [](std::vector<std::int32_t> ids) {
    return [ids](DataStorage& s) {
      for (std::int32_t id : ids) s.add_loot_eligible_entity(id);
    };
  };
  // In the second case Bob has objects 1 to 3. Alice's 10 and 11 give 2 against 3 and change
  // nothing, 12 makes 3 against 3 and clears the entity and both flags but not the name, and 13
  // wins with 4. In the two last cases ineligible votes neither lead nor tie: Mallory's first vote
  // equals Alice's single one, yet no message is expected.
  const std::vector<Case> cases = {
      {"no eligible looter: counted but no identity",
       [](DataStorage&) {},
       {{1000, 5, "Alice", false, none}, {1001, 5, "Alice", false, none}},
       0},
      {"the leader becomes the identity; a tie withdraws it; 4 against 3 leads again",
       eligible({5, 6}),
       {{1, 6, "Bob", true, {6, "Bob", true, true}},
        {2, 6, "Bob", false, {6, "Bob", true, true}},
        {3, 6, "Bob", false, {6, "Bob", true, true}},
        {10, 5, "Alice", false, {6, "Bob", true, true}},
        {11, 5, "Alice", false, {6, "Bob", true, true}},
        {12, 5, "Alice", true, {std::nullopt, "Bob", false, false}},  // 3 against 3
        {13, 5, "Alice", true, alice_loot},                           // 4 against 3
        {13, 5, "Alice", false, alice_loot}},                         // the same object counts once
       1},
      {"a tie withdraws a loot identity and keeps the name",
       eligible({5, 6}),
       {{1, 5, "Alice", true, alice_loot},
        {2, 6, "Bob", true, {std::nullopt, "Alice", false, false}},
        {3, 6, "Bob", true, {6, "Bob", true, true}}},
       1},
      {"a tie under a game-detected identity changes nothing",
       [&](DataStorage& s) {
         eligible({5, 6})(s);
         // The game identity has to exist before the votes. Alice's lone vote cannot displace it,
         // and Bob's makes a 1 to 1 tie that is logged but withdraws nothing, since the identity
         // did not come from loot.
         s.set_local_player(7, "Carol");
       },
       {{1, 5, "Alice", false, {7, "Carol", true, false}},
        {2, 6, "Bob", false, {7, "Carol", true, false}}},
       1},
      {"the own-character record is never overridden",
       [&](DataStorage& s) {
         eligible({5, 6})(s);
         // Alice leads 2 to 0 here without effect. Bob has no loot votes of his own, so no tie
         // arises and no message is expected.
         s.set_local_player(6, "Bob");
       },
       {{1, 5, "Alice", false, {6, "Bob", true, false}},
        {2, 5, "Alice", false, {6, "Bob", true, false}}},
       0},
      {"a user-bound name is protected from another leader",
       [&](DataStorage& s) {
         eligible({5, 9, 7})(s);
         // The pin matches this name once the blanks are trimmed, which binds entity 5 with both
         // flags false. Bob's lead is then refused because his name differs. Entity 9 also goes by
         // "Alice", so its second object, 2 against 1, moves the identity to 9 and stores the name
         // as looted, without blanks.
         s.set_local_name(" Alice ");
         s.pin_nickname(5, "Alice");
       },
       {{1, 7, "Bob", false, {5, " Alice ", false, false}},
        {2, 9, "Alice", false, {5, " Alice ", false, false}},  // tie 1:1 first
        {3, 9, "Alice", true, {9, "Alice", true, true}}},
       1},
      {"a looter outside the eligible set never leads",
       eligible({5}),
       {{1, 5, "Alice", true, alice_loot},
        {2, 8, "Mallory", false, alice_loot},
        {3, 8, "Mallory", false, alice_loot}},
       0},
      {"a name's latest entity decides its eligibility",
       eligible({5}),
       {{1, 5, "Alice", true, alice_loot}, {2, 8, "Alice", false, alice_loot}},
       0},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    c.setup(*store);
    // Capturing starts after the setup, so the count covers the loot steps alone.
    LogCapture logs;
    run_loot(*store, c.steps, c.name);
    EXPECT_EQ(logs.count(Level::Info, kTieMessage), c.tie_messages) << c.name;
  }
}

// The message belongs to the call, not to the moment the tie begins. The last two steps repeat
// objects already counted and change nothing, yet each finds 1 against 1 and logs again: three
// messages from steps 1, 2 and 3.
TEST(LocalIdentity, TieRepeatsItsMessageWhileItLasts) {
  auto store = new_data_storage();
  store->add_loot_eligible_entity(5);
  store->add_loot_eligible_entity(6);
  LogCapture logs;
  run_loot(*store,
           {{1, 5, "Alice", true, {5, "Alice", true, true}},
            {2, 6, "Bob", true, {std::nullopt, "Alice", false, false}},
            {2, 6, "Bob", false, {std::nullopt, "Alice", false, false}},
            {1, 5, "Alice", false, {std::nullopt, "Alice", false, false}}},
           "repeated tie");
  EXPECT_EQ(logs.count(Level::Info, kTieMessage), 3u);
}

TEST(LocalIdentity, OwnCharacterRecordConfirmsALootIdentity) {
  auto store = new_data_storage();
  store->add_loot_eligible_entity(5);
  // The rest of the test means nothing without a loot identity in place, hence the assertion that
  // stops here.
  ASSERT_TRUE(store->record_loot(1, 5, "Alice"));
  // Entity and name are the same as before, but the call still reports a change because it clears
  // the loot flag, turning the identity into one that loot votes no longer override.
  EXPECT_TRUE(store->set_local_player(5, "Alice"));
  EXPECT_EQ(identity_of(*store), (Identity{5, "Alice", true, false}));
}

TEST(LocalIdentity, LootBoundsPerNameAndNames) {
  auto store = new_data_storage();
  // Objects 0 to 9999 fill the set for this name; the last five are refused. No entity is eligible
  // in this test, which shows that votes are stored regardless of eligibility.
  for (std::uint32_t object = 0; object < 10005; ++object) store->record_loot(object, 5, "Hoarder");
  // Adds 9998 names straight to the state, each with entity 100 and object 1. Together with
  // "Hoarder" that makes 9999, leaving room for exactly one more.
  testing::write_state(*store, [](detail::StoreState& s) {
    for (int i = 0; i < 9998; ++i) s.loot_by_name[fmt::format("N{}", i)] = LootRecord{100, {1}};
  });
  store->record_loot(1, 200, "Last");     // the 10 000th name
  store->record_loot(1, 201, "TooMany");  // past the cap
  // Being at the cap blocks new names, not updates: the record's entity goes from 100 to 77 and
  // object 2 joins object 1, giving a size of 2.
  store->record_loot(2, 77, "N3");        // an existing name is still updated
  testing::read_state(*store, [](const detail::StoreState& s) {
    EXPECT_EQ(s.loot_by_name.size(), 10000u);
    EXPECT_EQ(s.loot_by_name.at("Hoarder").objects.size(), 10000u);
    EXPECT_EQ(s.loot_by_name.count("Last"), 1u);
    EXPECT_EQ(s.loot_by_name.count("TooMany"), 0u);
    EXPECT_EQ(s.loot_by_name.at("N3").entity, 77);
    EXPECT_EQ(s.loot_by_name.at("N3").objects.size(), 2u);
  });
}

// Five ids go past the cap, and the repeated 5 must not add to the size either. The size is all
// that is checked, not which ids stay.
TEST(LocalIdentity, LootEligibleEntitiesStopAt10000) {
  auto store = new_data_storage();
  for (std::int32_t id = 1; id <= 10005; ++id) store->add_loot_eligible_entity(id);
  store->add_loot_eligible_entity(5);
  EXPECT_EQ(
      testing::read_state(
          *store, [](const detail::StoreState& s) { return s.loot_eligible_entities.size(); }),
      10000u);
}

TEST(LocalIdentity, Profile) {
  auto store = new_data_storage();
  struct Step {
    std::string name;
    std::uint8_t class_index;
    // When false, the level argument is ignored: the third step passes 7 and the stored 45 stays.
    bool level_present;
    std::int32_t level;
    LocalProfile after;
  };
  // For the same name, class index 9 leaves a known class alone while any other value replaces it,
  // and class and level update independently. A different name starts afresh, so Bob inherits
  // neither Alice's class 4 nor her level 46.
  const Step steps[] = {
      {"Alice", 3, true, 45, {"Alice", 3, 45}},       {"Alice", 9, false, 0, {"Alice", 3, 45}},
      {"Alice", 4, false, 7, {"Alice", 4, 45}},       {"Alice", 9, true, 46, {"Alice", 4, 46}},
      {"Bob", 9, false, 0, {"Bob", 9, std::nullopt}},
  };
  for (const Step& step : steps) {
    store->set_local_profile(step.name, step.class_index, step.level_present, step.level);
    EXPECT_EQ(
        testing::read_state(*store, [](const detail::StoreState& s) { return s.local_profile; }),
        step.after)
        << step.name << " " << int(step.class_index);
  }
}

// Ids from 1000 to 2999 are accepted, both ends included, and at most 10000 names are kept.
TEST(LocalIdentity, ServerIds) {
  auto store = new_data_storage();
  store->remember_server_id("Low", 999);
  store->remember_server_id("High", 3000);
  store->remember_server_id("Edge", 1000);
  store->remember_server_id("Edge2", 2999);
  store->remember_server_id(" Spaced ", 1500);
  // Three names are stored already, so S0 to S9996 fill the map and the last three are refused.
  // After that "Edge" can still change its id, while the new name "Late" finds no room.
  for (int i = 0; i < 10000; ++i) store->remember_server_id(fmt::format("S{}", i), 1001);
  store->remember_server_id("Edge", 1002);
  store->remember_server_id("Late", 1003);
  testing::read_state(*store, [](const detail::StoreState& s) {
    EXPECT_EQ(s.server_id_by_name.size(), 10000u);
    EXPECT_EQ(s.server_id_by_name.count("Low"), 0u);
    EXPECT_EQ(s.server_id_by_name.count("High"), 0u);
    EXPECT_EQ(s.server_id_by_name.at("Edge"), 1002);
    EXPECT_EQ(s.server_id_by_name.at("Edge2"), 2999);
    EXPECT_EQ(s.server_id_by_name.at(" Spaced "), 1500) << "stored as passed";
    EXPECT_EQ(s.server_id_by_name.count("Late"), 0u);
  });
}

// A party row in which just the name and the server, the sixth field, vary. The other values are
// fixed filler for these cases.
PartyRow on_server(std::string name, std::uint16_t server) {
  return PartyRow{std::move(name), 0, 0, 1, 0, server, 0, 9};
}

// Sources are tried in order: the id remembered for the local name, that name's party row, then
// the most frequent server in the party. With nothing to go on the result is 0.
TEST(LocalIdentity, LocalServerId) {
  struct Case {
    const char* name;
    std::optional<std::string> local_name;
    std::vector<PartyRow> party;
    std::vector<std::pair<std::string, std::uint16_t>> known;
    std::uint16_t server;
  };
  // In the first case 1001 and 1002 have two rows each and the lower id wins. Server 0 counts as
  // unknown, both as a vote and in the local name's own row. " Me " finds "Me", so the local name
  // is trimmed for the lookup.
  const std::vector<Case> cases = {
      {"majority, lower id on a tie",
       std::nullopt,
       {on_server("A", 1001), on_server("B", 1001), on_server("C", 1002), on_server("D", 1002)},
       {},
       1001},
      {"majority",
       std::nullopt,
       {on_server("A", 1002), on_server("B", 1002), on_server("C", 1001)},
       {},
       1002},
      {"rows without a server do not vote",
       std::nullopt,
       {on_server("A", 0), on_server("B", 0), on_server("C", 1003)},
       {},
       1003},
      {"no rows", std::nullopt, {}, {}, 0},
      {"the local name's remembered server first",
       " Me ",
       {on_server("Me", 1005), on_server("B", 1002)},
       {{"Me", 1004}},
       1004},
      {"then the local name's party row",
       "Me",
       {on_server("Me", 1005), on_server("B", 1002)},
       {},
       1005},
      {"a party row with server 0 falls back to the majority",
       "Me",
       {on_server("Me", 0), on_server("B", 1002), on_server("C", 1002), on_server("D", 1001)},
       {},
       1002},
      {"a local name nobody knows falls back to the majority",
       "Other",
       {on_server("B", 1002)},
       {{"Me", 1004}},
       1002},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    // Writes the name and the rows straight into the state. Rows are keyed by name, so names
    // within one case must differ or a later row would replace an earlier one.
    testing::write_state(*store, [&](detail::StoreState& s) {
      s.local_name = c.local_name;
      for (const auto& row : c.party) s.party_rows[row.name] = row;
    });
    for (const auto& [name, id] : c.known) store->remember_server_id(name, id);
    EXPECT_EQ(store->local_server_id(), c.server) << c.name;
  }
}

// Expected summaries list name, level, server id and class index in that order. Without any data
// the server is 0 and the class 9.
TEST(LocalIdentity, LocalPlayerSummary) {
  struct Case {
    const char* name;
    std::function<void(DataStorage&)> setup;
    LocalPlayerSummary summary;
  };
  const std::vector<Case> cases = {
      {"nothing known", [](DataStorage&) {}, {std::nullopt, std::nullopt, 0, 9}},
      {"profile of the local name",
       [](DataStorage& s) {
         // The local name and the profile name carry blanks on different sides and still match,
         // and the server stored under "Alice" is found too. The returned name keeps its leading
         // blank.
         s.set_local_player(5, " Alice");
         s.set_local_profile("Alice ", 3, true, 45);
         s.remember_server_id("Alice", 1001);
       },
       {" Alice", 45, 1001, 3}},
      {"profile of another name: class from the inferred classes",
       [](DataStorage& s) {
         s.set_local_player(5, "Alice");
         s.set_local_profile("Bob", 3, true, 45);
         // Inferred classes are keyed by entity id, here the local player's 5. Bob's profile is
         // skipped as a whole, so his level 45 must not show up either.
         testing::write_state(s, [](detail::StoreState& st) { st.classes[5] = 7; });
       },
       {"Alice", std::nullopt, 0, 7}},
      {"profile of another name and no class known",
       [](DataStorage& s) {
         s.set_local_player(5, "Alice");
         s.set_local_profile("Bob", 3, true, 45);
       },
       {"Alice", std::nullopt, 0, 9}},
      {"profile without class falls back to the inferred class, keeps the level",
       [](DataStorage& s) {
         s.set_local_player(5, "Alice");
         // Class 9 in a matching profile gives way to the inferred class 2, but level 30 from the
         // same profile is still used.
         s.set_local_profile("Alice", 9, true, 30);
         testing::write_state(s, [](detail::StoreState& st) { st.classes[5] = 2; });
       },
       {"Alice", 30, 0, 2}},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    c.setup(*store);
    const LocalPlayerSummary summary = store->local_player_summary();
    // Compared field by field, so a failure points at the value that differs.
    EXPECT_EQ(summary.name, c.summary.name) << c.name;
    EXPECT_EQ(summary.level, c.summary.level) << c.name;
    EXPECT_EQ(summary.server_id, c.summary.server_id) << c.name;
    EXPECT_EQ(summary.class_index, c.summary.class_index) << c.name;
  }
}

}  // namespace
}  // namespace korvane::store
