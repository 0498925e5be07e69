/*
 * Checks what spawn records leave in the store: the owner of a summon, the mob code, maximum HP
 * and boss or dummy flags of an NPC, and the name of a player. The handler tests build one record,
 * pass it with the offset of its entity varint, and read the result back through the store's
 * getters or its raw state. The scan test hands spawn_scan unframed bytes instead, so records must
 * first be found and the scanner's own limits apply. Table rows each get a new store, since links
 * or codes left by one row could change the next.
 */
#include "decode/spawn_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "decode/frame_context.h"
#include "decode/record_builders.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/log_capture.h"
#include "support/store_state_access.h"
#include "wire/byte_readers.h"

namespace korvane::decode {

using wire::read_varint;

namespace {

using store::DataStorage;
using store::detail::StoreState;
using testing::Bytes;
using testing::concat;
using testing::frame_of;
using testing::hex;

// In the owner table a spawn name can lead only to Alice, while parent keys and owner markers name
// the other ids, so the resulting owner shows which source won.
constexpr std::int32_t kAliceId = 5000;
constexpr std::int32_t kPlayerId = 6000;
constexpr std::int32_t kStrangerId = 7000;

// Alice (5000) and 6000 are players; 7000 is known but no player.
void two_players(DataStorage& store) {
  store.set_authoritative_nickname(kAliceId, "Alice");
  // 7000 is left out of the player set. That is what makes an owner marker naming it fail while a
  // parent key naming it still links.
  testing::write_state(store, [](StoreState& s) {
    s.players.insert(kPlayerId);
    s.players.insert(kAliceId);
  });
}

// Gives a copy, so the result can leave the read_state callback, and turns a missing key into
// nullopt, which compares directly with a row's expectation.
template <typename T>
std::optional<T> lookup(const std::unordered_map<std::int32_t, T>& map, std::int32_t key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Where the entity varint of a spawn frame starts: after the length varint and the code.
std::size_t entity_position(const Bytes& frame) {
  // A one-byte length gives 1 + 2 = 3, the offset some tests below write out; a two-byte length
  // gives 4, which the rows with long filler need. The varint is dereferenced unchecked, so the
  // frame must start with a complete one.
  return read_varint(frame, 0)->length + 2;
}

struct OwnerCase {
  const char* name;
  std::uint32_t entity;
  Bytes body;
  // The id the store files the summon under, which differs from the entity in the record when a
  // large id is folded.
  std::int32_t key;
  std::optional<std::int32_t> owner;
};

TEST(SummonSpawn, OwnerComesFromTheFirstSourceThatNamesOne) {
  using namespace korvane::testing;
  // The window rows count from the body: the head with an empty name takes 6 bytes, so 114 filler
  // bytes put the marker at offset 120, still found, and 115 put it at 121, too far. In the
  // folding row, 22 151 is 1 234 567 modulo 32 768, while 1 000 000 stays as it is, so folding
  // starts above that value.
  const std::vector<OwnerCase> cases = {
      {"parent key wins over the spawn name", 900,
       concat({spawn_body_head(0x5F, "Alice"), parent_key_entry(kPlayerId)}), 900, kPlayerId},
      {"spawn name wins over the owner marker", 900,
       concat({spawn_body_head(0x5F, "Alice"), owner_marker(kPlayerId)}), 900, kAliceId},
      {"owner marker naming a player", 900,
       concat({spawn_body_head(0x5F), owner_marker(kPlayerId)}), 900, kPlayerId},
      {"first owner marker is no player: nothing, though a later one is", 900,
       concat({spawn_body_head(0x5F), owner_marker(kStrangerId), owner_marker(kPlayerId)}), 900,
       std::nullopt},
      {"owner marker naming the summon itself", 900,
       concat({spawn_body_head(0x5F), owner_marker(900)}), 900, std::nullopt},
      {"owner marker needs kind 5F", 900, concat({spawn_body_head(0x10), owner_marker(kPlayerId)}),
       900, std::nullopt},
      {"parent key needs kind 5F", 900,
       concat({spawn_body_head(0x10), parent_key_entry(kPlayerId)}), 900, std::nullopt},
      {"parent key naming the summon itself is passed over", 900,
       concat({spawn_body_head(0x5F), parent_key_entry(900), parent_key_entry(kPlayerId)}), 900,
       kPlayerId},
      {"parent key owner need not be a player", 900,
       concat({spawn_body_head(0x5F), parent_key_entry(kStrangerId)}), 900, kStrangerId},
      {"owner marker at the window's last position", 900,
       concat({spawn_body_head(0x5F), Bytes(114, 0x55), owner_marker(kPlayerId)}), 900, kPlayerId},
      {"owner marker beyond the window", 900,
       concat({spawn_body_head(0x5F), Bytes(115, 0x55), owner_marker(kPlayerId)}), 900,
       std::nullopt},
      {"spawn name nobody holds", 900, concat({spawn_body_head(0x10, "Nobody")}), 900,
       std::nullopt},
      {"spawn name of the summon itself", kAliceId, concat({spawn_body_head(0x10, "Alice")}),
       kAliceId, std::nullopt},
      {"spawn name in the second form", 900, hex("10 20 01 05 41 6C 69 63 65"), 900, kAliceId},
      {"large id folds into the key", 1'234'567,
       concat({spawn_body_head(0x5F), parent_key_entry(kPlayerId)}), 22'151, kPlayerId},
      {"1 000 000 is its own key", 1'000'000,
       concat({spawn_body_head(0x5F), parent_key_entry(kPlayerId)}), 1'000'000, kPlayerId},
  };
  for (const OwnerCase& c : cases) {
    auto store = store::new_data_storage();
    i18n::NpcTable npcs;
    two_players(*store);
    const Bytes chunk = frame_of(testing::summon_spawn(c.entity, c.body));
    const bool linked = handle_summon_spawn(*store, npcs, chunk, entity_position(chunk));
    const auto owner = testing::read_state(
        *store, [&](const StoreState& s) { return lookup(s.summon_owners, c.key); });
    // The return value must agree with the stored link, but the entity is recorded as a spawned
    // summon even when no owner was found.
    EXPECT_EQ(owner, c.owner) << c.name;
    EXPECT_EQ(linked, c.owner.has_value()) << c.name;
    EXPECT_TRUE(testing::read_state(*store, [&](const StoreState& s) {
      return s.summon_spawn_ids.contains(c.key);
    })) << c.name;
  }
}

TEST(SummonSpawn, LogsTheParentKeyLink) {
  using namespace korvane::testing;
  // The store has no players here: a parent key links without its owner being known.
  auto store = store::new_data_storage();
  i18n::NpcTable npcs;
  LogCapture logs;
  const Bytes chunk =
      frame_of(summon_spawn(900, concat({spawn_body_head(0x5F), parent_key_entry(kPlayerId)})));
  EXPECT_TRUE(handle_summon_spawn(*store, npcs, chunk, 3));
  EXPECT_TRUE(
      logs.contains(logging::Level::Debug, "Summon 900 linked to owner 6000 via parent_key"));
}

TEST(SummonSpawn, SmallKeysAreRememberedAsLowIds) {
  using namespace korvane::testing;
  for (const std::uint32_t id : {42u, 99u, 100u}) {
    auto store = store::new_data_storage();
    i18n::NpcTable npcs;
    const Bytes chunk = frame_of(summon_spawn(id, spawn_body_head(0x10)));
    handle_summon_spawn(*store, npcs, chunk, 3);
    // The query is true for 100 as well, although the set does not hold it, so only the look into
    // the raw set below shows where remembering stops: 99 is stored, 100 is not.
    EXPECT_EQ(store->is_known_low_entity_id(static_cast<std::int32_t>(id)), true) << id;
    EXPECT_EQ(testing::read_state(*store,
                                  [&](const StoreState& s) {
                                    return s.low_entity_ids.contains(static_cast<std::int32_t>(id));
                                  }),
              id < 100)
        << id;
  }
}

struct NpcCase {
  const char* name;
  Bytes body;
  std::optional<std::int32_t> mob_code;
  std::optional<std::int32_t> max_hp;
};

TEST(NpcSpawn, MobCodeAndMaximumHp) {
  using namespace korvane::testing;
  // The code is the three little-endian bytes before the pattern, so 11 22 33 reads as 0x332211.
  // With only two bytes before it there is no code, and the valid pair 01 0A 14 (10 of 20) behind
  // it is not taken either. A rejected pair does not end the search, and equal current and maximum
  // HP are accepted. The pair may start up to 63 bytes after the pattern; 64 is too far. The 55
  // filler can form neither a pattern nor the 01 that opens a pair.
  const std::vector<NpcCase> cases = {
      {"code and HP pair",
       concat({spawn_body_head(0x00), mob_code_field(123'456), hp_pair(900, 5000)}), 123'456, 5000},
      {"00 40 02 also marks the code", concat({spawn_body_head(0x00), mob_code_field(77, 0x40)}),
       77, std::nullopt},
      {"pair with maximum below current is skipped",
       concat({spawn_body_head(0x00), mob_code_field(5), hp_pair(500, 400), hp_pair(1000, 1000)}),
       5, 1000},
      {"pair with current 0 is skipped",
       concat({spawn_body_head(0x00), mob_code_field(5), hp_pair(0, 400), hp_pair(10, 20)}), 5, 20},
      {"pattern starting two bytes after the entity", hex("11 22 00 00 02 01 0A 14 00"),
       std::nullopt, std::nullopt},
      {"pattern starting three bytes after the entity", hex("11 22 33 00 00 02 01 0A 14 00"),
       0x332211, 20},
      {"pattern beyond 60 bytes",
       concat({spawn_body_head(0x00), hex("AA"), Bytes(60, 0x55), mob_code_field(5)}), std::nullopt,
       std::nullopt},
      {"HP pair beyond its window",
       concat({spawn_body_head(0x00), mob_code_field(5), Bytes(64, 0x55), hp_pair(10, 20)}), 5,
       std::nullopt},
      {"HP pair at the window's last position",
       concat({spawn_body_head(0x00), mob_code_field(5), Bytes(63, 0x55), hp_pair(10, 20)}), 5, 20},
  };
  for (const NpcCase& c : cases) {
    auto store = store::new_data_storage();
    i18n::NpcTable npcs;
    const Bytes chunk = frame_of(summon_spawn(900, c.body));
    handle_summon_spawn(*store, npcs, chunk, entity_position(chunk));
    EXPECT_EQ(store->get_mob_code(900), c.mob_code) << c.name;
    EXPECT_EQ(store->get_max_hp(900), c.max_hp) << c.name;
  }
}

TEST(NpcSpawn, BossAndDummyFlagsComeFromTheNpcTable) {
  using namespace korvane::testing;
  i18n::NpcTable npcs;
  // Only 123456 is loaded. The second spawn's code, 2 400 035, has no entry in this text and must
  // still be flagged as a dummy.
  i18n::load_npc_table(npcs, R"({"123456": {"name": "Big One", "isBoss": true}})");
  auto store = store::new_data_storage();
  handle_summon_spawn(
      *store, npcs,
      frame_of(summon_spawn(900, concat({spawn_body_head(0), mob_code_field(123'456)}))), 3);
  handle_summon_spawn(
      *store, npcs,
      frame_of(summon_spawn(901, concat({spawn_body_head(0), mob_code_field(2'400'035)}))), 3);
  // Both entities are in one store, so the negative checks show that neither flag spills over to
  // the other kind or entity.
  testing::read_state(*store, [](const StoreState& s) {
    EXPECT_TRUE(s.boss_entities.contains(900));
    EXPECT_FALSE(s.dummy_entities.contains(900));
    EXPECT_TRUE(s.dummy_entities.contains(901));
    EXPECT_FALSE(s.boss_entities.contains(901));
  });
}

struct ScanCase {
  const char* name;
  Bytes chunk;
  // Runs on the new store before the scan, for rows that depend on what is already known about an
  // entity.
  std::function<void(DataStorage&)> setup;
  std::function<void(const StoreState&)> check;
};

TEST(ScanSpawnRecords, FindsRecordsAnywhereInTheChunk) {
  using namespace korvane::testing;
  const auto nothing = [](DataStorage&) {};
  // Most rows put 01 before the record because a zero byte there hides it; at the chunk start
  // there is no byte before it to object to. In the two-record row the first name ends in a
  // letter, so the second record is not hidden. The row with a known mob code keeps code 1
  // although its record carries 5, which shows that the whole record was skipped rather than
  // partly applied.
  const std::vector<ScanCase> cases = {
      {"player spawn names its entity authoritatively",
       concat({hex("01 02"), player_spawn(1285, "Bob")}), nothing,
       [](const StoreState& s) {
         EXPECT_EQ(lookup(s.nicknames, 1285), "Bob");
         EXPECT_TRUE(s.authoritative_names.contains(1285));
       }},
      {"45 36 is a player spawn too", concat({hex("01"), player_spawn(1285, "Bob", 0x45)}), nothing,
       [](const StoreState& s) { EXPECT_EQ(lookup(s.nicknames, 1285), "Bob"); }},
      {"player spawn with flag bit 0 clear",
       concat({hex("01"), player_spawn(1285, "Bob", 0x44, 0x02)}), nothing,
       [](const StoreState& s) { EXPECT_TRUE(s.nicknames.empty()); }},
      {"player spawn with a name that is no character name",
       concat({hex("01"), player_spawn(1285, "Bob-1")}), nothing,
       [](const StoreState& s) { EXPECT_TRUE(s.nicknames.empty()); }},
      {"player spawn cut inside its name",
       [] {
         // The length byte still says 5 but four letters remain; a shortened name must not be
         // stored.
         Bytes b = concat({hex("01"), player_spawn(1285, "Bobby")});
         b.pop_back();
         return b;
       }(),
       nothing, [](const StoreState& s) { EXPECT_TRUE(s.nicknames.empty()); }},
      {"record right after a zero byte is ignored", concat({hex("00"), player_spawn(1285, "Bob")}),
       nothing, [](const StoreState& s) { EXPECT_TRUE(s.nicknames.empty()); }},
      {"record at the chunk start", player_spawn(1285, "Bob"), nothing,
       [](const StoreState& s) { EXPECT_EQ(lookup(s.nicknames, 1285), "Bob"); }},
      {"entity 99 is below the scanner's range", concat({hex("01"), player_spawn(99, "Bob")}),
       nothing, [](const StoreState& s) { EXPECT_TRUE(s.nicknames.empty()); }},
      {"entity 10 000 000 is above it", concat({hex("01"), player_spawn(10'000'000, "Bob")}),
       nothing, [](const StoreState& s) { EXPECT_TRUE(s.nicknames.empty()); }},
      {"summon spawn of an entity that has a mob code is skipped",
       concat({hex("01"), summon_spawn(900, concat({spawn_body_head(0), mob_code_field(5)}))}),
       [](DataStorage& store) { store.reclassify_as_mob(900, 1); },
       [](const StoreState& s) {
         EXPECT_FALSE(s.summon_spawn_ids.contains(900));
         EXPECT_EQ(lookup(s.mob_codes, 900), 1);
       }},
      {"summon spawn, 41 36",
       concat(
           {hex("01"), summon_spawn(900, concat({spawn_body_head(0), mob_code_field(5)}), 0x41)}),
       nothing,
       [](const StoreState& s) {
         EXPECT_TRUE(s.summon_spawn_ids.contains(900));
         EXPECT_EQ(lookup(s.mob_codes, 900), 5);
       }},
      {"two records in one chunk",
       concat({hex("01"), player_spawn(1285, "Bob"), player_spawn(1286, "Carl")}), nothing,
       [](const StoreState& s) {
         EXPECT_EQ(lookup(s.nicknames, 1285), "Bob");
         EXPECT_EQ(lookup(s.nicknames, 1286), "Carl");
       }},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = store::new_data_storage();
    i18n::NpcTable npcs;
    c.setup(*store);
    // The processor is given the same store, so what the scan writes through the context can be
    // read back below.
    StreamProcessor processor = new_stream_processor(store, i18n::SkillNames{}, npcs);
    FrameContext context(processor);
    spawn_scan(context, c.chunk, 0);
    testing::read_state(*store, [&](const StoreState& s) { c.check(s); });
  }
}

TEST(PlayerSpawn, SmallIdsAreRemembered) {
  auto store = store::new_data_storage();
  // The record has no frame around it, so the entity follows the two code bytes at offset 2. Id 42
  // is accepted here although the scan ignores 99: the lower bound belongs to the scanner, not to
  // this handler.
  handle_player_spawn(*store, testing::player_spawn(42, "Bob"), 2);
  EXPECT_TRUE(store->is_known_low_entity_id(42));
  EXPECT_EQ(store->get_nickname(42), "Bob");
}

}  // namespace
}  // namespace korvane::decode
