/*
 * Replays packet logs through the decoder and compares the event counts and a text dump of the
 * store with known results. The main log is assembled in code from frame builders and must equal
 * its checked-in copy, so the expected dump rests on frames that can be read here. replay() runs
 * the whole path with name tables and the DOT skill list, while feed_lines() swaps the decoder for
 * a recorder to show which bytes and times arrive. Refused files and a throwing decoder are
 * covered as well, and the replay clock must afterwards be what it was before.
 */
#include "live/packet_log_replay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "decode/damage_sequence.h"
#include "decode/record_builders.h"
#include "logging/packet_log.h"
#include "store/replay_clock.h"
#include "support/frames.h"
#include "support/hostile_files.h"
#include "support/store_dump.h"
#include "support/temp_dir.h"

// KV_UPDATE_GOLDEN=1 rewrites the fixture log and its store dump; review the diff.

namespace korvane::live {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::concat;
using testing::damage_frame;
using testing::DamageRecord;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::uint32_t kAlice = 1285;
constexpr std::uint32_t kOgre = 70'001;
constexpr std::uint32_t kStrike = 11'020'000;
// The DOT list holds this code as it stands, whereas the over-time frame below carries it times
// 100, 1,103,000,000, which still fits 32 bits.
constexpr std::uint32_t kBleed = 11'030'000;
constexpr std::int64_t kSecond = 1'748'754'187'000;  // 2025-06-01T14:03:07+09:00

fs::path replay_data() {
  return fs::path(KV_TEST_DATA_DIR) / "replay";
}
fs::path resources() {
  return replay_data() / "resources";
}
fs::path fight_log() {
  return replay_data() / "fight.txt";
}

DamageRecord hit(std::uint32_t damage) {
  return testing::plain_hit(kAlice, kOgre, kStrike, damage);
}

std::string packet_line(std::string_view stamp, std::span<const std::uint8_t> payload) {
  std::string line = std::string(stamp) + "|Client:7777|";
  logging::hex_upper(payload, line);
  return line + "\n";
}

// The same with a blank between the byte pairs.
std::string spaced_packet_line(std::string_view stamp, std::span<const std::uint8_t> payload) {
  std::string line = std::string(stamp) + "|Client:7777|";
  for (std::uint8_t byte : payload) {
    // The line ends with the bar just before the first byte, so no blank is put there and the
    // blanks stand strictly between pairs.
    if (!line.ends_with('|')) line += ' ';
    logging::hex_upper(std::span(&byte, 1), line);
  }
  return line + "\n";
}

// The checked-in log, as its lines are built: header, packets, and the lines a replay skips.
std::string fight_log_text() {
  // 9999 occurs in no other frame, so its absence from the dump shows that this hit was lost.
  const Bytes split = damage_frame({hit(9999)});
  const std::span<const std::uint8_t> split_bytes(split);
  // Eight of these lines count as packets: the health frame, the 1500 hit, the bundle, the line
  // with the bad time, the spaced line, the two halves and the empty one. They give five damage
  // events: 1500, 1000, 2000, 700 and the 450 over time.
  std::string text =
      "# Packet capture started at 2025-06-01T14:03:07.000000001+09:00\n"
      "# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n"
      "\n";
  text += packet_line("2025-06-01T14:03:07.100+09:00", testing::max_hp_frame(kOgre, 100'000));
  text += packet_line("2025-06-01T14:03:07.200000000+09:00", damage_frame({hit(1500)}));
  text += packet_line(
      "2025-06-01T14:03:08+09:00",
      testing::stream_bundle(concat({damage_frame({hit(1000)}), damage_frame({hit(2000)})})));
  text += packet_line("yesterday", damage_frame({hit(700)}));  // counted at 14:03:08
  text += "2025-06-01T14:03:09+09:00|Client:7777|ABC\n";       // odd number of digits
  text += "2025-06-01T14:03:09+09:00|Client:7777|0G\n";        // not hexadecimal
  text += "2025-06-01T14:03:09+09:00|Client:7777\n";           // one bar only
  // 05:03:10Z is 14:03:10+09:00, so the times still rise although this line uses another offset.
  text += spaced_packet_line("2025-06-01T05:03:10Z",
                             testing::over_time_frame(kOgre, 2, kAlice, kBleed * 100, 450));
  // One frame is cut after 6 bytes and spread over two log lines. The replay does not join them,
  // so both lines count as packets and neither yields an event.
  text += packet_line("2025-06-01T14:03:11+09:00", split_bytes.first(6));
  text += packet_line("2025-06-01T14:03:12+09:00", split_bytes.subspan(6));
  text += "1748754193000|Client:7777|   \n";  // a packet of no bytes
  text += "# a comment line\n";
  text += "   \n";
  return text;
}

// In update mode the file is written first and then read back, so the comparison passes by
// construction. Otherwise the checked-in file decides.
std::string golden_dump(const fs::path& path, const std::string& dump) {
  if (std::getenv("KV_UPDATE_GOLDEN") != nullptr) write_file(path, dump);
  return read_file(path);
}

struct Replayed {
  ReplayResult result;
  std::string dump;
};

// The default argument is evaluated at each call, so a caller that passes no store gets a new,
// empty one. Pass one explicitly to look at it afterwards or to replay into it twice.
Replayed replay(const fs::path& log, const std::optional<fs::path>& resource_folder,
                std::shared_ptr<store::DataStorage> store = store::new_data_storage()) {
  i18n::SkillNames skills;
  i18n::NpcTable npcs;
  if (resource_folder) i18n::load_name_tables(skills, npcs, *resource_folder, "en");
  // Drawn before the replay as the base for the dump's sequence numbers. Without it the dump would
  // depend on how many damage events were created earlier in the same process.
  const std::uint64_t base = decode::new_damage_event().sequence;
  ReplayResult result = replay_packet_log(log, resource_folder, store, skills, npcs);
  return {result, testing::with_relative_sequences(testing::dump_store(*store), base)};
}

TEST(ReplayFixture, IsBuiltFromTheFrameBuilders) {
  EXPECT_EQ(fight_log_text(), golden_dump(fight_log(), fight_log_text()));
}

TEST(ReplayPacketLog, FixtureGivesTheKnownStore) {
  Replayed with_dots = replay(fight_log(), resources());
  EXPECT_EQ(with_dots.result.message(), "Replay complete. 8 packets, 5 damage events.");
  EXPECT_EQ(with_dots.dump, golden_dump(replay_data() / "fight.dump", with_dots.dump));
  EXPECT_EQ(with_dots.dump.find("9999"), std::string::npos) << "the split frame is lost";
  // The clock set for the packets must not outlive the replay, or later code would read a log time
  // as the present.
  EXPECT_EQ(store::replay_clock(), std::nullopt);
}

TEST(ReplayPacketLog, DotSetComesFromTheResourceFolder) {
  TempDir bad;
  // The valid code comes first, yet the negative one spoils the whole list. Partial acceptance
  // would give 5 events here instead of 4.
  write_file(bad / "dot_skill_ids.json", "[11030000, -1]");
  struct Case {
    const char* name;
    std::optional<fs::path> folder;
    std::int64_t damage_events;
  };
  // The packet count stays at 8 in all cases. The difference between 5 and 4 is the over-time hit,
  // which counts as damage only when its skill is in the list.
  const Case cases[] = {
      {"resource folder with the DOT skill", resources(), 5},
      {"no resource folder", std::nullopt, 4},
      {"folder without the file", bad.path() / "missing", 4},
      {"file that does not parse", bad.path(), 4},
  };
  for (const Case& c : cases) {
    Replayed replayed = replay(fight_log(), c.folder);
    EXPECT_EQ(replayed.result.packets, 8U) << c.name;
    EXPECT_EQ(replayed.result.damage_events, c.damage_events) << c.name;
  }
}

TEST(ReadDotSkillIds, Files) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::unordered_set<std::uint32_t> expected;
  };
  // Accepted codes run from 0 to 4294967295, the largest 32-bit value. One bad element or trailing
  // text empties the result, so a refused file looks the same to the caller as a missing one or an
  // empty array.
  const Case cases[] = {
      {"codes", " [11030000, 4294967295, 0, 5]\n", {11'030'000, 4'294'967'295U, 0, 5}},
      {"empty array", "[]", {}},
      {"missing file", std::nullopt, {}},
      {"negative code", "[1, -1]", {}},
      {"beyond 32 bits", "[4294967296]", {}},
      {"fraction", "[1.5]", {}},
      {"object", R"({"a": 1})", {}},
      {"trailing text", "[1] 2", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.text) write_file(dir / "dot_skill_ids.json", *c.text);
    EXPECT_EQ(read_dot_skill_ids(dir.path()), c.expected) << c.name;
  }
}

TEST(ReplayPacketLog, RefusedSkillListsGiveAnEmptySet) {
  // The reader reports no error, so the size of the set is what tells the outcomes apart: 2 for
  // the good bytes, 0 for a refusal whatever the kind of file.
  testing::expect_refusals({
      .relative = "dot_skill_ids.json",
      .cap = kMaxDotSkillIdsBytes,
      .good_bytes = "[5, 6]",
      .target = "korvane_dps_meter_lib::app",
      .read =
          [](const std::filesystem::path& folder) {
            return std::to_string(read_dot_skill_ids(folder).size()) + " ids";
          },
      .good = "2 ids",
      .refused = [](testing::FileKind) { return std::string("0 ids"); },
  });
}

TEST(ReplayPacketLog, ByteOrderMarksAtTheStartAreIgnored) {
  const Replayed plain = replay(fight_log(), resources());
  // One mark of three bytes, then two in a row. The size, 3 or 6, labels a failure.
  for (const std::string bom : {"\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF"}) {
    TempDir dir;
    write_file(dir / "bom.txt", bom + read_file(fight_log()));
    Replayed replayed = replay(dir / "bom.txt", resources());
    EXPECT_EQ(replayed.result.message(), plain.result.message()) << bom.size();
    EXPECT_EQ(replayed.dump, plain.dump) << bom.size();
  }
}

TEST(ReplayPacketLog, CountsOnlyTheEventsOfThisReplay) {
  auto store = store::new_data_storage();
  EXPECT_EQ(replay(fight_log(), resources(), store).result.damage_events, 5);
  EXPECT_EQ(replay(fight_log(), resources(), store).result.damage_events, 5);
  // Both runs feed the same store, whose revision ends at 5 + 5 = 10. The second result is still
  // 5, so the count covers one replay and not the store's total.
  EXPECT_EQ(store->revision(), 10U);
}

TEST(ReplayPacketLog, UnreadableFileFeedsNothing) {
  TempDir dir;
  // The byte E9 is no valid UTF-8 here. The second line is a good packet with a 1500 hit, and the
  // untouched store shows that it is not fed either.
  write_file(dir / "latin1.txt", "1|Client:1|" + std::string("\xE9") + "\n" +
                                     packet_line("2", damage_frame({hit(1500)})));
  struct Case {
    const char* name;
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {"missing", dir / "gone.txt", "Failed to read file: No such file or directory"},
      {"folder", dir.path(), "Failed to read file: Is a directory"},
      {"not UTF-8", dir / "latin1.txt", "Failed to read file: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    auto store = store::new_data_storage();
    Replayed replayed = replay(c.path, resources(), store);
    EXPECT_EQ(replayed.result.message(), c.message) << c.name;
    EXPECT_EQ(replayed.result.packets, 0U) << c.name;
    EXPECT_EQ(store->revision(), 0U) << c.name;
    EXPECT_TRUE(store->snapshot_targets().empty()) << c.name;
  }
}

// What the decoder was handed for one payload, and the times it saw.
struct Fed {
  std::optional<std::int64_t> packet_time;
  std::optional<std::int64_t> clock;
  Bytes bytes;
  bool operator==(const Fed&) const = default;
};

std::vector<Fed> feed_lines(std::string_view text) {
  TempDir dir;
  write_file(dir / "log.txt", text);
  // The recorder below takes the place of decoding. A real processor is still needed because the
  // feed sets packet_time on it, which the recorder reads.
  auto processor = decode::new_stream_processor(store::new_data_storage(), {}, {});
  std::vector<Fed> fed;
  feed_packet_log(
      dir / "log.txt", processor,
      [&](decode::StreamProcessor& p, std::span<const std::uint8_t> bytes) {
        // The span is just a view of the payload, so the bytes are copied into the record that
        // outlives the call.
        fed.push_back({p.packet_time, store::replay_clock(), {bytes.begin(), bytes.end()}});
      });
  return fed;
}

TEST(FeedPacketLog, EachPayloadRunsOnTheLastGoodTime) {
  // Six lines give four calls. The first has no earlier good time and runs without one; the third
  // has a blank instead of the T, so it keeps the second line's time. The fourth is 2500 ms later
  // and is fed although it has no bytes. The fifth is dropped for its digits.
  const std::vector<Fed> fed = feed_lines(
      "bad|k|01\n"
      "2025-06-01T05:03:07Z|k|0a ff\n"
      "2025-06-01 05:03:08|k|02\n"
      "1748754189500|k|\n"
      "x|k|zz\n"
      "2025-06-01T14:03:10.25+09:00 | Client:1 | 03|04\n");
  const std::vector<Fed> expected = {
      {std::nullopt, std::nullopt, {0x01}},
      {kSecond, kSecond, {0x0A, 0xFF}},
      {kSecond, kSecond, {0x02}},
      {kSecond + 2500, kSecond + 2500, {}},
  };
  EXPECT_EQ(fed, expected);  // the last line's third part "03|04" is not hexadecimal
  EXPECT_EQ(store::replay_clock(), std::nullopt);
}

TEST(FeedPacketLog, ClockIsPutBackWhenTheDecoderThrows) {
  TempDir dir;
  write_file(dir / "log.txt", "1000|k|01\n2000|k|02\n");
  // Runs once with no clock set outside and once inside a scope at 42, so a feed that merely
  // cleared the clock would fail the second round.
  for (const std::optional<std::int64_t> outer : {std::optional<std::int64_t>{}, {42}}) {
    std::optional<store::ReplayClockScope> scope;
    if (outer) scope.emplace(*outer);
    auto processor = decode::new_stream_processor(store::new_data_storage(), {}, {});
    EXPECT_THROW(feed_packet_log(dir / "log.txt", processor,
                                 [](decode::StreamProcessor&, std::span<const std::uint8_t> b) {
                                   // The first packet passes and the second throws, by which time
                                   // the clock has been moved by the log. Both payloads have one
                                   // byte, so b[0] exists.
                                   if (b[0] == 0x02) throw std::runtime_error("decoder failed");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(store::replay_clock(), outer);
  }
}

}  // namespace
}  // namespace korvane::live
