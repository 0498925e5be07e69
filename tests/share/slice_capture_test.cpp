/*
 * Checks that a finished fight's packets, taken from the journal in memory, are stored as a
 * gzipped slice with a small metadata record beside it. The helpers supply a fight, a journal
 * around it and a store that knows two players' names, and save_fight_slice brings the three
 * together. It returns nothing on success and an error text otherwise. The tests unpack the stored
 * file and compare it with a slice built directly from the same input, then check that failures
 * leave no slices folder behind.
 */
#include "share/slice_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode/record_builders.h"
#include "evidence/pseudonym.h"
#include "evidence/slice_builder.h"
#include "share/gunzip.h"
#include "share/names_to_blind.h"
#include "share/share_files.h"
#include "support/frames.h"
#include "support/store_state_access.h"
#include "support/temp_dir.h"

namespace korvane::share {
namespace {

namespace fs = std::filesystem;
using capture::JournalEntry;
using testing::Bytes;
using testing::TempDir;

constexpr std::int64_t kStart = 1'700'000'000'000;
constexpr std::int64_t kDuration = 30'000;

records::FightRecord fight(std::string id = "auto_70001_1700000000000") {
  records::FightRecord record;
  record.id = std::move(id);
  record.start_time_ms = kStart;
  record.duration_ms = kDuration;
  return record;
}

JournalEntry at(std::int64_t time_ms, Bytes payload) {
  return {"Client:7777", std::move(payload), time_ms};
}

// The times matter: the roster comes five seconds before the fight, the hit one second into it and
// Bob's spawn exactly on its last millisecond.
std::vector<JournalEntry> journal() {
  return {
      at(kStart - 5'000, testing::frame_of(testing::party_roster(testing::alice_party_roster()))),
      at(kStart + 1'000,
         testing::damage_frame({testing::plain_hit(1285, 70'001, 11'020'000, 3'000)})),
      at(kStart + kDuration, testing::frame_of(testing::player_spawn(1286, "Bob"))),
  };
}

// Alice and Bob as the store would know them: Alice from the roster with her character id,
// Bob by his nickname; Alice is the local player.
std::shared_ptr<store::DataStorage> store_with_names(bool local_player) {
  auto store = store::new_data_storage();
  // The state is set directly, so these tests do not depend on packets being decoded first.
  testing::write_state(*store, [&](store::detail::StoreState& state) {
    state.party_rows["Alice"] = store::PartyRow{.name = "Alice", .dbid = 0x03E9'0000'0000'0042};
    state.nicknames[1285] = "Alice";
    state.nicknames[1286] = "Bob";
    if (local_player) state.local_entity_id = 1285;
  });
  return store;
}

Bytes slice_file(const fs::path& data, const std::string& id) {
  const std::string text = testing::read_file(data / "slices" / (id + ".kvrx.gz"));
  return Bytes(text.begin(), text.end());
}

TEST(SliceCapture, NamesToBlindComeFromTheRosterThenTheNicknames) {
  const auto store = store_with_names(false);
  // Alice stands in both the party rows and the nicknames but is listed once, with the id from her
  // party row. Bob is known by nickname alone and gets the id 0.
  EXPECT_EQ(names_to_blind(*store),
            (evidence::SliceNames{{"Alice", 0x03E9'0000'0000'0042}, {"Bob", 0}}));
  EXPECT_TRUE(names_to_blind(*store::new_data_storage()).empty());
}

TEST(SliceCapture, StoresTheGzippedSliceWithoutIdsAndStampsTheUploader) {
  TempDir data;
  const auto store = store_with_names(false);
  const std::vector<JournalEntry> packets = journal();
  ASSERT_EQ(save_fight_slice(data.path(), fight(), *store, packets), std::nullopt);

  const Bytes stored = slice_file(data.path(), fight().id);
  // Stops the test before the next statement would form an iterator past the end of a shorter
  // file.
  ASSERT_GE(stored.size(), 10u);
  // A gzip header with its four time bytes set to zero and the system given as unknown, so the
  // header does not vary with the moment or machine of writing.
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 10),
            testing::hex("1F 8B 08 00 00 00 00 00 02 FF"));
  auto built =
      evidence::build_evidence_slice(packets, kStart, kStart + kDuration, names_to_blind(*store));
  auto& expected = std::get<evidence::EvidenceSlice>(built);
  // Makes sure Alice's entry, derived from her id, is really in the table; otherwise the zeroing
  // below could pass with nothing to clear.
  ASSERT_EQ(expected.names.count(evidence::pseudonym("", 0x03E9'0000'0000'0042, 5)), 1u);
  // The builder fills in the real ids and the stored slice must not contain them, so they are
  // cleared here before comparing.
  for (auto& [pseudonym, id] : expected.names) id = 0;
  EXPECT_EQ(testing::gunzip(stored), evidence::serialize_evidence_slice(expected));
  EXPECT_EQ(read_slice_meta(data.path(), fight().id).uploader_actor_id, std::nullopt);

  // Stored again later: the uploader is known now, the upload state stays.
  update_slice_meta(data.path(), fight().id, [](SliceMeta& meta) {
    // These values stand for an upload already under way. Saving the slice again must change the
    // uploader only; resetting the rest would lose the link and the retry count.
    meta.url = "https://x.test/f";
    meta.visibility = "public";
    meta.auto_attempts = 2;
    meta.retry_at_ms = 99;
  });
  ASSERT_EQ(save_fight_slice(data.path(), fight(), *store_with_names(true), packets), std::nullopt);
  EXPECT_EQ(read_slice_meta(data.path(), fight().id),
            (SliceMeta{1285, "https://x.test/f", "public", 2, 99, false}));
}

TEST(SliceCapture, FailuresWriteNothing) {
  // A frame type that is not on the allow list, so a packet inside the window still yields nothing
  // to store.
  const Bytes unknown = testing::frame(0x0101, {1, 2, 3});
  struct Case {
    const char* what;
    std::vector<JournalEntry> packets;
    std::string id = fight().id;
    bool slices_is_a_file = false;
    std::string error;  // a prefix
  };
  // The time cases miss the fight by a single millisecond, one after its end and one before its
  // start; the next test shows that touching either edge is enough.
  const Case cases[] = {
      {"an empty journal", {}, fight().id, false, "no packets in memory for this fight"},
      {"the fight ended before the oldest entry",
       {at(kStart + kDuration + 1, unknown)},
       fight().id,
       false,
       "no packets in memory for this fight"},
      {"the newest entry is older than the fight",
       {at(kStart - 100'000, unknown), at(kStart - 1, unknown)},
       fight().id,
       false,
       "no packets in memory for this fight"},
      {"nothing allow-listed",
       {at(kStart, unknown)},
       fight().id,
       false,
       "no allowlisted packets in the fight window"},
      {"an id that names no file", journal(), "../x", false, "the fight id \"../x\""},
      {"a file named slices", journal(), fight().id, true, "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    TempDir data;
    // A plain file where the folder should go makes creating the folder fail.
    if (c.slices_is_a_file) testing::write_file(data / "slices", "x");
    const auto error =
        save_fight_slice(data.path(), fight(c.id), *store_with_names(true), c.packets);
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_THAT(*error, ::testing::StartsWith(c.error)) << c.what;
    // Also holds when slices is the plain file placed above, since that is not a directory.
    EXPECT_EQ(fs::is_directory(data / "slices"), false) << c.what;
  }
}

TEST(SliceCapture, TheJournalMayJustTouchTheWindow) {
  const Bytes zone = testing::frame(0x2336, {1, 2});
  const std::vector<JournalEntry> cases[] = {
      {at(kStart + kDuration, zone)},                 // the oldest entry at the fight's end
      {at(kStart - 10'000, zone), at(kStart, zone)},  // the newest at its start
  };
  for (const auto& packets : cases) {
    TempDir data;
    // The store is empty: a slice can be saved even when no name is known.
    EXPECT_EQ(save_fight_slice(data.path(), fight(), *store::new_data_storage(), packets),
              std::nullopt);
    EXPECT_TRUE(fs::exists(data / "slices" / (fight().id + ".kvrx.gz")));
  }
}

}  // namespace
}  // namespace korvane::share
