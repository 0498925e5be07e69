/*
 * Runs apply_name_record on a store that already holds one damage dealer and checks two results
 * for each input: the returned flag and the nickname the store has afterwards. A table covers
 * which slices of a chunk give a usable name, and a second test covers entities that already have
 * a name or are confirmed summons.
 */
#include "decode/name_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/damage_event.h"
#include "store/data_storage.h"
#include "support/frames.h"

namespace korvane::decode {
namespace {

using testing::Bytes;

constexpr std::int32_t kEntity = 300;

class NameRecordsTest : public ::testing::Test {
 protected:
  NameRecordsTest() { fight(kEntity); }

  // An entity that has dealt damage matters to the store, so packet names reach it.
  void fight(std::int32_t actor) {
    store::DamageEvent event;
    event.actor_id = actor;
    event.target_id = 5000;
    event.damage = 10;
    event.skill_code = 11'020'000;
    store_->ingest_damage_event(event);
  }

  std::shared_ptr<store::DataStorage> store_ = store::new_data_storage();
};

TEST_F(NameRecordsTest, AppliesANameToAnUnnamedEntity) {
  struct Case {
    std::string name;
    Bytes chunk;
    std::size_t position;
    std::size_t length;
    std::optional<std::string> applied;
  };
  // The two zero bytes put the name at position 2 of a 7-byte chunk: 2 + 5 = 7 ends exactly at the
  // chunk's end, while 3 + 5 = 8 in a later case runs one byte over.
  const Bytes alice = testing::concat({testing::zeros(2), Bytes{'A', 'l', 'i', 'c', 'e'}});
  const Bytes longest(36, 'a');
  const Bytes too_long(37, 'a');
  const std::vector<Case> cases = {
      {"a plain name", alice, 2, 5, "Alice"},
      {"cut at the first character that is no letter or digit", Bytes{'A', 'b', '_', 'c'}, 0, 4,
       "Ab"},
      {"36 bytes", longest, 0, 36, std::string(36, 'a')},
      {"37 bytes", too_long, 0, 37, std::nullopt},
      {"length 0", alice, 2, 0, std::nullopt},
      {"past the end", alice, 3, 5, std::nullopt},
      {"position past the end", alice, 8, 1, std::nullopt},
      {"not UTF-8", Bytes{'A', 'b', 0xC3}, 0, 3, std::nullopt},
      {"one letter", Bytes{'A'}, 0, 1, std::nullopt},
      {"digits only", Bytes{'1', '2', '3'}, 0, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    // A name left by one case would block the next, since a named entity keeps its name, so each
    // case starts with a new store and a new damage event.
    store_ = store::new_data_storage();
    fight(kEntity);
    EXPECT_EQ(apply_name_record(*store_, c.chunk, kEntity, c.position, c.length),
              c.applied.has_value())
        << c.name;
    EXPECT_EQ(store_->get_nickname(kEntity), c.applied) << c.name;
  }
}

TEST_F(NameRecordsTest, NamedEntitiesAndSummonsKeepTheirState) {
  const Bytes bob{'B', 'o', 'b', 'b', 'y'};
  store_->set_nickname_from_packet(kEntity, "Alice");
  EXPECT_FALSE(apply_name_record(*store_, bob, kEntity, 0, 5));
  EXPECT_EQ(store_->get_nickname(kEntity), "Alice");

  store_->confirm_summon(400, kEntity);
  EXPECT_FALSE(apply_name_record(*store_, bob, 400, 0, 5));
  EXPECT_EQ(store_->get_nickname(400), std::nullopt);
}

}  // namespace
}  // namespace korvane::decode
