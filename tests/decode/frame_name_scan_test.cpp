#include "decode/frame_name_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/record_builders.h"
#include "store/data_storage.h"
#include "support/store_state_access.h"

namespace korvane::decode {
namespace {

using store::DataStorage;
using store::detail::StoreState;
using testing::Bytes;
using testing::concat;
using testing::hex;
using testing::text;

using Names = std::vector<std::pair<std::int32_t, std::optional<std::string>>>;

void players(DataStorage& store, std::initializer_list<std::int32_t> ids) {
  testing::write_state(store, [&](StoreState& s) {
    for (std::int32_t id : ids) s.players.insert(id);
  });
}

// An entity with a target entry, so the store counts it as being in combat.
void in_combat(DataStorage& store, std::int32_t id) {
  testing::write_state(store, [&](StoreState& s) { s.targets[id].target_id = id; });
}

struct NameCase {
  const char* name;
  Bytes body;  // after the frame's code
  std::function<void(DataStorage&)> setup;
  bool flag;
  Names names;
  Names pending = {};
};

Bytes filler(std::size_t count) {
  return Bytes(count, 0x55);
}

TEST(ScanFrameNames, EachPassFindsItsPattern) {
  const auto with_players = [](std::initializer_list<std::int32_t> ids) {
    std::vector<std::int32_t> copy(ids);
    return [copy](DataStorage& store) {
      for (std::int32_t id : copy) players(store, {id});
    };
  };
  const std::vector<NameCase> cases = {
      // Pass 1: 36, entity, then 07 and a length-prefixed name within 64 bytes.
      {"name after a context entity",
       concat({hex("36 85 0A AA BB 07 05"), text("Abcde")}),
       with_players({1285}),
       true,
       {{1285, "Abcde"}}},
      {"context name ends the scan before the later passes",
       concat({hex("36 85 0A 07 05"), text("Abcde"), hex("85 0B E2 07 03"), text("Xyz")}),
       with_players({1285, 1413}),
       true,
       {{1285, "Abcde"}, {1413, std::nullopt}}},
      {"36 after 44 is a spawn code, not a context",
       concat({hex("44 36 85 0A 07 05"), text("Abcde")}),
       with_players({1285}),
       false,
       {{1285, std::nullopt}}},
      {"name 64 bytes after the entity",
       concat({hex("36 85 0A"), filler(64), hex("07 05"), text("Abcde")}),
       with_players({1285}),
       true,
       {{1285, "Abcde"}}},
      {"name 65 bytes after the entity",
       concat({hex("36 85 0A"), filler(65), hex("07 05"), text("Abcde")}),
       with_players({1285}),
       false,
       {{1285, std::nullopt}}},
      {"a small varint after 36 clears the context",
       concat({hex("36 85 0A 36 05 07 05"), text("Abcde")}),
       with_players({1285}),
       false,
       {{1285, std::nullopt}}},
      {"a refused name lets the later passes run",
       concat({hex("36 85 0A 07 05"), text("Abcde"), hex("85 0B E2 07 03"), text("Xyz")}),
       [](DataStorage& store) {
         store.set_authoritative_nickname(1285, "Zed");
         players(store, {1413});
       },
       true,
       {{1285, "Zed"}, {1413, "Xyz"}}},

      // Pass 2: entity varint, a byte F0..FF, A3 or 03, length-prefixed name.
      {"the longest tagged name of an entity wins",
       concat({hex("85 0A F0 A3 04"), text("Abcd"), hex("85 0A F0 A3 06"), text("Abcdef"),
               hex("85 0A F0 A3 05"), text("Abcde")}),
       [](DataStorage& store) { in_combat(store, 1285); },
       true,
       {{1285, "Abcdef"}}},
      {"of two tagged names of one length the first wins",
       concat({hex("85 0A F0 A3 04"), text("Abcd"), hex("85 0A F0 A3 04"), text("Wxyz")}),
       [](DataStorage& store) { in_combat(store, 1285); },
       true,
       {{1285, "Abcd"}}},
      {"a lone tagged name of an entity not in combat is parked",
       concat({hex("85 0A FF 03 04"), text("Abcd")}),
       [](DataStorage&) {},
       false,
       {{1285, std::nullopt}},
       {{1285, "Abcd"}}},
      {"two tagged entities are both set",
       concat({hex("85 0A F0 A3 04"), text("Abcd"), hex("86 0A F0 A3 04"), text("Efgh")}),
       with_players({1285, 1286}),
       true,
       {{1285, "Abcd"}, {1286, "Efgh"}}},
      {"a lone CJK tagged name is set",
       concat({hex("85 0A F0 A3 06"), text("한글")}),
       with_players({1285}),
       true,
       {{1285, "한글"}}},
      {"a tagged entity that has a name is left alone",
       concat({hex("85 0A F0 A3 04"), text("Abcd")}),
       [](DataStorage& store) {
         store.set_authoritative_nickname(1285, "Zed");
         in_combat(store, 1285);
       },
       false,
       {{1285, "Zed"}}},
      {"the first varint ending at the tag and in range names the entity",
       concat({hex("A0 8D 06 F0 A3 04"), text("Abcd")}),
       [](DataStorage&) {},
       false,
       {{100'000, std::nullopt}},
       {{100'000, std::nullopt}, {781, "Abcd"}}},
      {"tag byte EF",
       concat({hex("85 0A EF A3 04"), text("Abcd")}),
       [](DataStorage& store) { in_combat(store, 1285); },
       false,
       {{1285, std::nullopt}}},

      // Pass 3, pattern 1: entity, E0 or E2, 07, name.
      {"E2 07 with the entity right before it",
       concat({hex("85 0A E2 07 03"), text("Abc")}),
       with_players({1285}),
       true,
       {{1285, "Abc"}}},
      {"E2 07 after a varint of 99",
       concat({hex("05 63 E2 07 03"), text("Abc")}),
       with_players({99}),
       false,
       {{99, std::nullopt}}},
      {"E0 07 with a name not starting with a name character",
       concat({hex("85 0A E0 07 03"), text("_bc")}),
       with_players({1285}),
       false,
       {{1285, std::nullopt}}},
      {"after a marked name and its trailing text only patterns 2 and 3 are tried",
       concat({hex("85 0A E2 07 03"), text("Abc"), hex("00 03"), text("Qxy"), hex("E2 07 03"),
               text("Def")}),
       with_players({1285, 'y'}),
       true,
       {{1285, "Abc"}, {'y', std::nullopt}}},

      // Pass 3, pattern 2: 0F 1D 37, entity, 00 00 and a name before 06 00 36.
      {"0F 1D 37 with a name after 00 00",
       concat({hex("0F 1D 37 85 0A 11 22 00 00 05"), text("Abcde")}),
       with_players({1285}),
       true,
       {{1285, "Abcde"}}},
      {"0F 1D 37 with the end marker first",
       concat({hex("0F 1D 37 85 0A 06 00 36 00 00 05"), text("Abcde")}),
       with_players({1285}),
       false,
       {{1285, std::nullopt}}},

      // Pass 3, pattern 3: 04 4C or 00 4C, entity, a name right before 06 00 36 or 0E 00 36.
      {"04 4C with a name before the end marker",
       concat({hex("04 4C 85 0A 11 22 05"), text("Abcde"), hex("06 00 36")}),
       with_players({1285}),
       true,
       {{1285, "Abcde"}}},
      {"two names before the end marker give the first",
       concat({hex("00 4C 85 0A 11 05"), text("Abcde"), hex("03"), text("Xyz"), hex("0E 00 36")}),
       with_players({1285}),
       true,
       {{1285, "Abcde"}}},
      {"end marker beyond 130 bytes",
       concat({hex("04 4C 85 0A"), filler(120), hex("05"), text("Abcde"), hex("06 00 36")}),
       with_players({1285}),
       false,
       {{1285, std::nullopt}}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = store::new_data_storage();
    c.setup(*store);
    const Bytes frame = testing::frame(0x1234, c.body);
    EXPECT_EQ(scan_frame_names(*store, frame), c.flag);
    for (const auto& [entity, name] : c.names) {
      EXPECT_EQ(store->get_nickname(entity), name) << "entity " << entity;
    }
    for (const auto& [pending_entity, name] : c.pending) {
      // A lambda may not capture a structured binding in clang 14.
      const auto entity = pending_entity;
      EXPECT_EQ(testing::read_state(*store,
                                    [&](const StoreState& s) -> std::optional<std::string> {
                                      auto it = s.pending_names.find(entity);
                                      if (it == s.pending_names.end()) return std::nullopt;
                                      return it->second;
                                    }),
                name)
          << "pending entity " << entity;
    }
  }
}

// Each pass's pattern behind 0..40 filler bytes, so that its bytes fall on every place in and
// across the 16-byte steps the scan looks at them in, and last in the frame.
TEST(ScanFrameNames, PatternsAreFoundWhereverTheyLie) {
  struct Case {
    const char* name;
    Bytes pattern;
    std::int32_t entity;
    std::string expected;
  };
  const Case cases[] = {
      {"context name", concat({hex("36 85 0A 07 05"), text("Abcde")}), 1285, "Abcde"},
      {"tagged name", concat({hex("85 0A F0 03 04"), text("Abcd")}), 1285, "Abcd"},
      {"E0 07 name", concat({hex("85 0A E0 07 03"), text("Abc")}), 1285, "Abc"},
      {"0F 1D 37 name", concat({hex("0F 1D 37 85 0A 00 00 03"), text("Abc")}), 1285, "Abc"},
      {"00 4C name", concat({hex("00 4C 85 0A 03"), text("Abc"), hex("06 00 36")}), 1285, "Abc"},
  };
  for (const Case& c : cases) {
    for (std::size_t shift = 0; shift <= 40; ++shift) {
      SCOPED_TRACE(std::string(c.name) + " behind " + std::to_string(shift) + " bytes");
      auto store = store::new_data_storage();
      players(*store, {c.entity});
      in_combat(*store, c.entity);
      const Bytes frame = testing::frame(0x1234, concat({filler(shift), c.pattern}));
      EXPECT_TRUE(scan_frame_names(*store, frame));
      EXPECT_EQ(store->get_nickname(c.entity), c.expected);
    }
  }
}

}  // namespace
}  // namespace korvane::decode
