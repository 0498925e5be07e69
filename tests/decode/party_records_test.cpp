/*
 * Builds party roster packets, damages most of them in one chosen place, and checks what
 * scan_party_roster writes to the store: the member rows, the dungeon id and a debug line with the
 * member count and a completeness flag. The tests go from a whole roster to cut or invalid
 * members, then to headers that must not be taken for a roster, job code mapping and several
 * rosters in one chunk. Loops over cases replace the store each time, so rows from one case cannot
 * satisfy the next.
 */
#include "decode/party_records.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "decode/stream_processor.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/log_capture.h"

namespace korvane::decode {
namespace {

using logging::Level;
using store::PartyRow;
using testing::Bytes;
using testing::PartyMember;
using testing::PartyRoster;

// The numeric fields are derived from the slot so that each member differs in all of them: slot 2
// gives dbid_low 0x10002, level 42, gear score 2002 and combat power 50002. A value read from the
// wrong member then shows up in the row comparison.
PartyMember member(std::uint8_t slot, std::string name, std::uint32_t job_code,
                   std::uint16_t server_id) {
  PartyMember m;
  m.slot = slot;
  m.name = std::move(name);
  m.job_code = job_code;
  m.server_id = server_id;
  m.dbid_low = 0x10000u + slot;
  m.level = 40u + slot;
  m.gear_score = 2000u + slot;
  m.combat_power = 50'000u + slot;
  return m;
}

// The slots run 1, 2, 3 without a gap, which the scan relies on to recognise the next member. The
// cases below break this rule on purpose.
PartyRoster three_members() {
  PartyRoster roster;
  roster.dungeon_id = 7001;
  roster.members = {member(1, "Alpha", 5, 1001), member(2, "Bravo", 29, 1002),
                    member(3, "Charlie", 13, 1001)};
  return roster;
}

// Gives the row the store should hold for a member. The class index is passed in because it comes
// from a mapping of the job code, which the test states on its own instead of repeating the
// decoder's logic.
PartyRow row_of(const PartyMember& m, std::uint8_t class_index) {
  PartyRow row;
  row.name = m.name;
  row.combat_power = m.combat_power;
  // The server id fills the top 16 bits: server 1001 (0x3E9) with dbid_low 0x10001 gives
  // 0x03E9000000010001. The cast must come before the shift, since the 16-bit id would otherwise
  // be promoted to int, which is too narrow for a shift by 48.
  row.dbid = (static_cast<std::uint64_t>(m.server_id) << 48) | m.dbid_low;
  row.level = m.level;
  row.gear_score = m.gear_score;
  row.server_id = m.server_id;
  row.slot = m.slot;
  row.class_index = class_index;
  return row;
}

// Takes the roster by value, so the change hits a copy and the caller's roster stays valid for the
// next case.
PartyRoster with(PartyRoster roster, auto&& change) {
  change(roster);
  return roster;
}

class PartyRecordsTest : public ::testing::Test {
 protected:
  std::unordered_map<std::string, PartyRow> rows() const { return store_->party_rows(); }
  std::int32_t dungeon() const { return store_->dungeon_id(); }
  std::unordered_map<std::string, PartyRow> rows_named(std::vector<PartyRow> list) const {
    std::unordered_map<std::string, PartyRow> out;
    // The key is read from row.name before the assignment moves the row's contents away.
    for (PartyRow& row : list) out[row.name] = std::move(row);
    return out;
  }

  std::shared_ptr<store::DataStorage> store_ = store::new_data_storage();
  testing::LogCapture logs_;
};

TEST_F(PartyRecordsTest, ReadsEveryMemberOfAWholeRoster) {
  const PartyRoster roster = three_members();
  // The three zero bytes in front make the scan find the roster away from the start of the chunk.
  scan_party_roster(*store_, testing::concat({testing::zeros(3), testing::party_roster(roster)}));
  EXPECT_EQ(rows(), rows_named({row_of(roster.members[0], 0), row_of(roster.members[1], 5),
                                row_of(roster.members[2], 2)}));
  EXPECT_EQ(dungeon(), 7001);
  EXPECT_TRUE(
      logs_.contains(Level::Debug, "Party roster: 3 members (complete=true, dungeon=7001)"));
}

TEST_F(PartyRecordsTest, ShortOrBrokenRostersKeepWhatWasRead) {
  const PartyRoster roster = three_members();
  const Bytes whole = testing::party_roster(roster);
  // Measures the bytes before the first member by building the packet without members while still
  // announcing 3. The cut positions below are sums of such measured sizes, so they follow the
  // builder's layout.
  const std::size_t header = testing::party_roster(with(roster, [](auto& r) {
                               r.count = 3;
                               r.members.clear();
                             })).size();
  const std::size_t first = testing::party_member(roster.members[0]).size();
  const std::size_t second = testing::party_member(roster.members[1]).size();
  // Offset inside the second member's record at which its gear score ends: for "Bravo" that is 11
  // + 5 + 12 = 28 bytes.
  const std::size_t second_gear_end = 11 + roster.members[1].name.size() + 12;

  struct Case {
    std::string name;
    Bytes chunk;
    std::size_t members;  // rows applied, in roster order; 0: nothing at all
    bool complete;
  };
  // Where the data breaks decides how much survives. A member that fails a range test, or is
  // missing its repeated server id, ends the list and the members before it are applied as
  // incomplete. A cut inside the combat power discards the whole roster, even the first member
  // that was read well. Pairs such as level 200 and 201, or filler 32 and 33, sit on both sides of
  // a limit.
  const std::vector<Case> cases = {
      {"cut after the second member", testing::truncated(whole, header + first + second), 2, false},
      // The second member's repeated server id is missing, so it is not read.
      {"cut after the second member's gear score",
       testing::truncated(whole, header + first + second_gear_end), 1, false},
      {"cut inside the second member's combat power",
       testing::truncated(whole, header + first + second - 3), 0, false},
      {"second member at level 0",
       testing::party_roster(with(roster, [](auto& r) { r.members[1].level = 0; })), 1, false},
      {"second member at level 201",
       testing::party_roster(with(roster, [](auto& r) { r.members[1].level = 201; })), 1, false},
      {"third member at level 200",
       testing::party_roster(with(roster, [](auto& r) { r.members[2].level = 200; })), 3, true},
      {"gear score above 1 000 000",
       testing::party_roster(with(roster, [](auto& r) { r.members[1].gear_score = 1'000'001; })), 1,
       false},
      {"combat power above 100 000 000",
       testing::party_roster(
           with(roster, [](auto& r) { r.members[1].combat_power = 100'000'001; })),
       1, false},
      {"fewer members than announced",
       testing::concat(
           {testing::party_roster(with(roster, [](auto& r) { r.count = 4; })), testing::zeros(40)}),
       3, false},
      {"more members than announced",
       testing::party_roster(with(roster, [](auto& r) { r.count = 2; })), 2, true},
      {"next member 32 bytes on",
       testing::party_roster(with(roster, [](auto& r) { r.members[0].filler = 32; })), 3, true},
      {"next member 33 bytes on",
       testing::party_roster(with(roster, [](auto& r) { r.members[0].filler = 33; })), 1, false},
      {"next member with the wrong slot",
       testing::party_roster(with(roster, [](auto& r) { r.members[1].slot = 3; })), 1, false},
      {"next member with server id 0",
       testing::party_roster(with(roster, [](auto& r) { r.members[1].server_id = 0; })), 1, false},
      {"server id repeated 10 bytes on",
       testing::party_roster(with(roster, [](auto& r) { r.members[0].server_gap = 10; })), 3, true},
      {"server id repeated 11 bytes on",
       testing::party_roster(with(roster, [](auto& r) { r.members[0].server_gap = 11; })), 0,
       false},
      {"slot numbers wrap",
       testing::party_roster(with(roster,
                                  [](auto& r) {
                                    r.members[0].slot = 254;
                                    r.members[1].slot = 255;
                                    r.members[2].slot = 0;
                                  })),
       3, true},
  };
  for (const Case& c : cases) {
    store_ = store::new_data_storage();
    logs_.clear();
    scan_party_roster(*store_, c.chunk);
    const auto found = rows();
    EXPECT_EQ(found.size(), c.members) << c.name;
    // Members are applied in roster order up to the first bad one, so the first c.members names
    // must be present. Together with the size check this rules out other rows.
    for (std::size_t i = 0; i < c.members && i < roster.members.size(); ++i) {
      EXPECT_TRUE(found.count(roster.members[i].name)) << c.name << ": member " << i;
    }
    // A discarded roster must leave no trace: the dungeon id still has the 0 of a new store, and
    // no line is logged.
    if (c.members == 0) {
      EXPECT_EQ(dungeon(), 0) << c.name;
      EXPECT_TRUE(logs_.lines().empty()) << c.name;
    } else {
      EXPECT_TRUE(logs_.contains(Level::Debug,
                                 fmt::format("Party roster: {} members (complete={}, dungeon=7001)",
                                             c.members, c.complete)))
          << c.name;
    }
  }
}

TEST_F(PartyRecordsTest, HeaderTestsFindOnlyRosters) {
  const PartyRoster roster = three_members();
  // Each packet differs from a valid roster in one header property, so a failure points at a
  // single test in the scan. In "\xC3(" the first byte opens a two-byte UTF-8 sequence that the
  // bracket cannot complete.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"text length 0", testing::party_roster(with(roster, [](auto& r) { r.text = ""; }))},
      {"text length 41",
       testing::party_roster(with(roster, [](auto& r) { r.text = std::string(41, 'x'); }))},
      {"text not UTF-8", testing::party_roster(with(roster, [](auto& r) { r.text = "\xC3("; }))},
      {"count-like byte 0", testing::party_roster(with(roster, [](auto& r) { r.count_byte = 0; }))},
      {"count-like byte 13",
       testing::party_roster(with(roster, [](auto& r) { r.count_byte = 13; }))},
      {"member count 0", testing::party_roster(with(roster, [](auto& r) { r.count = 0; }))},
      {"member count 13", testing::party_roster(with(roster, [](auto& r) { r.count = 13; }))},
      {"chunk of 31 bytes", testing::truncated(testing::party_roster(roster), 31)},
      {"other code", [&] {
         Bytes b = testing::party_roster(roster);
         b[1] = 0x98;
         return b;
       }()},
  };
  for (const auto& [name, chunk] : cases) {
    store_ = store::new_data_storage();
    scan_party_roster(*store_, chunk);
    EXPECT_TRUE(rows().empty()) << name;
  }
  // With the rejected length 41 above, this fixes the upper limit at 40. The store of the last
  // case is reused, which works because that case left it without rows.
  const PartyRoster longest = with(roster, [](auto& r) { r.text = std::string(40, 'x'); });
  scan_party_roster(*store_, testing::party_roster(longest));
  EXPECT_EQ(rows().size(), 3u) << "text length 40";
}

TEST_F(PartyRecordsTest, ClassesComeFromJobCodes) {
  // The indexes do not simply rise with the job code: 17 gives 3, 21 gives 6 and 25 gives 4, so
  // dividing the code by 4 cannot replace the mapping. Codes 4 and 37, just outside the mapped
  // range, give 9 and the member still gets a row.
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> cases = {
      {5, 0},  {8, 0},  {9, 1},  {13, 2}, {17, 3}, {21, 6},
      {25, 4}, {29, 5}, {33, 7}, {36, 7}, {4, 9},  {37, 9},
  };
  for (const auto& [job, class_index] : cases) {
    store_ = store::new_data_storage();
    PartyRoster roster;
    roster.members = {member(1, "Alpha", job, 1001)};
    scan_party_roster(*store_, testing::party_roster(roster));
    const auto found = rows();
    // Stops the test here if the row is missing, because at() below would throw.
    ASSERT_EQ(found.size(), 1u) << "job " << job;
    EXPECT_EQ(found.at("Alpha").class_index, class_index) << "job " << job;
  }
}

TEST_F(PartyRecordsTest, EveryRosterOfAChunkIsApplied) {
  PartyRoster first;
  first.dungeon_id = 11;
  first.members = {member(1, "Alpha", 5, 1001), member(2, "Bravo", 29, 1002)};
  PartyRoster second;
  second.dungeon_id = 12;
  second.members = {member(1, "Delta", 5, 1001), member(2, "Echo", 29, 1002)};
  scan_party_roster(*store_, testing::concat({testing::party_roster(first), testing::zeros(4),
                                              testing::party_roster(second)}));
  EXPECT_TRUE(logs_.contains(Level::Debug, "Party roster: 2 members (complete=true, dungeon=11)"));
  EXPECT_TRUE(logs_.contains(Level::Debug, "Party roster: 2 members (complete=true, dungeon=12)"));
  // Rosters are applied in chunk order, so the dungeon id of the later one stays.
  EXPECT_EQ(dungeon(), 12);
}

}  // namespace
}  // namespace korvane::decode
