/*
 * Checks how a fight record turns into the upload envelope, and how the preview task writes slice,
 * gzip and envelope into the data folder. The envelope tests build records in memory and pass them
 * straight to build_slice_envelope. The preview tests first place a packet log in a temporary
 * folder, because share_preview_task takes its packets from the logs it finds there and writes its
 * output below the same folder. Expected anchors come from a second hash routine in this code, and
 * a few pinned digests keep both routines from drifting together.
 */
#include "share/share_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "evidence/sha256.h"
#include "share/gunzip.h"
#include "share/slice_rebuild.h"
#include "support/frames.h"
#include "support/packet_log_text.h"
#include "support/temp_dir.h"

namespace korvane::share {
namespace {

namespace fs = std::filesystem;
using records::DetailsActorSummary;
using records::DetailSkillEntry;
using records::FightRecord;
using testing::Bytes;
using testing::TempDir;

// Epoch milliseconds. The records start here and the logged packets carry the same time, so each
// packet falls on the first millisecond of its fight.
constexpr std::int64_t kStart = 1'748'754'000'000;

// A max_dmg of 0 adds nothing to the anchors, so a test that passes only dmg puts at most one
// number per row into them.
records::DetailSkillEntry row(std::int32_t actor, std::int32_t dmg, std::int32_t max_dmg = 0) {
  records::DetailSkillEntry entry;
  entry.actor_id = actor;
  entry.dmg = dmg;
  entry.max_dmg = max_dmg;
  return entry;
}

// Zero stands for "not known" in both dbid and server_id: the envelope then leaves the account
// reference and the server id empty.
DetailsActorSummary actor(std::int32_t id, std::int32_t job_id, std::uint64_t dbid = 0,
                          std::uint16_t server_id = 0) {
  DetailsActorSummary summary;
  summary.actor_id = id;
  summary.job_id = job_id;
  summary.dbid = dbid;
  summary.server_id = server_id;
  return summary;
}

// total_damage is fixed at 12,345 and does not follow the rows, so a test can tell that the
// envelope copies it from the record instead of adding the rows up. The default duration of 20
// seconds is the divisor of 20.0 in the dps checks.
FightRecord record_of(std::vector<DetailsActorSummary> actors, std::vector<DetailSkillEntry> skills,
                      std::int64_t duration_ms = 20'000) {
  FightRecord record;
  record.id = "auto_70001_1748754000000";
  record.start_time_ms = kStart;
  record.duration_ms = duration_ms;
  record.total_damage = 12'345;
  record.mob_code = 2'100'001;
  record.dungeon_id = 4'001;
  record.app_version = "2.0.44";
  record.details.max_hp = 200'000;
  record.actors = std::move(actors);
  record.details.skills = std::move(skills);
  return record;
}

TEST(SliceEnvelope, ParticipantsByDamageWithAccountReferences) {
  // Actor 10 reaches 300 through two rows, 100 + 200, and so ties with actors 20 and 30. Actor 40
  // has no row and must still appear with 0. The rows of actor 99 have no actor entry, so their
  // 5,000 damage must neither add a participant nor affect the order.
  const FightRecord record =
      record_of({actor(10, 1, 1, 1001), actor(20, 2), actor(30, 3, 0, 1002), actor(40, 4, 5)},
                {row(20, 300), row(10, 100), row(30, 300), row(10, 200), row(99, 5'000)});
  const share::SliceEnvelope envelope = build_slice_envelope(record, {});
  struct Expected {
    std::int32_t job_id;
    std::int64_t damage;
  };
  const std::vector<Expected> expected = {{1, 300}, {2, 300}, {3, 300}, {4, 0}};
  ASSERT_EQ(envelope.participants.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const share::SliceParticipant& p = envelope.participants[i];
    // Slots count from one and follow the sorted order, not the order of the record's actor list.
    EXPECT_EQ(p.slot, i + 1);
    EXPECT_EQ(p.job_id, expected[i].job_id) << "equal damage keeps the record's order";
    EXPECT_EQ(p.damage, expected[i].damage);
    EXPECT_DOUBLE_EQ(p.dps, static_cast<double>(expected[i].damage) / 20.0);
    EXPECT_FALSE(p.is_uploader);
  }
  // The digest for dbid 1 is written out, so a change to the way account references are hashed
  // fails here even though the last participant is compared with account_ref itself.
  EXPECT_EQ(envelope.participants[0].account_ref,
            "7c9fa136d4413fa6173637e883b6998d32e1d675f88cddff9dcbcf331820f4b8");
  EXPECT_EQ(envelope.participants[0].server_id, 1001);
  EXPECT_EQ(envelope.participants[1].account_ref, std::nullopt);
  EXPECT_EQ(envelope.participants[1].server_id, std::nullopt);
  // Account reference and server id are independent: actor 30 has a server but no dbid, while
  // actor 40 has a dbid but no server.
  EXPECT_EQ(envelope.participants[2].account_ref, std::nullopt);
  EXPECT_EQ(envelope.participants[2].server_id, 1002);
  EXPECT_EQ(envelope.participants[3].account_ref, account_ref(5));

  // A fight of no duration counts as one millisecond.
  const auto instant = build_slice_envelope(record_of({actor(10, 1)}, {row(10, 7)}, 0), {});
  // 7 damage over 0.001 seconds gives 7,000; dividing by the real duration of zero would give
  // infinity.
  EXPECT_DOUBLE_EQ(instant.participants[0].dps, 7'000.0);
  // With no rows there is nothing to hash, so the anchor list is empty and not a list holding the
  // hash of an empty window.
  const auto no_rows = build_slice_envelope(record_of({actor(10, 1)}, {}), {});
  EXPECT_EQ(no_rows.participants[0].damage, 0);
  EXPECT_EQ(no_rows.participants[0].dps, 0.0);
  EXPECT_TRUE(no_rows.anchors.empty());
}

// Hashes a fixed ten-byte prefix, the mob code as four little-endian bytes and each value as
// eight, in the order given. A negative mob code goes in as its two's complement pattern through
// the unsigned cast. The layout has to match the one used for the envelope byte for byte, since a
// digest gives no hint of which part differs.
std::string anchor_over(std::int32_t mob_code, const std::vector<std::int64_t>& values) {
  Bytes message = testing::concat({testing::hex("4B 56 41 4E 43 48 4F 52 31 00"),
                                   testing::le32(static_cast<std::uint32_t>(mob_code))});
  for (std::int64_t v : values) {
    const Bytes le = testing::le64(static_cast<std::uint64_t>(v));
    message.insert(message.end(), le.begin(), le.end());
  }
  return evidence::sha256_hex(message);
}

TEST(SliceEnvelope, AnchorsOverWindowsOfSixteenValuesEveryEight) {
  // Largest value first, because the order of the values is part of what is hashed: 24 gives 240,
  // 230 and so on down to 10.
  const auto values_down_from = [](std::int64_t n) {
    std::vector<std::int64_t> values;
    for (std::int64_t v = n; v >= 1; --v) values.push_back(v * 10);
    return values;
  };
  // Takes a half-open range, so {8, 24} means the values at indexes 8 to 23.
  const auto slice_of = [](const std::vector<std::int64_t>& v, std::size_t from, std::size_t to) {
    return std::vector<std::int64_t>(v.begin() + from, v.begin() + to);
  };
  struct Case {
    std::int64_t distinct;
    std::vector<std::pair<std::size_t, std::size_t>> windows;
  };
  // Windows start at indexes 0, 8, 16 and 24, hold up to 16 values and exist only while their
  // start lies inside the list. Eight values therefore give one window, while a ninth opens a
  // second that holds just that value. At 24 values the start 24 is already past the end; at 25 it
  // is not. Sixty values still give four windows, so everything from index 40 on is left out.
  const Case cases[] = {
      {8, {{0, 8}}},
      {9, {{0, 9}, {8, 9}}},
      {24, {{0, 16}, {8, 24}, {16, 24}}},
      {25, {{0, 16}, {8, 24}, {16, 25}, {24, 25}}},
      {60, {{0, 16}, {8, 24}, {16, 32}, {24, 40}}},
  };
  for (const Case& c : cases) {
    // Each value twice: once as a row's damage and once as another row's largest hit.
    std::vector<DetailSkillEntry> rows;
    const std::vector<std::int64_t> values = values_down_from(c.distinct);
    for (std::int64_t v : values) {
      rows.push_back(row(1, static_cast<std::int32_t>(v), 0));
      // The damage of -5 must be dropped like the 0 above; if either counted as a value, the
      // window bounds in the table would no longer fit.
      rows.push_back(row(2, -5, static_cast<std::int32_t>(v)));
    }
    // No actors are passed: anchors depend on the rows and the mob code alone.
    const auto envelope = build_slice_envelope(record_of({}, rows), {});
    std::vector<std::string> expected;
    for (auto [from, to] : c.windows)
      expected.push_back(anchor_over(2'100'001, slice_of(values, from, to)));
    EXPECT_EQ(envelope.anchors, expected) << c.distinct << " values";
  }
  // The rows hold five positive numbers with 900 among them twice, which leaves four distinct
  // values and so a single window. Its digest is written out to check the hash layout without
  // going through anchor_over.
  const auto known = build_slice_envelope(
      record_of({}, {row(1, 3'000, 5'000), row(2, 900, 1'200), row(3, 0, 900)}), {});
  EXPECT_EQ(known.anchors, std::vector<std::string>{
                               "f5423b8dcac92c30312df0641c2dffc993adad4d7787bdf1989eaedf16ab1d02"});
}

TEST(SliceEnvelope, EvidenceAndPrettyText) {
  FightRecord record = record_of({actor(10, 1, 1, 1001)}, {row(10, 7)}, 1'000);
  record.mob_code = -1;
  // Four arbitrary bytes are enough, because the envelope only hashes and counts the slice and
  // does not read it.
  const Bytes slice = testing::hex("4B 56 52 58");
  const share::SliceEnvelope envelope = build_slice_envelope(record, slice);
  EXPECT_EQ(envelope.evidence, (share::SliceEvidence{true, evidence::sha256_hex(slice), 4}));
  // An empty slice is marked as not present, yet its hash field still carries the SHA-256 of zero
  // bytes and is not left blank.
  EXPECT_EQ(build_slice_envelope(record, {}).evidence,
            (share::SliceEvidence{
                false, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0}));
  // The whole text is compared, so key order, the two-space indent and the missing final newline
  // are all fixed. A dps that is a whole number keeps its ".0", and parserVersion repeats the
  // record's app_version. The total stays 12345 although the only row deals 7.
  EXPECT_EQ(share::to_pretty_json(envelope),
            "{\n"
            "  \"appVersion\": \"2.0.44\",\n"
            "  \"parserVersion\": \"2.0.44\",\n"
            "  \"clientStartMs\": 1748754000000,\n"
            "  \"durationMs\": 1000,\n"
            "  \"mobCode\": -1,\n"
            "  \"dungeonId\": 4001,\n"
            "  \"isTrain\": false,\n"
            "  \"totalDamage\": 12345,\n"
            "  \"bossMaxHp\": 200000,\n"
            "  \"participants\": [\n"
            "    {\n"
            "      \"slot\": 1,\n"
            "      \"jobId\": 1,\n"
            "      \"isUploader\": false,\n"
            "      \"accountRef\": "
            "\"7c9fa136d4413fa6173637e883b6998d32e1d675f88cddff9dcbcf331820f4b8\",\n"
            "      \"serverId\": 1001,\n"
            "      \"damage\": 7,\n"
            "      \"dps\": 7.0\n"
            "    }\n"
            "  ],\n"
            "  \"anchors\": [\n"
            "    \"b8a1295f8dbf5ef06b40766d74532c8347e5285585983eef0ca551eb2a3550e5\"\n"
            "  ],\n"
            "  \"evidence\": {\n"
            "    \"present\": true,\n"
            "    \"sha256\": \"" +
                evidence::sha256_hex(slice) +
                "\",\n"
                "    \"bytes\": 4\n"
                "  }\n"
                "}");
}

TEST(SharePreview, WritesTheThreeFilesAndReportsThem) {
  TempDir data;
  // A kind of frame that the slice keeps; the counts below rely on it being neither dropped nor
  // shortened.
  const Bytes zone = testing::frame(0x2336, {1, 2});
  const fs::path log = data / "packets_20250601_140000.txt";
  testing::write_file(log, testing::packet_log_text({{kStart, "Client:7777", zone}}));
  const FightRecord record = record_of({actor(10, 1), actor(20, 2)}, {row(10, 7)});

  auto result = share_preview_task(record, data.path());
  // The task returns either a report or an error text. The text after the assertion is evaluated
  // only when the check fails, so std::get does not throw on success.
  ASSERT_TRUE(std::holds_alternative<share::SharePreviewReport>(result))
      << std::get<std::string>(result);
  const auto& report = std::get<share::SharePreviewReport>(result);
  const fs::path out = data / "share-preview";
  EXPECT_EQ(report.out_dir, out.string());
  EXPECT_EQ(report.slice_path, (out / (record.id + ".kvrx")).string());
  EXPECT_EQ(report.envelope_path, (out / (record.id + ".upload.json")).string());
  std::set<std::string> names;
  // Listing the folder, instead of asking for three known names, also catches a leftover temporary
  // file.
  for (const auto& entry : fs::directory_iterator(out))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{record.id + ".kvrx", record.id + ".kvrx.gz",
                                          record.id + ".upload.json"}));

  // Everything is read back from disk: the gzip must unpack to the plain slice, the envelope must
  // be the one built from those very bytes, and the reported sizes must be the real file sizes.
  const std::string kvrx = testing::read_file(out / (record.id + ".kvrx"));
  const std::string gz = testing::read_file(out / (record.id + ".kvrx.gz"));
  const std::string json = testing::read_file(out / (record.id + ".upload.json"));
  EXPECT_EQ(testing::gunzip(Bytes(gz.begin(), gz.end())), Bytes(kvrx.begin(), kvrx.end()));
  const Bytes kvrx_bytes(kvrx.begin(), kvrx.end());
  EXPECT_EQ(json, share::to_pretty_json(build_slice_envelope(record, kvrx_bytes)));
  EXPECT_EQ(report.slice_bytes, kvrx.size());
  EXPECT_EQ(report.slice_compressed_bytes, gz.size());
  EXPECT_EQ(report.envelope_bytes, json.size());
  EXPECT_EQ(report.packets_seen, 1u);
  EXPECT_EQ(report.packets_kept, 1u);
  EXPECT_EQ(report.bytes_seen, zone.size());
  EXPECT_EQ(report.bytes_kept, zone.size());
  EXPECT_EQ(report.names_blinded, 0u);
  // Actor 20 has no damage row and is counted all the same.
  EXPECT_EQ(report.participants, 2u);
  EXPECT_EQ(report.sources, std::vector<std::string>{log.string()});
}

// An older packet log the reader refuses, which by its name holds nothing of the fight, is left
// out; the preview is made from the log that does.
TEST(SharePreview, ARefusedOlderLogIsLeftOut) {
  TempDir data;
  const fs::path refused = data / testing::packet_log_name(kStart - 48 * 3'600'000);
  // A folder under a log's name is something the reader refuses, even for a user who may read
  // everything, which a test based on file permissions could not promise.
  fs::create_directory(refused);
  // This log opened three hours before the fight, which shows that the older one had ended by
  // then. Were it opened much closer to the start, the older log could not be ruled out and the
  // preview would fail.
  const fs::path log = data / testing::packet_log_name(kStart - 3 * 3'600'000);
  testing::write_file(log,
                      testing::packet_log_text({{kStart, "k", testing::frame(0x2336, {1, 2})}}));
  auto result = share_preview_task(record_of({actor(10, 1)}, {row(10, 7)}), data.path());
  ASSERT_TRUE(std::holds_alternative<share::SharePreviewReport>(result))
      << std::get<std::string>(result);
  EXPECT_EQ(std::get<share::SharePreviewReport>(result).sources,
            std::vector<std::string>{log.string()});
}

TEST(SharePreview, FailuresLeaveNoFolder) {
  struct Case {
    const char* what;
    std::string id;
    bool with_log;
    std::string error;
  };
  // The two cases with a bad id do have a usable log, so the id alone can be the cause of their
  // error. A separator would let the id point outside the preview folder, and an empty one would
  // leave just the extensions as file names.
  const Case cases[] = {
      {"no packet log", "auto_1", false, std::string(kNoCaptureCoversFight)},
      {"an id with a separator", "../auto_1", true,
       "The fight id \"../auto_1\" cannot name a preview file."},
      {"an empty id", "", true, "The fight id \"\" cannot name a preview file."},
  };
  for (const Case& c : cases) {
    TempDir data;
    if (c.with_log) {
      testing::write_file(
          data / "packets_20250601_140000.txt",
          testing::packet_log_text({{kStart, "k", testing::frame(0x2336, {1, 2})}}));
    }
    FightRecord record = record_of({}, {});
    record.id = c.id;
    auto result = share_preview_task(record, data.path());
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
    EXPECT_EQ(std::get<std::string>(result), c.error) << c.what;
    // The output folder must not appear at all, so the id and the packets have to be settled
    // before it is created.
    EXPECT_FALSE(fs::exists(data / "share-preview")) << c.what;
  }
}

}  // namespace
}  // namespace korvane::share
