/*
 * Checks the files kept beside a shared fight: a compressed slice and a small JSON record, both in
 * the slices folder of the data folder and named after the fight's id. The tests go from the
 * naming rules to reading, writing and updating the record, then to deleting, pruning and scanning
 * the folder. Most use a fresh temporary folder and compare the names left in it. A common thread
 * is that bad input gives a default record or no action, not an error.
 */
#include "share/share_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "share/share_paths.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace korvane::share {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A directory is listed in no particular order, so the names go into a set before they are
// compared. Subfolders are included. The folder must exist, since the iterator throws otherwise.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(SharePaths, OnlyPlainNamesNameFiles) {
  struct Case {
    const char* id;
    bool plain;
  };
  // Only the exact names "." and ".." are refused for their dots, because they mean folders; "..."
  // and "..a" are ordinary names. A slash, a backslash or a colon could lead out of the slices
  // folder on one platform or another.
  const Case cases[] = {
      {"auto_70001_1700000000000", true},
      {"a.b", true},
      {"...", true},
      {"..a", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_plain_name(c.id), c.plain) << c.id;
    EXPECT_EQ(slice_file_path("/data", c.id).has_value(), c.plain) << c.id;
    EXPECT_EQ(slice_meta_path("/data", c.id).has_value(), c.plain) << c.id;
  }
  EXPECT_EQ(*slice_file_path("/data", "f1"), fs::path("/data/slices/f1.kvrx.gz"));
  EXPECT_EQ(*slice_meta_path("/data", "f1"), fs::path("/data/slices/f1.json"));
}

TEST(SliceMetaFile, ReadsOnlyWellFormedObjects) {
  // The values stand in field order: uploader, url, visibility, attempts, retry time, gave up.
  const SliceMeta gave_up{std::nullopt, std::nullopt, std::nullopt, 0, 0, true};
  const SliceMeta full{-3, "https://x.test/f", "public", 2, 1700000000000, false};
  struct Case {
    const char* what;
    std::string text;
    SliceMeta expected;
  };
  // One bad field discards the whole record. The rows with a bad count, uploader or url also hold
  // a valid gaveUp of true, so a reader that kept the good part would not return the default and
  // would fail here. The limits are 4294967296, which is 2^32, for the unsigned count and
  // 2147483648, which is 2^31, for the signed uploader.
  const Case cases[] = {
      {"only gaveUp", R"({"gaveUp":true})", gave_up},
      {"keys in another order, an extra key, white space",
       " \t\r\n{\"retryAtMs\":1700000000000,\"extra\":[1,{}],\"url\":\"https://x.test/f\","
       "\"visibility\":\"public\",\"autoAttempts\":2,\"uploaderActorId\":-3}\n",
       full},
      {"as written", to_compact_json(full), full},
      {"nulls", R"({"uploaderActorId":null,"url":null,"visibility":null})", {}},
      {"a key twice", R"({"gaveUp":true,"gaveUp":true})", {}},
      {"a second value after the object", R"({"gaveUp":true} {})", {}},
      {"a fractional count", R"({"gaveUp":true,"autoAttempts":1.5})", {}},
      {"a negative count", R"({"gaveUp":true,"autoAttempts":-1})", {}},
      {"a count beyond 32 bits", R"({"gaveUp":true,"autoAttempts":4294967296})", {}},
      {"an uploader beyond 32 bits", R"({"gaveUp":true,"uploaderActorId":2147483648})", {}},
      {"a url that is a number", R"({"gaveUp":true,"url":5})", {}},
      {"gaveUp null", R"({"gaveUp":null})", {}},
      {"the array form", R"([null,null,null,0,0,true])", {}},
      {"not JSON", "gaveUp", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    TempDir data;
    fs::create_directory(data / "slices");
    write_file(data / "slices" / "f.json", c.text);
    EXPECT_EQ(read_slice_meta(data.path(), "f"), c.expected) << c.what;
  }
}

TEST(SliceMetaFile, RefusedFilesReadAsTheDefaultRecord) {
  const SliceMeta gave_up{std::nullopt, std::nullopt, std::nullopt, 0, 0, true};
  // The helper compares texts, so both the record read and the expected one are turned into JSON.
  // A refused file gives the default record whatever its kind, which is why the last lambda
  // ignores its argument.
  testing::expect_refusals({
      .relative = "slices/f1.json",
      .cap = kMaxShareStateBytes,
      .good_bytes = R"({"gaveUp":true})",
      .target = kShareTarget,
      .read = [](const fs::path& data) { return to_compact_json(read_slice_meta(data, "f1")); },
      .good = to_compact_json(gave_up),
      .refused = [](testing::FileKind) { return to_compact_json(SliceMeta{}); },
  });
}

TEST(SliceMetaFile, WritesCompactWholeFilesOnlyIntoAnExistingFolder) {
  TempDir data;
  const SliceMeta meta{7, "https://x.test/\"q\"", std::nullopt, 1, -5, false};
  // Without the slices folder the write does nothing and gives the caller no sign of it.
  write_slice_meta(data.path(), "f", meta);
  EXPECT_FALSE(fs::exists(data / "slices")) << "the folder is not created";

  fs::create_directory(data / "slices");
  write_slice_meta(data.path(), "f", meta);
  EXPECT_EQ(read_file(data / "slices" / "f.json"),
            R"({"uploaderActorId":7,"url":"https://x.test/\"q\"","visibility":null,)"
            R"("autoAttempts":1,"retryAtMs":-5,"gaveUp":false})");
  EXPECT_EQ(read_slice_meta(data.path(), "f"), meta);
  EXPECT_EQ(names_in(data / "slices"), (std::set<std::string>{"f.json"})) << "no temporary left";

  // None of these ids is a plain name, so writing, reading and deleting must all leave the disk
  // alone. The check after the loop confirms that the one real file is still there.
  for (const char* id : {"..", "a/b", ""}) {
    write_slice_meta(data.path(), id, meta);
    EXPECT_EQ(read_slice_meta(data.path(), id), SliceMeta{}) << id;
    delete_share_files(data.path(), id);
  }
  EXPECT_EQ(names_in(data / "slices"), (std::set<std::string>{"f.json"}));
}

TEST(SliceMetaFile, ConcurrentUpdatesOfOneFightKeepEveryChange) {
  TempDir data;
  fs::create_directory(data / "slices");
  constexpr int kEach = 20;
  // Each update reads the record, changes one field and writes the whole record back. If the two
  // threads could interleave, this one might read a count of 5, the other write 6, and this one
  // then write 5 again. The final count of exactly 20 shows that no update was lost.
  std::thread url([&] {
    for (int i = 0; i < kEach; ++i) {
      update_slice_meta(data.path(), "f", [](SliceMeta& m) { m.url = "https://x.test/f"; });
    }
  });
  std::thread attempts([&] {
    for (int i = 0; i < kEach; ++i) {
      update_slice_meta(data.path(), "f", [](SliceMeta& m) { ++m.auto_attempts; });
    }
  });
  url.join();
  attempts.join();
  const SliceMeta meta = read_slice_meta(data.path(), "f");
  EXPECT_EQ(meta.auto_attempts, static_cast<std::uint32_t>(kEach));
  EXPECT_EQ(meta.url, "https://x.test/f");
}

TEST(ShareFiles, DeleteRemovesBothAndIgnoresWhatIsMissing) {
  TempDir data;
  fs::create_directory(data / "slices");
  write_file(data / "slices" / "a.kvrx.gz", "gz");
  write_file(data / "slices" / "a.json", "{}");
  write_file(data / "slices" / "b.json", "{}");
  delete_share_files(data.path(), "a");
  // No file exists for this id, and the call must simply return.
  delete_share_files(data.path(), "c");
  EXPECT_EQ(names_in(data / "slices"), (std::set<std::string>{"b.json"}));
}

TEST(ShareFiles, PruneRemovesOnlyFilesOfFightsTrulyGone) {
  // The name comes from the function that makes temporary files, so the test follows its naming
  // scheme. It must survive each prune below, even where the files of fight b are removed.
  const std::string temp = base::temporary_path_for("/x/b.json").filename().string();
  // The names with two suffixes are there because pruning strips them repeatedly: c.json.kvrx.gz
  // belongs to fight c, and d.kvrx.gz.kvrx.gz to fight d. The file notes.txt has no matching
  // history file, so it is removed like the slices of a lost fight.
  const std::set<std::string> files = {
      "a.kvrx.gz",         "a.json",    "b.kvrx.gz", "b.json", "c.json.kvrx.gz",
      "d.kvrx.gz.kvrx.gz", "notes.txt", temp};
  std::set<std::string> everything = files;
  everything.insert("folder");
  struct Case {
    const char* what;
    std::function<void(const fs::path& data)> history;
    std::set<std::string> left;
  };
  // A missing history folder means that no fight is left, but a history that cannot be examined
  // proves nothing, so nothing may be deleted then. In the loop case fights a, c and d have no
  // history file either, yet their files stay: a single unreadable entry holds back the whole
  // prune.
  const Case cases[] = {
      {"fight a has its history file, c and d too (suffixes stripped)",
       [](const fs::path& data) {
         fs::create_directory(data / "history");
         for (const char* id : {"a", "c", "d"})
           write_file(data / "history" / (std::string(id) + ".json"), "{}");
       },
       {"a.kvrx.gz", "a.json", "c.json.kvrx.gz", "d.kvrx.gz.kvrx.gz", "folder", temp}},
      {"no history folder at all: every fight is gone", [](const fs::path&) {}, {"folder", temp}},
      {"a history that is not a folder cannot say which fights are gone",
       [](const fs::path& data) { write_file(data / "history", "x"); }, everything},
      {"a history file that cannot be looked at stops the prune",
       [](const fs::path& data) {
         fs::create_directory(data / "history");
         // The link's target is relative to its own folder, so it points at itself and cannot be
         // resolved.
         fs::create_symlink("b.json", data / "history" / "b.json");  // a loop
       },
       everything},
  };
  for (const Case& c : cases) {
    TempDir data;
    fs::create_directories(data / "slices" / "folder");
    for (const std::string& name : files) write_file(data / "slices" / name, "x");
    // Runs after the slices are in place and before the prune, so each case decides only what the
    // history looks like.
    c.history(data.path());
    prune_share_files(data.path());
    EXPECT_EQ(names_in(data / "slices"), c.left) << c.what;
  }
  TempDir empty;
  prune_share_files(empty.path());  // no slices folder: nothing to do, nothing reported
}

TEST(ShareFiles, ScanListsSlicesAndUrls) {
  TempDir data;
  EXPECT_TRUE(scan_share_files(data.path()).empty());
  fs::create_directory(data / "slices");
  write_file(data / "slices" / "a.kvrx.gz", "gz");
  write_file(data / "slices" / "a.json", R"({"url":"https://x.test/a"})");
  // A record that cannot be read still puts the fight in the list, with no slice and no url.
  write_file(data / "slices" / "b.json", "not json");
  write_file(data / "slices" / "c.kvrx.gz", "gz");
  // Here a single suffix is removed, so the id is d.json, unlike in the prune, which strips
  // further. The next file has nothing before its suffix and is listed under the empty id.
  write_file(data / "slices" / "d.json.kvrx.gz", "gz");
  write_file(data / "slices" / ".kvrx.gz", "gz");
  write_file(data / "slices" / "notes.txt", "");
  // Neither a temporary file nor notes.txt may appear in the result.
  write_file(data / "slices" / base::temporary_path_for("/x/a.json").filename().string(), "");
  const ShareStatus status = scan_share_files(data.path());
  const ShareStatus expected = {
      {"", {true, std::nullopt}},  {"a", {true, "https://x.test/a"}}, {"b", {false, std::nullopt}},
      {"c", {true, std::nullopt}}, {"d.json", {true, std::nullopt}},
  };
  EXPECT_EQ(status, expected);
  // Ids become JSON keys, so a quote in one must be escaped, and a missing url is written as null.
  EXPECT_EQ(
      share_status_json({{"a", {true, "https://x.test/a"}}, {"b\"", {false, std::nullopt}}}),
      R"({"a":{"hasSlice":true,"url":"https://x.test/a"},"b\"":{"hasSlice":false,"url":null}})");
  EXPECT_EQ(share_status_json({}), "{}");
}

}  // namespace
}  // namespace korvane::share
