/*
 * Scans built loot records into a data store and checks what the store then knows: the looter's
 * nickname, the server id and looted objects kept under the name, and the local player's entity.
 * The fixture prepares a store in which the looter has hit the object and is eligible, because
 * those two facts decide whether loot counts and whether it identifies the user. Tests that need
 * another starting point replace the store before scanning. Private store state is read through
 * read_state, the rest through the store's public methods.
 */
#include "decode/loot_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "store/damage_event.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/log_capture.h"
#include "support/store_state_access.h"

namespace korvane::decode {
namespace {

using logging::Level;
using testing::Bytes;
using testing::LootRecord;

constexpr std::int32_t kLooter = 300;
constexpr std::uint32_t kObject = 5000;

// The baseline record, which the scan takes as it stands. Tests change one thing at a time from
// here, so a refusal can be put down to that change.
LootRecord alice_loots(std::uint32_t object = kObject) {
  LootRecord record;
  record.object = object;
  record.looter = kLooter;
  record.server_id = 1001;
  record.name = "Alice";
  return record;
}

// Takes the record by value, so the change is made to a copy and the caller's record stays as it
// was.
LootRecord with(LootRecord record, auto&& change) {
  change(record);
  return record;
}

class LootRecordsTest : public ::testing::Test {
 protected:
  LootRecordsTest() {
    // The looter has fought the object, so both matter to the store.
    hit(kLooter, static_cast<std::int32_t>(kObject));
    store_->add_loot_eligible_entity(kLooter);
  }

  // Makes the target something that has been fought. Loot of an object that nobody hit is not
  // counted, so a test with a new store must call this before scan if it expects loot.
  void hit(std::int32_t actor, std::int32_t target) {
    store::DamageEvent event;
    event.actor_id = actor;
    event.target_id = target;
    event.damage = 10;
    event.skill_code = 11'020'000;
    event.time_ms = 1000;
    store_->ingest_damage_event(event);
  }

  void scan(const Bytes& chunk) { scan_loot_records(*store_, chunk); }

  // nullopt means that no server id is stored under the name. A taken record stores one even when
  // its loot does not count, so this is the test for whether a record was taken.
  std::optional<std::uint16_t> server_of(const std::string& name) const {
    return testing::read_state(
        *store_, [&](const store::detail::StoreState& s) -> std::optional<std::uint16_t> {
          const auto it = s.server_id_by_name.find(name);
          if (it == s.server_id_by_name.end()) return std::nullopt;
          return it->second;
        });
  }

  // An unknown name and a known name without loot both give an empty set; use server_of to tell
  // them apart.
  std::unordered_set<std::uint32_t> loot_of(const std::string& name) const {
    return testing::read_state(*store_, [&](const store::detail::StoreState& s) {
      const auto it = s.loot_by_name.find(name);
      return it == s.loot_by_name.end() ? std::unordered_set<std::uint32_t>{} : it->second.objects;
    });
  }

  std::shared_ptr<store::DataStorage> store_ = store::new_data_storage();
  testing::LogCapture logs_;
};

TEST_F(LootRecordsTest, LootNamesTheLooterAndMayIdentifyTheUser) {
  scan(
      testing::concat({testing::zeros(3), testing::loot_record(alice_loots()), testing::zeros(2)}));
  EXPECT_EQ(store_->get_nickname(kLooter), "Alice");
  EXPECT_EQ(server_of("Alice"), 1001);
  EXPECT_EQ(loot_of("Alice"), (std::unordered_set<std::uint32_t>{kObject}));
  EXPECT_EQ(store_->local_actor_id(), kLooter);
  EXPECT_TRUE(logs_.contains(Level::Info, "loot record: local player 'Alice' -> entity 300"));
}

// Object 6000 was never hit. The record is still taken, so name and server id are stored, but it
// adds no loot and does not identify the local player.
TEST_F(LootRecordsTest, LootOfWhatIsNoTargetCountsNothing) {
  scan(testing::loot_record(alice_loots(6000)));
  EXPECT_EQ(store_->get_nickname(kLooter), "Alice");
  EXPECT_EQ(server_of("Alice"), 1001);
  EXPECT_TRUE(loot_of("Alice").empty());
  EXPECT_FALSE(store_->local_actor_id());
}

TEST_F(LootRecordsTest, AnIneligibleLooterIsCountedButNotLogged) {
  // The new store drops the eligibility that the constructor granted; the hit is repeated so that
  // the object still counts as a target.
  store_ = store::new_data_storage();
  hit(kLooter, static_cast<std::int32_t>(kObject));
  scan(testing::loot_record(alice_loots()));
  EXPECT_EQ(loot_of("Alice"), (std::unordered_set<std::uint32_t>{kObject}));
  EXPECT_FALSE(store_->local_actor_id());
  EXPECT_EQ(logs_.count(Level::Info, "loot record: local player 'Alice' -> entity 300"), 0u);
}

TEST_F(LootRecordsTest, ALootedConfirmedSummonIsLinkedToTheLooter) {
  store_->confirm_summon(7000, 900);
  scan(testing::loot_record(alice_loots(7000)));
  EXPECT_EQ(
      testing::read_state(
          *store_, [](const store::detail::StoreState& s) { return s.summon_owners.at(7000); }),
      kLooter);
  EXPECT_TRUE(loot_of("Alice").empty());
  EXPECT_EQ(store_->get_nickname(kLooter), "Alice");
}

// Out-of-range values lie just outside a limit: 999 and 3000 for the server id, 99 and 10 000 000
// for the object. The first case makes the object 300, the same as the looter.
TEST_F(LootRecordsTest, RecordsThatFailATestAreNotTaken) {
  const std::vector<std::pair<std::string, LootRecord>> cases = {
      {"looter is the object", with(alice_loots(kLooter), [](auto&) {})},
      {"server id 3000", with(alice_loots(), [](auto& r) { r.server_id = 3000; })},
      {"server id 999", with(alice_loots(), [](auto& r) { r.server_id = 999; })},
      {"looter 99", with(alice_loots(), [](auto& r) { r.looter = 99; })},
      {"object 99", with(alice_loots(99), [](auto&) {})},
      {"object 10 000 000", with(alice_loots(10'000'000), [](auto&) {})},
      {"flag byte 0", with(alice_loots(), [](auto& r) { r.flag = 0; })},
      {"name length 0", with(alice_loots(), [](auto& r) { r.name = ""; })},
      {"name length 49", with(alice_loots(), [](auto& r) { r.name = std::string(49, 'a'); })},
      {"name with a blank", with(alice_loots(), [](auto& r) { r.name = "Al ice"; })},
      {"looter 125 bytes after the flag",
       with(alice_loots(), [](auto& r) { r.filler = testing::zeros(125); })},
  };
  for (const auto& [name, record] : cases) {
    SCOPED_TRACE(name);
    // Each case starts from the fixture's state again, so nothing stored by one case can show up
    // in the next.
    store_ = store::new_data_storage();
    hit(kLooter, static_cast<std::int32_t>(kObject));
    store_->add_loot_eligible_entity(kLooter);
    scan(testing::concat({testing::loot_record(record), testing::zeros(2)}));
    // This check carries the object cases: 99 and 10 000 000 were never hit, so their loot would
    // be empty even if the record had been taken.
    EXPECT_FALSE(server_of(record.name));
    EXPECT_TRUE(loot_of(record.name).empty());
  }
}

// The accepting side of the limit: 124 filler bytes pass here, while 125 are refused in the test
// above.
TEST_F(LootRecordsTest, TheLooterMayLieUpTo124BytesAfterTheFlag) {
  scan(testing::loot_record(with(alice_loots(), [](auto& r) { r.filler = testing::zeros(124); })));
  EXPECT_EQ(server_of("Alice"), 1001);
}

TEST_F(LootRecordsTest, ARefusedRecordDoesNotHideTheNextOne) {
  // The first marker's object id is out of range; the scan restarts two bytes after that
  // marker and finds the next one.
  const LootRecord refused = alice_loots(99);
  scan(testing::concat({testing::loot_record(refused), testing::loot_record(alice_loots())}));
  EXPECT_EQ(server_of("Alice"), 1001);
  EXPECT_EQ(loot_of("Alice"), (std::unordered_set<std::uint32_t>{kObject}));
}

TEST_F(LootRecordsTest, EveryRecordOfAChunkIsTaken) {
  const LootRecord bob = with(alice_loots(), [](auto& r) {
    r.looter = 301;
    r.name = "Bob";
    r.server_id = 1002;
  });
  // Bob's entity needs its own hit on the object, as the constructor covers entity 300 alone.
  hit(301, static_cast<std::int32_t>(kObject));
  scan(testing::concat(
      {testing::loot_record(alice_loots()), testing::loot_record(bob), testing::zeros(1)}));
  EXPECT_EQ(server_of("Alice"), 1001);
  EXPECT_EQ(server_of("Bob"), 1002);
  EXPECT_EQ(store_->get_nickname(301), "Bob");
}

TEST_F(LootRecordsTest, CutRecordsAreNotTaken) {
  const Bytes whole = testing::loot_record(alice_loots());
  // Tries every proper prefix, from no bytes up to one short of the whole. The store is shared by
  // all lengths, so the first reported length is the one that was wrongly taken, and later ones
  // may fail because of it.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    scan(testing::truncated(whole, length));
    EXPECT_FALSE(server_of("Alice")) << "cut at " << length;
  }
  // The uncut record is taken by the same store, which shows that the refusals above came from the
  // cut.
  scan(whole);
  EXPECT_EQ(server_of("Alice"), 1001);
}

}  // namespace
}  // namespace korvane::decode
