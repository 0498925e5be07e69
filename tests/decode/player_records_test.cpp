/*
 * Feeds player records and character lists to the two scans and checks the identity data they
 * leave in the store. Own-character records set the local player, other players' records only name
 * their entity, and a character list ties a local name known beforehand to an entity id. The first
 * group compares a snapshot of several store fields at once, so a field that should have stayed
 * empty also fails a case. The character list tests reuse the same fixture but write the known
 * name straight into the store's state first.
 */
#include "decode/player_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/data_storage.h"
#include "support/frames.h"
#include "support/log_capture.h"
#include "support/store_state_access.h"

namespace korvane::decode {
namespace {

using logging::Level;
using store::LocalProfile;
using testing::Bytes;
using testing::PlayerRecord;

// Job code 5 is a gladiator (class 0).
PlayerRecord own(std::uint32_t entity, std::string name,
                 Bytes tail = testing::own_character_tail(1001, 5, 45)) {
  // Code 0x33 marks the own character, and the odd flag byte is needed for the record to be
  // accepted. The default tail holds a server id, job code and level that all pass their tests, so
  // a case replaces it just to break one of them.
  return {0x33, entity, 0x01, std::move(name), std::move(tail)};
}

// Leaves the tail empty, so the record ends with the last byte of the name. The case of a name cut
// by the chunk's end depends on that.
PlayerRecord player(std::uint8_t code, std::uint32_t entity, std::string name) {
  return {code, entity, 0x01, std::move(name), {}};
}

// The count must not exceed the size, or the unsigned subtraction wraps around.
Bytes cut_end(const Bytes& bytes, std::size_t count) {
  return testing::truncated(bytes, bytes.size() - count);
}

// What the store knows after a scan.
struct Seen {
  // A default Seen stands for a store the scan did not touch, and tests compare with Seen{} to
  // show that a record was ignored as a whole.
  std::optional<std::int64_t> local_entity;
  std::optional<std::string> local_name;
  std::optional<LocalProfile> profile;
  std::optional<std::uint16_t> server_id;  // of the local name
  std::optional<std::string> nickname;     // of the record's entity
  bool authoritative = false;
  bool operator==(const Seen&) const = default;
};

// GoogleTest uses this to print both sides of a failed comparison. Empty optionals appear as "-",
// which keeps a missing level apart from level 0.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  out << "{local " << (s.local_entity ? std::to_string(*s.local_entity) : "-") << "/"
      << s.local_name.value_or("-") << ", profile ";
  if (s.profile) {
    out << s.profile->name << " class " << int(s.profile->class_index) << " level "
        << (s.profile->level ? std::to_string(*s.profile->level) : "-");
  } else {
    out << "-";
  }
  return out << ", server " << (s.server_id ? std::to_string(*s.server_id) : "-") << ", nick "
             << s.nickname.value_or("-") << (s.authoritative ? " (auth)" : "") << "}";
}

// The lookups use different keys: the server id is stored under the name, the nickname and the
// authoritative mark under the entity. A missing key leaves the optional empty instead of
// inserting an entry.
Seen seen(const store::DataStorage& store, std::int32_t entity, const std::string& name) {
  return testing::read_state(store, [&](const store::detail::StoreState& s) {
    Seen out;
    out.local_entity = s.local_entity_id;
    out.local_name = s.local_name;
    out.profile = s.local_profile;
    if (auto it = s.server_id_by_name.find(name); it != s.server_id_by_name.end()) {
      out.server_id = it->second;
    }
    if (auto it = s.nicknames.find(entity); it != s.nicknames.end()) out.nickname = it->second;
    out.authoritative = s.authoritative_names.count(entity) > 0;
    return out;
  });
}

class PlayerRecordsTest : public ::testing::Test {
 protected:
  // The zero bytes on both sides place the record inside a larger chunk. Tests of cut records call
  // the scan directly, because the padding would stand in for the missing bytes.
  void scan(const Bytes& record) {
    scan_player_records(*store_, testing::concat({testing::zeros(2), record, testing::zeros(2)}));
  }

  std::shared_ptr<store::DataStorage> store_ = store::new_data_storage();
  testing::LogCapture logs_;
};

TEST_F(PlayerRecordsTest, OwnCharacterRecords) {
  struct Case {
    std::string name;
    PlayerRecord record;
    Seen expected;
  };
  // Entity, name and the authoritative mark are kept whatever the tail holds. Server id and class
  // stand or fall together: server 999 or 3000, or job code 4, drops both the profile and the
  // server id. A bad level costs just the level, so level 100 still gives class 0 on server 1001.
  // The accepted edges are server 2999 and level 99.
  const std::vector<Case> cases = {
      {"server, class and level",
       own(100, "Alice"),
       {100, "Alice", LocalProfile{"Alice", 0, 45}, 1001, "Alice", true}},
      {"job code without a class",
       own(100, "Alice", testing::own_character_tail(1001, 4, 45)),
       {100, "Alice", std::nullopt, std::nullopt, "Alice", true}},
      {"server id 999",
       own(100, "Alice", testing::own_character_tail(999, 5, 45)),
       {100, "Alice", std::nullopt, std::nullopt, "Alice", true}},
      {"server id 3000",
       own(100, "Alice", testing::own_character_tail(3000, 5, 45)),
       {100, "Alice", std::nullopt, std::nullopt, "Alice", true}},
      {"server id 2999",
       own(100, "Alice", testing::own_character_tail(2999, 29, 99)),
       {100, "Alice", LocalProfile{"Alice", 5, 99}, 2999, "Alice", true}},
      {"level 100",
       own(100, "Alice", testing::own_character_tail(1001, 5, 100)),
       {100, "Alice", LocalProfile{"Alice", 0, std::nullopt}, 1001, "Alice", true}},
      {"level 0",
       own(100, "Alice", testing::own_character_tail(1001, 5, 0)),
       {100, "Alice", LocalProfile{"Alice", 0, std::nullopt}, 1001, "Alice", true}},
      {"chunk ends before the level",
       own(100, "Alice",
           testing::concat({testing::le16(1001), testing::le32(5), testing::zeros(1)})),
       {100, "Alice", LocalProfile{"Alice", 0, std::nullopt}, 1001, "Alice", true}},
      {"chunk ends before the job code",
       own(100, "Alice", testing::le16(1001)),
       {100, "Alice", std::nullopt, std::nullopt, "Alice", true}},
      {"a Korean name of four characters",
       own(100, "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98\xEA\xB0\x80"),
       {100, "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98\xEA\xB0\x80",
        LocalProfile{"\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98\xEA\xB0\x80", 0, 45}, 1001,
        "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98\xEA\xB0\x80", true}},
  };
  for (const Case& c : cases) {
    store_ = store::new_data_storage();
    logs_.clear();
    // The chunk ends with the record, so the cut-short tails are really cut.
    scan_player_records(*store_,
                        testing::concat({testing::zeros(2), testing::player_record(c.record)}));
    EXPECT_EQ(seen(*store_, 100, c.record.name), c.expected) << c.name;
    // The line is expected in every case, even where the tail is rejected, since binding the name
    // to the entity is already a change.
    EXPECT_TRUE(logs_.contains(Level::Info,
                               "self record: local player '" + c.record.name + "' -> entity 100"))
        << c.name;
  }
}

TEST_F(PlayerRecordsTest, TheSelfRecordIsLoggedOnlyWhenItChangesSomething) {
  scan(testing::player_record(own(100, "Alice")));
  scan(testing::player_record(own(100, "Alice")));
  // The second scan finds the same name and entity in place, so the count stays at 1.
  EXPECT_EQ(logs_.count(Level::Info, "self record: local player 'Alice' -> entity 100"), 1u);
}

TEST_F(PlayerRecordsTest, UnnamedTutorialCharacter) {
  scan(testing::player_record(own(100, "$Abc12")));
  // Just the entity id is learned: the placeholder name is stored neither as the local name nor as
  // a nickname, and it gets no authoritative mark.
  EXPECT_EQ(seen(*store_, 100, "$Abc12"),
            (Seen{100, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false}));
  EXPECT_TRUE(logs_.contains(Level::Info, "self record: unnamed tutorial character -> entity 100"));

  // These start with the same sign but do not fit the tutorial form, and they are no ordinary
  // names either. The record is dropped entirely, so even the entity id stays unset.
  for (const std::string name : {"$abc", "$Ab-1"}) {
    store_ = store::new_data_storage();
    scan(testing::player_record(own(100, name)));
    EXPECT_EQ(seen(*store_, 100, name), Seen{}) << name;
  }
  // Only the own-character record knows the tutorial name.
  store_ = store::new_data_storage();
  scan(testing::player_record(player(0x44, 100, "$Abc12")));
  EXPECT_EQ(seen(*store_, 100, "$Abc12"), Seen{});
}

TEST_F(PlayerRecordsTest, PlayerRecordsNameTheirEntity) {
  for (std::uint8_t code : {0x44, 0x45}) {
    store_ = store::new_data_storage();
    logs_.clear();
    scan(testing::player_record(player(code, 200, "Bob")));
    // The nickname is authoritative, but the local entity and local name stay empty: seeing
    // another player must not change who the user is.
    EXPECT_EQ(seen(*store_, 200, "Bob"),
              (Seen{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Bob", true}))
        << int(code);
    EXPECT_TRUE(logs_.contains(Level::Debug, "player record: 'Bob' -> entity 200")) << int(code);
  }
}

TEST_F(PlayerRecordsTest, SmallEntityIdsAreRemembered) {
  // Besides naming the entity, the record must register id 42 as a known low id, so both effects
  // are checked.
  scan(testing::player_record(player(0x44, 42, "Bob")));
  EXPECT_TRUE(store_->is_known_low_entity_id(42));
  EXPECT_EQ(store_->get_nickname(42), "Bob");
}

TEST_F(PlayerRecordsTest, RecordsThatFailATestAreIgnored) {
  // The record comes in by value, so each case changes its own copy of bob and differs from a
  // valid record in one property.
  const auto named = [](PlayerRecord record, auto&& change) {
    change(record);
    return testing::player_record(record);
  };
  const PlayerRecord bob = player(0x44, 200, "Bob");
  // Name length is limited twice, in bytes and in characters. The 13-letter name is far below the
  // rejected 49 bytes and fails on its characters alone, while the Korean name accepted earlier
  // takes 12 bytes for 4 characters.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"other code", named(bob, [](auto& r) { r.code = 0x46; })},
      {"even flag byte", named(bob, [](auto& r) { r.flags = 0x02; })},
      {"entity 0", named(bob, [](auto& r) { r.entity = 0; })},
      {"entity 10 000 000", named(bob, [](auto& r) { r.entity = 10'000'000; })},
      {"name length 0", named(bob, [](auto& r) { r.name = ""; })},
      {"name length 49", named(bob, [](auto& r) { r.name = std::string(49, 'a'); })},
      {"13 characters", named(bob, [](auto& r) { r.name = "Abcdefghijklm"; })},
      {"digits only", named(bob, [](auto& r) { r.name = "123"; })},
      {"a blank inside", named(bob, [](auto& r) { r.name = "Bo b"; })},
      {"not UTF-8", named(bob, [](auto& r) { r.name = "Bo\xC3"; })},
      {"name cut by the chunk's end", cut_end(testing::player_record(bob), 2)},
  };
  for (const auto& [name, record] : cases) {
    store_ = store::new_data_storage();
    // Nothing follows the record, so in the last case the chunk really ends after "B" although the
    // record announces three bytes of name.
    scan_player_records(*store_, testing::concat({testing::zeros(3), record}));
    EXPECT_EQ(store_->get_nickname(200), std::nullopt) << name;
    EXPECT_FALSE(store_->local_actor_id()) << name;
  }
}

TEST_F(PlayerRecordsTest, ScanGoesOnAfterEachName) {
  // The records lie back to back with no filler. A scan that moved on too far after a name would
  // skip the start of the next record, and one that stopped at the first name would miss Carol and
  // Alice.
  scan(testing::concat({testing::player_record(player(0x44, 200, "Bob")),
                        testing::player_record(player(0x45, 201, "Carol")),
                        testing::player_record(own(100, "Alice"))}));
  EXPECT_EQ(store_->get_nickname(200), "Bob");
  EXPECT_EQ(store_->get_nickname(201), "Carol");
  EXPECT_EQ(store_->local_actor_id(), 100);
}

// --- Character list -------------------------------------------------------------------

class CharacterListTest : public PlayerRecordsTest {
 protected:
  // Writes the state directly, so the tests can combine a name with either origin without decoding
  // a record first. Both fields are overwritten on each call, and leaving out from_game resets it
  // to false.
  void know_name(std::optional<std::string> name, bool from_game = false) {
    testing::write_state(*store_, [&](store::detail::StoreState& s) {
      s.local_name = std::move(name);
      s.identity_from_game = from_game;
    });
  }
};

TEST_F(CharacterListTest, BindsTheKnownNameToItsEntity) {
  struct Case {
    std::string name;
    std::optional<std::string> local_name;
    bool from_game;
    Bytes chunk;
    std::optional<std::int32_t> bound;
  };
  const Bytes alice = testing::character_list_entry(5000, "Alice");
  // A name is bound when it equals the entry exactly after blanks around the known name are
  // removed, and when the identity did not come from game data. Entity 99 is too low and 10 000
  // 000 too high, while 9 999 999 still passes. With two matching entries, 5001 wins over 5000
  // because it comes first in the chunk.
  const std::vector<Case> cases = {
      {"the user's entry", "Alice", false, alice, 5000},
      {"blanks around the known name", " Alice\t", false, alice, 5000},
      {"identity from game data", "Alice", true, alice, std::nullopt},
      {"no known name", std::nullopt, false, alice, std::nullopt},
      {"a blank known name", " ", false, alice, std::nullopt},
      {"another name", "Alicia", false, alice, std::nullopt},
      {"case differs", "alice", false, alice, std::nullopt},
      {"entity 99", "Alice", false, testing::character_list_entry(99, "Alice"), std::nullopt},
      {"entity 10 000 000", "Alice", false, testing::character_list_entry(10'000'000, "Alice"),
       std::nullopt},
      {"entity 9 999 999", "Alice", false, testing::character_list_entry(9'999'999, "Alice"),
       9'999'999},
      {"the first of two entries", "Alice", false,
       testing::concat({testing::character_list_entry(5001, "Alice"), alice}), 5001},
      {"entry cut by the chunk's end", "Alice", false, cut_end(alice, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    store_ = store::new_data_storage();
    logs_.clear();
    // Has to follow the creation of the new store, since the name is written into that store's
    // state.
    know_name(c.local_name, c.from_game);
    scan_character_list(*store_, testing::concat({testing::zeros(3), c.chunk}));
    if (c.bound) {
      // The entity gets the plain name even when the known one was " Alice\t".
      EXPECT_EQ(store_->get_nickname(*c.bound), "Alice") << c.name;
      EXPECT_TRUE(logs_.contains(Level::Info, "char-list: bound local player 'Alice' -> entity " +
                                                  std::to_string(*c.bound)))
          << c.name;
    } else {
      // Without a binding the scan must stay silent, so the check is for no log line at all rather
      // than for one missing text.
      EXPECT_TRUE(logs_.lines().empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace korvane::decode
