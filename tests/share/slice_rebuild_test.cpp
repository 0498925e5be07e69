/*
 * Checks that a fight's slice can be rebuilt from packet logs on disk. The tests write logs into a
 * temporary folder, list them newest first and hand them to replay_fight_slice, which picks the
 * logs that reach the fight's window, merges their packets by time and learns player names from
 * the whole of each log. Further tests cover which unreadable logs may be skipped, what a log's
 * name tells about its opening time and how the replay clock is restored. The last one compares a
 * rebuilt slice with one stored live from the same packets.
 */
#include "share/slice_rebuild.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "decode/record_builders.h"
#include "decode/stream_chunk.h"
#include "evidence/pseudonym.h"
#include "logging/packet_log.h"
#include "share/gunzip.h"
#include "share/packet_log_lines.h"
#include "share/share_paths.h"
#include "share/slice_capture.h"
#include "support/frames.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/packet_log_text.h"
#include "support/temp_dir.h"

namespace korvane::share {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::LoggedPacket;
using testing::TempDir;

constexpr std::int64_t kStart = 1'748'754'000'000;
constexpr std::int64_t kDuration = 40'000;
// A log is matched against a window wider than the fight: one minute before its start to 15
// seconds after its end, here 1,748,753,940,000 to 1,748,754,055,000.
constexpr std::int64_t kWindowStart = kStart - 60'000;
constexpr std::int64_t kWindowEnd = kStart + kDuration + 15'000;
// Its low part is the 7 that roster() gives Alice, so the two have to change together.
constexpr std::uint64_t kAliceId = 0x03E9'0000'0000'0007;

records::FightRecord fight() {
  records::FightRecord record;
  record.id = "auto_70001_1748754000000";
  record.start_time_ms = kStart;
  record.duration_ms = kDuration;
  return record;
}

// The tag makes each packet's bytes distinct, so a test can tell from the slice which packet
// landed where.
Bytes zone(std::uint8_t tag) {
  return testing::frame(0x2336, {tag, 0x02});
}

// The roster that gives Alice her character id, and a spawn record that shows her name.
Bytes roster() {
  testing::PartyRoster party;
  party.members = {testing::PartyMember{.slot = 1, .dbid_low = 7, .name = "Alice"}};
  return testing::frame_of(testing::party_roster(party));
}
Bytes alice_spawn() {
  return testing::frame_of(testing::player_spawn(1285, "Alice"));
}

fs::path write_log(const TempDir& dir, const std::string& name,
                   const std::vector<LoggedPacket>& packets) {
  const fs::path path = dir / name;
  testing::write_file(path, testing::packet_log_text(packets));
  return path;
}

// The order matters to the replay: it decides the order of the sources and which log's packet
// comes first when two carry the same time.
std::vector<fs::path> logs_of(const TempDir& dir) {
  return packet_logs_newest_first(dir.path());
}

TEST(SliceRebuild, UsesTheLogsWhoseFirstAndLastLinesReachTheWindow) {
  struct Case {
    const char* what;
    std::vector<LoggedPacket> packets;
    bool used;
  };
  // Only the first and the last line count: the first may not be later than the window's end, nor
  // the last earlier than its start, and both limits are inclusive. A log can thus be used without
  // a line inside the window, and passed over with one inside, when its lines are out of time
  // order. A log without packet lines has neither end and is not used.
  const Case cases[] = {
      {"first line at the window's end", {{kWindowEnd, "k", zone(1)}}, true},
      {"last line at the window's start",
       {{kWindowStart - 5, "k", zone(1)}, {kWindowStart, "k", zone(2)}},
       true},
      {"spanning the window without a line in it",
       {{kWindowStart - 1'000'000, "k", zone(1)}, {kWindowEnd + 1'000'000, "k", zone(2)}},
       true},
      {"first line after the window, later lines inside",
       {{kWindowEnd + 1, "k", zone(1)}, {kStart, "k", zone(2)}},
       false},
      {"last line before the window, earlier lines inside",
       {{kStart, "k", zone(1)}, {kWindowStart - 1, "k", zone(2)}},
       false},
      {"no packet lines", {}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path log = write_log(dir, "packets_20250601_140000.txt", c.packets);
    auto rebuilt = replay_fight_slice(fight(), logs_of(dir));
    // A log that is passed over gives the same message as an empty folder, which is checked after
    // the loop.
    if (!c.used) {
      ASSERT_TRUE(std::holds_alternative<std::string>(rebuilt)) << c.what;
      EXPECT_EQ(std::get<std::string>(rebuilt), kNoCaptureCoversFight) << c.what;
      continue;
    }
    // A used log whose packets all lie outside the builder's bounds yields the builder's text.
    if (auto* error = std::get_if<std::string>(&rebuilt)) {
      EXPECT_EQ(*error, "no allowlisted packets in the fight window") << c.what;
      continue;
    }
    EXPECT_EQ(std::get<RebuiltSlice>(rebuilt).sources, std::vector<std::string>{log.string()})
        << c.what;
  }
  TempDir none;
  // The text is spelled out because the loop compares with the constant and would follow any
  // change to it. The dash and the arrow are written as their UTF-8 bytes.
  EXPECT_EQ(std::get<std::string>(replay_fight_slice(fight(), logs_of(none))),
            "No packet capture covers this fight. Packet logging is off by default \xE2\x80\x94"
            "              turn it on in Settings \xE2\x86\x92 Diagnostics and fight again, "
            "then preview.");
}

TEST(SliceRebuild, MergesTheUsedLogsInTimeOrderNewerFirstAtEqualTimes) {
  TempDir dir;
  const fs::path older =
      write_log(dir, "packets_20250601_130000.txt",
                {{kStart + 1'000, "k", zone(1)}, {kStart + 3'000, "k", zone(3)}});
  // The lines of this log run backwards in time, so joining two logs that are each assumed to be
  // sorted would not be enough.
  const fs::path newer =
      write_log(dir, "packets_20250601_140000.txt",
                {{kStart + 3'000, "k", zone(4)}, {kStart + 2'000, "k", zone(2)}});
  // Its only line lies 10,000 seconds before the fight, so the log must be missing from the
  // sources as well as from the packets.
  write_log(dir, "packets_20250601_120000.txt", {{kStart - 10'000'000, "k", zone(9)}});
  auto rebuilt = replay_fight_slice(fight(), logs_of(dir));
  ASSERT_TRUE(std::holds_alternative<RebuiltSlice>(rebuilt)) << std::get<std::string>(rebuilt);
  const RebuiltSlice& slice = std::get<RebuiltSlice>(rebuilt);
  EXPECT_EQ(slice.sources, (std::vector<std::string>{newer.string(), older.string()}));
  std::vector<std::pair<std::int32_t, Bytes>> packets;
  for (const auto& packet : slice.slice.packets) {
    packets.emplace_back(packet.time_offset_ms, packet.bytes);
  }
  // Offsets count from the fight's start. Both logs have a packet at 3,000; the one tagged 4 comes
  // first because its log is the newer.
  EXPECT_EQ(packets, (std::vector<std::pair<std::int32_t, Bytes>>{
                         {1'000, zone(1)}, {2'000, zone(2)}, {3'000, zone(4)}, {3'000, zone(3)}}));
  EXPECT_EQ(slice.bytes, evidence::serialize_evidence_slice(slice.slice));
}

TEST(SliceRebuild, ReplaysWholeLogsToLearnNamesAndWritesNoIds) {
  struct Case {
    const char* what;
    std::vector<LoggedPacket> packets;
    std::string pseudonym;  // of Alice in the name table
  };
  // In the first case the roster lies two hours before the fight, far outside the window, but its
  // log reaches the fight and is replayed from its first line. Alice's pseudonym then comes from
  // her id. Without the roster no id is known, and her name is used in its place.
  const Case cases[] = {
      {"the roster long before the window still gives Alice's id",
       {{kStart - 7'200'000, "k", roster()}, {kStart, "k", alice_spawn()}},
       evidence::pseudonym("", kAliceId, 5)},
      {"without the roster she is blinded by her name alone",
       {{kStart, "k", alice_spawn()}},
       evidence::pseudonym("Alice", 0, 5)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_log(dir, "packets_20250601_140000.txt", c.packets);
    auto rebuilt = replay_fight_slice(fight(), logs_of(dir));
    ASSERT_TRUE(std::holds_alternative<RebuiltSlice>(rebuilt)) << c.what;
    const RebuiltSlice& slice = std::get<RebuiltSlice>(rebuilt);
    ASSERT_EQ(slice.slice.names.count(c.pseudonym), 1u) << c.what;
    // The ids serve to derive pseudonyms during the rebuild and must be zero in the result.
    for (const auto& [pseudonym, id] : slice.slice.names) EXPECT_EQ(id, 0u) << c.what;
    const std::string bytes(slice.bytes.begin(), slice.bytes.end());
    // Searches the finished bytes for the plain name, since the spawn packet itself carries it and
    // not just the name table.
    EXPECT_EQ(bytes.find("Alice"), std::string::npos) << c.what;
  }
}

// A log that cannot be read (not UTF-8, refused) fails the rebuild when it might hold the
// fight. One whose name shows it cannot (opened after the window, or the next newer log opened
// before it) is skipped and named at WARN; names an hour and a minute off stay uncertain.
TEST(SliceRebuild, AnUnreadableLogFailsTheRebuildOnlyWhenItMightHoldTheFight) {
  constexpr std::int64_t kHour = 3'600'000;
  constexpr std::int64_t kMinute = 60'000;
  struct Log {
    std::int64_t opened_ms;  // its name
    bool readable;
  };
  struct Case {
    const char* what;
    std::vector<Log> logs;  // oldest first
    bool fails;             // with the unreadable log's error, else rebuilt from the others
  };
  // The tolerance is 61 minutes, so 62 minutes is enough to rule a log out and 60 is not. For an
  // older log, the opening time of the next newer one marks its latest possible end; that is why
  // the 30 hours in its own name do not settle the matter. For the newest log, its own opening
  // time after the window's end decides.
  const Case cases[] = {
      {"the only log, opened before the fight", {{kWindowStart - kHour, false}}, true},
      {"an older one, the next opened 62 minutes before the window",
       {{kWindowStart - 30 * kHour, false}, {kWindowStart - 62 * kMinute, true}},
       false},
      {"an older one, the next opened 60 minutes before the window",
       {{kWindowStart - 30 * kHour, false}, {kWindowStart - 60 * kMinute, true}},
       true},
      {"the newest, opened 62 minutes after the window",
       {{kWindowStart - 62 * kMinute, true}, {kWindowEnd + 62 * kMinute, false}},
       false},
      {"the newest, opened 60 minutes after the window",
       {{kWindowStart - 62 * kMinute, true}, {kWindowEnd + 60 * kMinute, false}},
       true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::optional<fs::path> unreadable;
    for (const Log& log : c.logs) {
      const fs::path path = dir / testing::packet_log_name(log.opened_ms);
      // Readable or not, each log holds a packet from the fight, so the outcome can depend on the
      // names alone and not on what is inside.
      std::string text = testing::packet_log_text({{kStart, "k", zone(1)}});
      if (!log.readable) {
        // The byte FF never occurs in valid UTF-8, so this one added line makes the whole file
        // unreadable.
        text += "# \xFF\n";
        unreadable = path;
      }
      testing::write_file(path, text);
    }
    // Has to exist before the replay runs, or the warning would not be caught.
    testing::LogCapture logs(logging::Level::Warn);
    auto rebuilt = replay_fight_slice(fight(), logs_of(dir));
    // Each case has exactly one unreadable log, so the path is set by the time it is used here.
    const std::string error = unreadable->string() + ": stream did not contain valid UTF-8";
    if (c.fails) {
      ASSERT_TRUE(std::holds_alternative<std::string>(rebuilt)) << c.what;
      EXPECT_EQ(std::get<std::string>(rebuilt), error) << c.what;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<RebuiltSlice>(rebuilt))
        << c.what << ": " << std::get<std::string>(rebuilt);
    EXPECT_EQ(std::get<RebuiltSlice>(rebuilt).sources.size(), 1u) << c.what;
    // Compares the full list of lines, so a second warning, or one about the readable log, would
    // fail too.
    EXPECT_EQ(
        logs.lines(),
        (std::vector<testing::CapturedLine>{
            {logging::Level::Warn, std::string(kShareTarget),
             "Skipped packet log " + error + "; by its name it holds nothing of this fight"}}))
        << c.what;
  }
}

// The same for a log the guarded reader refuses (a folder, a FIFO in its place), and a log
// whose name tells no time fails the rebuild as before.
TEST(SliceRebuild, ARefusedOlderLogIsSkippedAndANamelessOneFails) {
  // Each kind fails in its own way: opening a FIFO for reading can block until someone writes to
  // it, a folder has no text to read, and the sparse file is placed with the reader's size limit.
  // None of them may stop the rebuild here, because the next log opened two hours before the
  // window.
  for (testing::FileKind kind :
       {testing::FileKind::Fifo, testing::FileKind::Folder, testing::FileKind::SparseOverCap}) {
    TempDir dir;
    const fs::path older = dir / testing::packet_log_name(kWindowStart - 30 * 3'600'000);
    testing::place_file(older, kind, logging::kMaxPacketLogBytes, "");
    write_log(dir, testing::packet_log_name(kWindowStart - 2 * 3'600'000),
              {{kStart, "k", zone(1)}});
    auto rebuilt = replay_fight_slice(fight(), logs_of(dir));
    EXPECT_TRUE(std::holds_alternative<RebuiltSlice>(rebuilt)) << testing::file_kind_name(kind);
  }
  TempDir dir;
  // The name holds no time, so nothing shows that this log lies outside the fight, and the refusal
  // has to be reported instead of skipped.
  ASSERT_EQ(::mkfifo((dir / "packets_copy.txt").c_str(), 0600), 0);
  write_log(dir, testing::packet_log_name(kWindowStart - 1), {{kStart, "k", zone(1)}});
  auto rebuilt = replay_fight_slice(fight(), logs_of(dir));
  ASSERT_TRUE(std::holds_alternative<std::string>(rebuilt));
  EXPECT_EQ(std::get<std::string>(rebuilt),
            (dir / "packets_copy.txt").string() + ": Not a regular file");
}

TEST(PacketLogNames, TellWhenTheLogWasOpened) {
  // Names hold whole seconds, so any milliseconds are cut off before the comparison.
  const std::int64_t at = kStart - kStart % 1000;
  struct Case {
    std::string name;
    std::optional<std::int64_t> opened;
  };
  // Cuts the 15 characters of date, underscore and time out of the name, after the eight of
  // "packets_". Taking them from a generated name keeps the test right in whatever zone names are
  // written.
  const std::string stamp = testing::packet_log_name(at).substr(8, 15);
  // A number after a further underscore is allowed, but the underscore alone or followed by a
  // letter is not. One digit short, or a letter within the date, also gives no time instead of a
  // guess.
  const Case cases[] = {
      {"packets_" + stamp + ".txt", at},
      {"packets_" + stamp + "_3.txt", at},
      {"packets_" + stamp + "_.txt", std::nullopt},
      {"packets_" + stamp + "_x.txt", std::nullopt},
      {"packets_" + stamp.substr(0, 14) + ".txt", std::nullopt},
      {"packets_copy.txt", std::nullopt},
      {"packets_2025060a_140000.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(packet_log_opened_ms(c.name), c.opened) << c.name;
}

TEST(SliceRebuild, PutsBackTheCallersReplayClock) {
  TempDir dir;
  write_log(dir, "packets_20250601_140000.txt", {{kStart, "k", zone(1)}});
  {
    // The rebuild may run while its caller has a replay clock of its own. It must leave 123 in
    // place here, and no clock at all in the second call, where none was set.
    base::ReplayClockScope outer(123);
    replay_fight_slice(fight(), logs_of(dir));
    EXPECT_EQ(base::replay_clock(), 123);
  }
  replay_fight_slice(fight(), logs_of(dir));
  EXPECT_EQ(base::replay_clock(), std::nullopt);
}

TEST(SliceRebuild, GivesTheSameBytesAsTheSliceStoredLive) {
  const Bytes hit = testing::damage_frame({testing::plain_hit(1285, 70'001, 11'020'000, 3'000)});
  // The hit is split after five bytes over two payloads, so it can be decoded only once both have
  // been joined, while the bundle carries two hits in one payload. The first two records come
  // minutes before the fight and supply the names.
  const std::vector<LoggedPacket> logged = {
      {kStart - 600'000, "Client:7777",
       testing::frame_of(testing::player_record(testing::alice_own_character(1285)))},
      {kStart - 500'000, "Client:7777", roster()},
      {kStart - 1'000, "Client:7777", alice_spawn()},
      {kStart, "Client:7777", Bytes(hit.begin(), hit.begin() + 5)},
      {kStart + 500, "Client:7777", Bytes(hit.begin() + 5, hit.end())},
      {kStart + 2'000, "Client:7777", testing::stream_bundle(testing::concat({hit, hit}))},
      {kStart + kDuration, "Client:7777", testing::frame_of(testing::player_spawn(1286, "Bob"))},
  };
  // Live: the capture decodes each payload as it arrives and journals it.
  auto store = store::new_data_storage();
  std::vector<capture::JournalEntry> journal;
  {
    // Lives in its own block so that the replay clock is gone before the slice is saved and
    // rebuilt.
    decode::StreamProcessor processor = decode::new_stream_processor(store, {}, {});
    decode::PacketAccumulator accumulator;
    base::ReplayClockScope clock;
    for (const LoggedPacket& packet : logged) {
      // Set before the payload is fed in, so that what is decoded gets the packet's own time and
      // not the time of the test run.
      clock.set(packet.time_ms);
      decode::accumulator_feed(accumulator, packet.payload, processor);
      journal.push_back({packet.key, packet.payload, packet.time_ms});
    }
  }
  TempDir data;
  ASSERT_EQ(save_fight_slice(data.path(), fight(), *store, journal), std::nullopt);
  const std::string stored = testing::read_file(data / "slices" / (fight().id + ".kvrx.gz"));

  // The log holds the same payloads and times as the journal, so any difference in the bytes must
  // come from the rebuild.
  write_log(data, "packets_20250601_140000.txt", logged);
  auto rebuilt = replay_fight_slice(fight(), logs_of(data));
  ASSERT_TRUE(std::holds_alternative<RebuiltSlice>(rebuilt)) << std::get<std::string>(rebuilt);
  const RebuiltSlice& slice = std::get<RebuiltSlice>(rebuilt);
  EXPECT_EQ(slice.bytes, testing::gunzip(Bytes(stored.begin(), stored.end())));
  EXPECT_EQ(slice.slice.names.count(evidence::pseudonym("", kAliceId, 5)), 1u);
  // With the halves joined and the bundle kept whole, seven payloads become six packets. The two
  // records from minutes before the fight are therefore part of the slice as well.
  EXPECT_EQ(slice.slice.packets.size(), 6u);  // the split hit once, the bundle once
}

}  // namespace
}  // namespace korvane::share
