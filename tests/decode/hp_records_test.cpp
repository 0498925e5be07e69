/*
 * Feeds hand-built chunks to find_hp_records and checks which entities end up with an HP reading.
 * The scan fills a list of readings, the store takes that list, and the test then asks the store
 * for each entity by id. Most cases sit on a limit: the entity id, the HP value, the marker bytes,
 * the closing zeros or the end of the chunk.
 */
#include "decode/hp_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "decode/record_builders.h"
#include "store/data_storage.h"

namespace korvane::decode {
namespace {

using testing::Bytes;
using testing::concat;
using testing::hex;
using testing::hp_record;

// The readings of chunk, handed to the store as the chunk driver hands them.
void scan_hp_records(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  std::vector<store::HpUpdate> found;
  find_hp_records(chunk, found);
  store.update_hps(found);
}

struct HpCase {
  const char* name;
  Bytes chunk;
  // Entity id and the HP the store must report. nullopt stands for no reading at all, which is how
  // a refused record shows; it differs from an HP of 0.
  std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>> expected;
};

TEST(ScanHpRecords, RecordsAreFoundByTheirShape) {
  // The HP value 0x0102648D holds 8D 64 02 01: a record shape starting inside it would name
  // entity 100 if the scan did not go on after the whole record.
  const Bytes overlapping = concat({hp_record(500, 0x0102648D), hex("05 00 00 00 00")});
  const std::vector<HpCase> cases = {
      {"one record", concat({hex("01 02"), hp_record(1285, 4200)}), {{1285, 4200}}},
      {"HP 0 is a value", hp_record(1285, 0), {{1285, 0}}},
      {"HP 100 000 000 is the largest taken", hp_record(1285, 100'000'000), {{1285, 100'000'000}}},
      {"HP above 100 000 000 is skipped, the next record still read",
       concat({hp_record(1285, 100'000'001), hp_record(1286, 7)}),
       {{1285, std::nullopt}, {1286, 7}}},
      {"the scan goes on after a matched record",
       overlapping,
       {{500, 0x0102648D}, {100, std::nullopt}}},
      {"trailing bytes not all zero",
       concat({hex("8D E4 00 02 01 00"), testing::le32(50), hex("00 00 01 00")}),
       {{100, std::nullopt}}},
      {"marker bytes other than 02 01 00",
       concat({hex("8D E4 00 02 00 00"), testing::le32(50), testing::zeros(4)}),
       {{100, std::nullopt}}},
      {"entity 99", hp_record(99, 50), {{99, std::nullopt}}},
      {"entity 10 000 000", hp_record(10'000'000, 50), {{10'000'000, std::nullopt}}},
      {"entity 9 999 999", hp_record(9'999'999, 50), {{9'999'999, 50}}},
      {"record cut by the chunk end",
       [] {
         // The same record with HP 50 but one byte short, so the cut is what makes the scan refuse
         // it.
         Bytes b = hp_record(1285, 50);
         b.pop_back();
         return b;
       }(),
       {{1285, std::nullopt}}},
  };
  for (const HpCase& c : cases) {
    // Ids such as 1285 and 100 recur, so a reading left over from an earlier case would break a
    // nullopt expectation.
    auto store = store::new_data_storage();
    scan_hp_records(*store, c.chunk);
    for (const auto& [entity, hp] : c.expected) {
      EXPECT_EQ(store->get_current_hp(entity), hp) << c.name << ", entity " << entity;
    }
  }
}

}  // namespace
}  // namespace korvane::decode
