/*
 * Checks how saved fights are written, loaded, listed, deleted and pruned as one JSON file each,
 * using real files in a temporary data folder. A test usually opens a Store, puts files in place
 * either through the history or straight on disk, then compares returned errors, listings, folder
 * contents and captured log lines. Going round the history matters, because its listing is cached
 * against the folder's file count and newest time, and only its own save drops that cache and
 * prunes. Error texts are compared word for word or by prefix, so changing their wording breaks
 * these tests. LogCapture has to exist before the call whose lines are checked.
 */
#include "history/fight_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "base/atomic_file.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::history {
namespace {

namespace fs = std::filesystem;
using korvane::logging::Level;
using korvane::testing::LogCapture;
using korvane::testing::read_file;
using korvane::testing::TempDir;
using korvane::testing::write_file;

// Only the id, start time and boss name vary, so two calls with the same arguments give equal
// records, and a test can rebuild the expected record instead of keeping it.
records::FightRecord make_record(std::string id, std::int64_t start_ms, std::string boss = "Boss") {
  records::FightRecord record;
  record.id = std::move(id);
  record.boss_name = std::move(boss);
  record.target_id = 4242;
  record.start_time_ms = start_ms;
  record.duration_ms = 60'000;
  record.total_damage = 123'456;
  record.jobs = {"gladiator"};
  record.details.target_id = 4242;
  records::DetailsActorSummary actor;
  actor.actor_id = 7;
  actor.nickname = "Someone";
  actor.job = "gladiator";
  record.actors = {actor};
  record.app_version = "0.1.0";
  return record;
}

// Keeps the order of the listing, so comparing the result checks the sorting as well as which
// fights are present.
std::vector<std::string> ids_of(const std::vector<FightSummary>& fights) {
  std::vector<std::string> ids;
  for (const auto& fight : fights) ids.push_back(fight.id);
  return ids;
}

// Sorted because a directory iterator promises no order. Every entry is included, folders and
// temporaries too, so a comparison also catches leftovers.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A data folder with its opened history store.
struct Store {
  // Must stay declared before the history: members are initialised in this order, and the history
  // is opened from this folder's path. Destruction runs the other way, so the history goes before
  // its folder.
  TempDir data;
  std::unique_ptr<FightHistory> history = open_fight_history(data.path());

  // Does no id check and adds ".json" itself: file("folder") is history/folder.json, which lets
  // tests put folders, links and FIFOs where a fight file would be.
  fs::path file(const std::string& id) const { return data / "history" / (id + ".json"); }
  // Writes a fight file directly, as an earlier run would have left it.
  void put(const records::FightRecord& record) const {
    // Since this bypasses save_fight_file, it neither prunes nor drops the cached listing, and it
    // leaves no "Fight saved" line in the log.
    write_file(file(record.id), to_pretty_json(record));
  }
};

// The rule is on bytes: slash, backslash, colon, control characters up to 0x1F, 0x7F and any ".."
// are refused. A single dot, a space and bytes from 0x80 up pass, so UTF-8 names are valid.
TEST(FightId, PlainFileNamesOnly) {
  struct Case {
    const char* id;
    bool valid;
  };
  const Case cases[] = {
      {"fight_1748754187123_4242", true},
      {"a.b", true},
      {".hidden", true},
      {"x y", true},
      {"", false},
      {"/", false},
      {"\\", false},
      {":", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"c:x", false},
      {"a..b", false},
      {"../escape", false},
      {"tab\there", false},
      {"line\nbreak", false},
      {"\x1f", false},
      {"del\x7f", false},
      {"caf\xC3\xA9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_fight_id(c.id), c.valid) << c.id;
}

TEST(FightId, RefusedIdsTouchNothing) {
  Store store;
  // Gives the refused calls something to damage: an id cut at its NUL would make the delete or
  // save below hit this file.
  store.put(make_record("keep", 1));
  // With a NUL the system would cut the path at it: "keep.json\0" would name keep.json.
  const std::string kRefused[] = {"",
                                  "/",
                                  "\\",
                                  ":",
                                  "..",
                                  "../escape",
                                  "sub/x",
                                  std::string("keep.json\0", 10),
                                  std::string("keep\0", 5)};
  for (const std::string& id : kRefused) {
    const std::string detail = "\"" + id + "\" is not a valid fight id";
    // Prints the id with its NUL escaped, which the plain stream output of the later lines would
    // not make visible.
    SCOPED_TRACE(::testing::PrintToString(id));
    // The three operations share the same detail and differ only in the prefix, so the id is
    // tested before any file access could produce a system error instead.
    EXPECT_EQ(store.history->load_saved_fight(id).error(), "Read error: " + detail) << id;
    EXPECT_EQ(store.history->save_fight_file(make_record(id, 2)), "Write error: " + detail) << id;
    EXPECT_EQ(store.history->delete_saved_fight(id), "Delete error: " + detail) << id;
  }
  // An accepted "../escape" would resolve to escape.json here, one level above the history folder,
  // so both levels are checked.
  EXPECT_EQ(names_in(store.data.path()), std::vector<std::string>{"history"});
  EXPECT_EQ(names_in(store.data / "history"), std::vector<std::string>{"keep.json"});
}

TEST(FightFileName, ExtensionMustBeExactlyJson) {
  // Kept in a local: a pointer into a temporary path would dangle once the table is built.
  const std::string temporary = base::temporary_path_for("a.json").filename().string();
  struct Case {
    const char* name;
    bool counted;
  };
  // ".json" alone is a name without an extension, whereas ".a.json" has one. The match is
  // case-sensitive and looks only at the last extension, so "a.json.bak" fails.
  const Case cases[] = {
      {"a.json", true}, {".a.json", true},          {"a.b.json", true},    {"a.JSON", false},
      {".json", false}, {"a.json.bak", false},      {"a.json.tmp", false}, {"json", false},
      {"a.", false},    {temporary.c_str(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_fight_file_name(c.name), c.counted) << c.name;
}

TEST(FightHistory, SaveWritesThePrettyRecordAndLoadReadsItBack) {
  Store store;
  LogCapture logs;
  records::FightRecord record = make_record("fight_1", 1'748'754'187'123);
  ASSERT_EQ(store.history->save_fight_file(record), std::nullopt);
  // The file must hold exactly the pretty form, byte for byte. The compact form is only what
  // fight_record_to_json returns.
  EXPECT_EQ(read_file(store.file("fight_1")), to_pretty_json(record));
  EXPECT_TRUE(logs.contains(Level::Info, "Fight saved: fight_1"));
  auto loaded = store.history->load_saved_fight("fight_1");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, record);
  EXPECT_EQ(store.history->fight_record_to_json(record), to_compact_json(record));

  record.boss_name = "Renamed";
  ASSERT_EQ(store.history->save_fight_file(record), std::nullopt);
  EXPECT_EQ(store.history->load_saved_fight("fight_1")->boss_name, "Renamed");
  // Saving the same id again replaces its file. One name in the folder also shows that neither
  // save left its temporary behind.
  EXPECT_EQ(names_in(store.data / "history"), std::vector<std::string>{"fight_1.json"});
}

TEST(FightHistory, LoadErrors) {
  Store store;
  // Named folder.json, so the id "folder" passes the id check and the failure comes from the file
  // system.
  fs::create_directory(store.file("folder"));
  struct Case {
    const char* name;
    const char* id;
    std::optional<std::string> text;  // none: no file
    // A prefix, because the column or the rest of the parser's message depends on the record's
    // text.
    std::string error_prefix;
  };
  // A complete valid record, so the byte-order mark and the trailing text are the sole reasons for
  // those two parse errors.
  const std::string good = to_pretty_json(make_record("x", 1));
  const Case cases[] = {
      {"missing", "gone", std::nullopt, "Read error: No such file or directory (os error 2)"},
      {"folder", "folder", std::nullopt, "Read error: Is a directory (os error 21)"},
      {"byte-order mark", "bom", "\xEF\xBB\xBF" + good,
       "Parse error: expected value at line 1 column 1"},
      {"text after the record", "trail", good + "\nx", "Parse error: trailing characters at line"},
      {"summary only", "summary", to_compact_json(fight_summary_of(make_record("s", 1))),
       "Parse error: missing field `details` at line 1 column"},
      {"not JSON", "junk", "junk", "Parse error: "},
      {"FIFO", "fifo", std::nullopt, "Read error: Not a regular file"},
      {"link to /dev/zero", "zero", std::nullopt, "Read error: Not a regular file"},
  };
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a loader that
  // did not refuse it would hang the test.
  ASSERT_EQ(::mkfifo(store.file("fifo").c_str(), 0600), 0);
  // The link is judged by its target. /dev/zero never reaches an end of file, so reading until the
  // end would not finish.
  fs::create_symlink("/dev/zero", store.file("zero"));
  for (const Case& c : cases) {
    // Cases without text are either absent, as "gone" is, or were already placed above as a
    // folder, FIFO or link.
    if (c.text) write_file(store.file(c.id), *c.text);
    auto loaded = store.history->load_saved_fight(c.id);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_TRUE(loaded.error().starts_with(c.error_prefix)) << c.name << ": " << loaded.error();
  }
}

// A FIFO or a device named like a fight file would hang the listing or fill memory.
TEST(FightHistory, ListingLeavesOutFilesThatAreNotRegular) {
  Store store;
  store.put(make_record("good", 1));
  ASSERT_EQ(::mkfifo(store.file("x").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", store.file("z"));
  EXPECT_EQ(ids_of(store.history->list_saved_fights()), std::vector<std::string>{"good"});
}

// Each kind of file a reader must refuse, in the place of one fight file: loading it gives the
// read error, the listing leaves it out, and both name it at WARN.
TEST(FightHistory, RefusedFightFilesAreNamedAndNeverRead) {
  // Each kind gets a fresh store, so neither a cached listing nor a file from the previous kind
  // can affect the result.
  for (testing::FileKind kind : testing::kFileKinds) {
    Store store;
    store.put(make_record("other", 1));
    // The size limit is passed along with valid content, so the helper can build each kind
    // relative to what the history accepts.
    testing::place_file(store.file("fight_1"), kind, kMaxFightFileBytes,
                        to_pretty_json(make_record("fight_1", 2)));
    const std::string_view name = testing::file_kind_name(kind);
    LogCapture logs(Level::Warn);
    auto loaded = store.history->load_saved_fight("fight_1");
    const auto listed = ids_of(store.history->list_saved_fights());
    // The control case: the same content in an ordinary file loads, lists and logs no warning.
    // fight_1 starts at 2 and other at 1, so fight_1 comes first.
    if (kind == testing::FileKind::Good) {
      EXPECT_TRUE(loaded) << name;
      EXPECT_EQ(listed, (std::vector<std::string>{"fight_1", "other"})) << name;
      EXPECT_TRUE(logs.lines().empty()) << name;
      continue;
    }
    ASSERT_FALSE(loaded) << name;
    EXPECT_EQ(loaded.error(), "Read error: " + testing::refusal_reason(kind)) << name;
    EXPECT_EQ(listed, std::vector<std::string>{"other"}) << name;
    const std::string warning = testing::refusal_warning(store.file("fight_1"), kind);
    // One warning from the load and one from the listing. A refusal in either must not stay
    // silent.
    EXPECT_EQ(logs.count(Level::Warn, warning), 2u) << name;
  }
}

TEST(FightHistory, OpeningRemovesStaleTemporariesAndReadingCreatesNothing) {
  TempDir data;
  // fight_history_in only attaches to the folder: with no history folder the list is empty,
  // loading fails, and nothing is created on disk.
  EXPECT_TRUE(fight_history_in(data.path())->list_saved_fights().empty());
  EXPECT_FALSE(fight_history_in(data.path())->load_saved_fight("x"));
  EXPECT_TRUE(names_in(data.path()).empty());

  fs::create_directory(data / "history");
  const std::string stale = base::temporary_path_for(data / "history" / "a.json").filename();
  const std::string fresh = base::temporary_path_for(data / "history" / "b.json").filename();
  write_file(data / "history" / stale, "{");
  // Age is what separates the two temporaries. This one is set two minutes back, while the other
  // keeps its current time and must survive the clean-up.
  fs::last_write_time(data / "history" / stale,
                      fs::file_time_type::clock::now() - std::chrono::minutes(2));
  write_file(data / "history" / fresh, "{");
  fight_history_in(data.path());
  // Attaching without opening removes nothing, so both temporaries are still there. Only
  // open_fight_history below cleans up.
  EXPECT_EQ(names_in(data / "history").size(), 2U);
  open_fight_history(data.path());
  EXPECT_EQ(names_in(data / "history"), std::vector<std::string>{fresh});
}

TEST(FightHistory, DeleteRemovesTheFileOnce) {
  Store store;
  ASSERT_EQ(store.history->save_fight_file(make_record("f", 1)), std::nullopt);
  ASSERT_EQ(ids_of(store.history->list_saved_fights()), std::vector<std::string>{"f"});
  LogCapture logs;
  EXPECT_EQ(store.history->delete_saved_fight("f"), std::nullopt);
  EXPECT_TRUE(logs.contains(Level::Info, "Fight deleted: f"));
  EXPECT_FALSE(fs::exists(store.file("f")));
  EXPECT_TRUE(store.history->list_saved_fights().empty());
  EXPECT_EQ(store.history->delete_saved_fight("f"),
            "Delete error: No such file or directory (os error 2)");
  // Still one after two deletes, since the failed one must not report a deletion.
  EXPECT_EQ(logs.count(Level::Info, "Fight deleted: f"), 1U);
}

TEST(FightHistory, DeleteNeverRemovesAFolder) {
  Store store;
  // Left empty on purpose: fs::remove would delete an empty folder without complaint, so the
  // refusal has to come from the history itself.
  fs::create_directory(store.file("f"));
  EXPECT_EQ(store.history->delete_saved_fight("f"), "Delete error: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(store.file("f")));
}

TEST(FightHistory, ListNewestFirstSkippingWhatIsNoFight) {
  Store store;
  store.put(make_record("old", 100));
  store.put(make_record("new", 300));
  store.put(make_record("negative", -5));
  // The id inside the record differs from the file name. The listing reports the stored id, as the
  // expected order shows.
  records::FightRecord renamed = make_record("stored_id", 200);
  write_file(store.file("file_name"), to_pretty_json(renamed));
  // Starts at 400, so it would head the list if a summary without details were accepted as a
  // fight.
  write_file(store.file("summary_only"), to_compact_json(fight_summary_of(make_record("s", 400))));
  write_file(store.file("broken"), "{");
  // This file and the next two start at 500, later than every real fight, so wrongly accepting one
  // would put it first.
  write_file(store.data / "history" / "caps.JSON", to_pretty_json(make_record("caps", 500)));
  write_file(store.data / "history" / ".json", to_pretty_json(make_record("dot", 500)));
  write_file(store.data / "history" / "x.json.bak", to_pretty_json(make_record("bak", 500)));
  fs::create_directory(store.file("folder"));

  auto fights = store.history->list_saved_fights();
  // Starts 300, 200, 100 and -5 in descending order; the negative one is compared as a signed
  // number and still listed. Of seven counted entries, summary_only, broken and the folder drop
  // out, leaving four.
  EXPECT_EQ(ids_of(fights), (std::vector<std::string>{"new", "stored_id", "old", "negative"}));
  EXPECT_EQ(fights[0], fight_summary_of(make_record("new", 300)));
  EXPECT_FALSE(fights[0].is_live);
  EXPECT_EQ(fights[0].member_jobs, std::vector<std::string>{"gladiator"});
  // Counted are the seven "*.json" entries, the folder among them.
  EXPECT_EQ(store.history->scan_history_folder().json_count, 7U);
}

TEST(FightHistory, EqualStartsKeepListingOrder) {
  Store store;
  for (const char* id : {"a", "b", "c", "d"}) store.put(make_record(id, 1000, id));
  // The expected order is whatever the directory gives, not the alphabet. It holds because nothing
  // changes in the folder between this walk and the listing, and because sorting must leave equal
  // starts in place.
  std::vector<std::string> listing;
  for (const auto& entry : fs::directory_iterator(store.data / "history")) {
    listing.push_back(entry.path().stem().string());
  }
  EXPECT_EQ(ids_of(store.history->list_saved_fights()), listing);
}

TEST(FightHistory, SecondListReadsNoFileUntilTheFolderChanges) {
  Store store;
  store.put(make_record("f", 1, "First"));
  const auto written = fs::last_write_time(store.file("f"));
  ASSERT_EQ(store.history->list_saved_fights().at(0).boss_name, "First");

  // Same count, same newest time: the cache is trusted and no file is read.
  store.put(make_record("f", 1, "Changed by hand"));
  // Puts back the old time after the rewrite. With one file and the same newest time, the
  // signature matches the cached one, so the old name is the proof that no file was read.
  fs::last_write_time(store.file("f"), written);
  EXPECT_EQ(store.history->list_saved_fights().at(0).boss_name, "First");

  // A new file changes the count.
  store.put(make_record("g", 2));
  EXPECT_EQ(ids_of(store.history->list_saved_fights()), (std::vector<std::string>{"g", "f"}));
  // The changed count made the history read again, so the edit hidden from the previous listing
  // now shows.
  EXPECT_EQ(store.history->list_saved_fights().at(1).boss_name, "Changed by hand");
}

TEST(FightHistory, SaveAndDeleteDropTheCache) {
  Store store;
  ASSERT_EQ(store.history->save_fight_file(make_record("f", 1, "First")), std::nullopt);
  ASSERT_EQ(store.history->list_saved_fights().at(0).boss_name, "First");
  // Taken after the listing filled the cache, so it is the time the cached signature was built
  // from.
  const auto written = fs::last_write_time(store.file("f"));
  ASSERT_EQ(store.history->save_fight_file(make_record("f", 1, "Second")), std::nullopt);
  fs::last_write_time(store.file("f"), written);  // the signature alone would not see it
  EXPECT_EQ(store.history->list_saved_fights().at(0).boss_name, "Second");
}

TEST(FightHistory, MissingFolder) {
  Store store;
  fs::remove_all(store.data / "history");
  EXPECT_TRUE(store.history->list_saved_fights().empty());
  // A missing folder gives the default signature, not an error, matching the empty listing.
  EXPECT_EQ(store.history->scan_history_folder(), HistorySignature{});
  // Saving does not recreate the folder; only opening does. If it is removed while the program
  // runs, saves fail until the history is opened again.
  EXPECT_EQ(store.history->save_fight_file(make_record("f", 1)),
            "Write error: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(store.data / "history"));
}

TEST(FightHistory, SaveOverAFolderFailsAndLeavesNoTemporary) {
  Store store;
  fs::create_directory(store.file("f"));
  // Makes the folder non-empty, so it could not be cleared away simply to make room for the file.
  write_file(store.file("f") / "inside", "x");
  EXPECT_EQ(store.history->save_fight_file(make_record("f", 1)),
            "Write error: Is a directory (os error 21)");
  // The failed save must remove its own temporary, or its name would appear here beside f.json.
  EXPECT_EQ(names_in(store.data / "history"), std::vector<std::string>{"f.json"});
}

TEST(FightHistory, SaveInterruptedBeforeTheRenameKeepsTheOldFileAndHidesTheTemporary) {
  Store store;
  ASSERT_EQ(store.history->save_fight_file(make_record("f", 1, "Good")), std::nullopt);
  fs::path temp = base::temporary_path_for(store.file("f"));
  // Writes just the first 40 characters, as a save cut off midway would leave them. The real file
  // is untouched because only the rename replaces it.
  ASSERT_EQ(
      base::write_temporary_file(temp, to_pretty_json(make_record("f", 1, "Ne")).substr(0, 40)),
      std::nullopt);
  auto loaded = store.history->load_saved_fight("f");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->boss_name, "Good");
  EXPECT_EQ(ids_of(store.history->list_saved_fights()), std::vector<std::string>{"f"});
  EXPECT_EQ(store.history->scan_history_folder().json_count, 1U);
}

// Fills the folder with `count` readable fights "fill_<i>" starting at 1000 + i.
void fill(const Store& store, int count) {
  // Starts run from 1000 to 1000 + count - 1, so fill_0 is the oldest filler. Tests pick starts
  // below 1000 to be older than all of them and 5000 to be newer.
  for (int i = 0; i < count; ++i) store.put(make_record("fill_" + std::to_string(i), 1000 + i));
}

// 500 files plus the new one make 501, one over the limit of 500, so exactly one goes. The new
// fight gets no protection: with start 10 or -1 it is older than fill_0 at 1000 and is itself
// removed, though the save still returns success.
TEST(FightHistoryPrune, FiveHundredAndOneRemovesTheOldest) {
  struct Case {
    const char* name;
    std::int64_t new_start;
    std::string removed;
  };
  const Case cases[] = {
      {"new fight is newer", 5000, "fill_0"},
      {"new fight is the oldest", 10, "new"},
      {"negative start is the oldest", -1, "new"},
  };
  for (const Case& c : cases) {
    Store store;
    fill(store, 500);
    LogCapture logs;
    ASSERT_EQ(store.history->save_fight_file(make_record("new", c.new_start)), std::nullopt)
        << c.name;
    EXPECT_EQ(store.history->scan_history_folder().json_count, 500U) << c.name;
    EXPECT_FALSE(fs::exists(store.file(c.removed))) << c.name;
    const std::string pruned = "Pruned old fight " + store.file(c.removed).string();
    EXPECT_EQ(logs.count(Level::Info, pruned), 1U) << c.name;
    // Exactly two lines in this order: the save is reported before the pruning, even when the
    // pruned file is the one just saved.
    auto lines = logs.lines_of(kFightHistoryTarget);
    ASSERT_EQ(lines.size(), 2U) << c.name;
    EXPECT_EQ(lines[0].text, "Fight saved: new") << c.name;
    EXPECT_EQ(lines[1].text, pruned) << c.name;
    EXPECT_EQ(store.history->list_saved_fights().size(), 500U) << c.name;
  }
}

TEST(FightHistoryPrune, NothingRemovedCases) {
  struct Case {
    const char* name;
    int filled;
    std::function<void(const Store&)> extra;
  };
  // Each case ends with at most 500 readable fights. Overwriting "new" stays at 499 + 1 = 500.
  // With fill_0 damaged there are 501 files but 500 readable ones, so an unreadable file neither
  // gets removed nor pushes another out.
  const Case cases[] = {
      {"500 with the new one", 499, [](const Store&) {}},
      {"overwrite keeps the count", 499, [](const Store& s) { s.put(make_record("new", 1)); }},
      {"one file unreadable as a summary", 500,
       [](const Store& s) { write_file(s.file("fill_0"), "{\"id\":\"fill_0\"}"); }},
      {"temporaries are not counted", 499,
       [](const Store& s) {
         // Start 0 would make this the oldest fight, so it would be the first to go if temporaries
         // took part in pruning.
         write_file(base::temporary_path_for(s.file("x")), to_pretty_json(make_record("x", 0)));
       }},
  };
  for (const Case& c : cases) {
    Store store;
    fill(store, c.filled);
    c.extra(store);
    LogCapture logs;
    ASSERT_EQ(store.history->save_fight_file(make_record("new", 5000)), std::nullopt) << c.name;
    // Any pruning would add a second line, so this covers every file, not just the one checked
    // below.
    EXPECT_EQ(logs.lines_of(kFightHistoryTarget).size(), 1U) << c.name;  // "Fight saved" only
    EXPECT_TRUE(fs::exists(store.file("fill_1"))) << c.name;
  }
}

TEST(FightHistoryPrune, SummaryOnlyFileCanBePrunedThoughNotListed) {
  Store store;
  fill(store, 499);
  // Pruning needs only the summary fields, while listing also requires the details. This file
  // therefore counts as a candidate, with the oldest start of all, yet never appears in the list.
  write_file(store.file("summary_only"), to_compact_json(fight_summary_of(make_record("s", 1))));
  ASSERT_EQ(store.history->list_saved_fights().size(), 499U);
  LogCapture logs;
  ASSERT_EQ(store.history->save_fight_file(make_record("new", 5000)), std::nullopt);
  EXPECT_FALSE(fs::exists(store.file("summary_only")));
  // 499 fillers, the summary and the new fight made 501. Removing the summary leaves 500, all of
  // them listable.
  EXPECT_EQ(store.history->scan_history_folder().json_count, 500U);
  EXPECT_EQ(store.history->list_saved_fights().size(), 500U);
}

TEST(FightHistoryPrune, EqualStartsRemoveTheOneListedFirst) {
  Store store;
  fill(store, 499);
  store.put(make_record("twin_a", 1));
  store.put(make_record("twin_b", 1));
  std::string first_listed;
  for (const auto& entry : fs::directory_iterator(store.data / "history")) {
    std::string stem = entry.path().stem().string();
    if (stem.starts_with("twin_")) {
      first_listed = stem;
      break;
    }
  }
  ASSERT_EQ(store.history->save_fight_file(make_record("new", 5000)), std::nullopt);
  EXPECT_FALSE(fs::exists(store.file(first_listed)));
  EXPECT_EQ(store.history->scan_history_folder().json_count, 500U);
}

TEST(FightHistoryPrune, FolderNamedLikeAFightIsCountedButNeverPruned) {
  Store store;
  fill(store, 499);
  // A folder named like a fight file is counted but can be neither read nor removed, so
  // it never becomes a candidate; an extra old fight makes 501 candidates.
  store.put(make_record("oldest", 1));
  fs::create_directory(store.file("folder"));
  LogCapture logs;
  // The folder brings the entries to 502, but the excess is measured on readable fights: 499 +
  // oldest + new = 501, so one is removed and the folder stays.
  ASSERT_EQ(store.history->save_fight_file(make_record("new", 5000)), std::nullopt);
  EXPECT_FALSE(fs::exists(store.file("oldest")));
  EXPECT_TRUE(fs::is_directory(store.file("folder")));
  EXPECT_EQ(logs.count(Level::Info, "Pruned old fight " + store.file("oldest").string()), 1U);
}

}  // namespace
}  // namespace korvane::history
