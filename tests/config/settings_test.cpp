/*
 * Tests the settings store, a string-to-string map kept in settings.json in a data folder.
 * load_settings reads that file or, on a first start, takes over an earlier application's settings
 * found through APPDATA; settings_set and clear_settings change the map and write the whole file
 * again. Loading leaves a file that is already there as it is, and a change that can't be saved
 * lives on in memory. Saves go through a temporary that is renamed into place, so several tests
 * plant leftovers or block the write. A restart is played by calling load_settings again on the
 * same folder.
 */
#include "config/settings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "base/atomic_file.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;
using korvane::logging::Level;
using korvane::testing::LogCapture;
using korvane::testing::read_file;
using korvane::testing::TempDir;
using korvane::testing::write_file;

// Points APPDATA at a value (or unsets it) for one test and puts the old value back.
class ScopedAppData {
 public:
  // Copies the old value before changing the variable, because setenv may invalidate what getenv
  // returned. The environment belongs to the whole process, so two of these may be nested but not
  // used from different threads.
  explicit ScopedAppData(const char* value) {
    if (const char* old = std::getenv("APPDATA")) saved_ = old;
    if (value != nullptr) {
      setenv("APPDATA", value, 1);
    } else {
      unsetenv("APPDATA");
    }
  }
  ~ScopedAppData() {
    if (saved_) {
      setenv("APPDATA", saved_->c_str(), 1);
    } else {
      unsetenv("APPDATA");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// A data folder and an APPDATA folder, the latter optionally holding the old file.
struct Folders {
  TempDir data;
  TempDir appdata;
  // Must come after appdata, whose path it reads; being last, it is also destroyed first, so
  // APPDATA is restored before the folder it names goes away.
  ScopedAppData env{appdata.path().c_str()};

  fs::path settings() const { return data / "settings.json"; }
  void write_legacy(std::string_view text) const {
    fs::create_directories(appdata / "Morvith");
    write_file(appdata.path() / "Morvith" / "settings.properties", text);
  }
};

constexpr const char* kMigrated = "Migrated 2 settings from the earlier application";
// Two of the five lines are settings, hence the 2 in kMigrated. window.x=1=2 splits at its first
// equals sign, and the last line has none and is skipped.
constexpr std::string_view kFiveLines =
    "# comment\n"
    "!bang comment\n"
    "dpsMeter.language = ko\n"
    "window.x=1=2\n"
    "no separator here\n";

TEST(LoadSettings, FileCases) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no settings.json
    SettingsEntries expected;
    std::string file_after;
  };
  // A file counts as a whole or not at all: a missing brace, trailing text, a byte-order mark or
  // one value that isn't a string leaves the store empty, even where a good member came first.
  // Loading doesn't tidy the file either, so blanks, duplicate keys and escapes stay as written; a
  // missing file alone is created, as {}.
  const Case cases[] = {
      {"missing", std::nullopt, {}, "{}"},
      {"empty object", "{}", {}, "{}"},
      {"strings", R"({"a": "1", "b": ""})", {{"a", "1"}, {"b", ""}}, R"({"a": "1", "b": ""})"},
      {"blanks around", " \r\n\t{\"a\":\"1\"}\n ", {{"a", "1"}}, " \r\n\t{\"a\":\"1\"}\n "},
      {"duplicate key keeps the later",
       R"({"k":"old","k":"new"})",
       {{"k", "new"}},
       R"({"k":"old","k":"new"})"},
      {"escapes decoded",
       R"({"t\u00e9\"":"a\nb"})",
       {{"t\xC3\xA9\"", "a\nb"}},
       R"({"t\u00e9\"":"a\nb"})"},
      {"malformed", R"({"a":"1")", {}, R"({"a":"1")"},
      {"trailing characters", R"({"a":"1"} x)", {}, R"({"a":"1"} x)"},
      {"second value", R"({"a":"1"}{})", {}, R"({"a":"1"}{})"},
      {"number value", R"({"a":1})", {}, R"({"a":1})"},
      {"null value", R"({"a":null})", {}, R"({"a":null})"},
      {"nested value", R"({"a":{"b":"c"}})", {}, R"({"a":{"b":"c"}})"},
      {"not an object", R"(["a"])", {}, R"(["a"])"},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\":\"1\"}", {}, "\xEF\xBB\xBF{\"a\":\"1\"}"},
      {"invalid UTF-8", "{\"a\":\"\xFF\"}", {}, "{\"a\":\"\xFF\"}"},
      {"empty file", "", {}, ""},
  };
  for (const Case& c : cases) {
    Folders folders;
    if (c.file) write_file(folders.settings(), *c.file);
    LogCapture logs;
    auto store = load_settings(folders.data.path());
    EXPECT_EQ(settings_entries(*store), c.expected) << c.name;
    EXPECT_EQ(read_file(folders.settings()), c.file_after) << c.name;
    // A regular file with unusable content is passed over in silence; the notice tested further
    // down is for files refused for their type or size.
    EXPECT_TRUE(logs.lines_of(kSettingsTarget).empty()) << c.name;
  }
}

TEST(LoadSettings, MigrationCases) {
  const SettingsEntries kTwo = {{"dpsMeter.language", "ko"}, {"window.x", "1=2"}};
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::optional<std::string_view> legacy;
    SettingsEntries expected;
    bool reported;
    bool file_rewritten;  // else the file keeps `file`
  };
  // Whether settings.json exists decides, not what it holds. The three cases without a migrated
  // setting still write {}, so a later start finds a file and doesn't turn to the old one again.
  // One invalid byte makes the whole old file count for nothing.
  const Case cases[] = {
      {"first start", std::nullopt, kFiveLines, kTwo, true, true},
      // A settings file of this program, even an empty or unusable one, is never replaced
      // by the earlier application's settings: "{}" is what a reset of every setting leaves.
      {"empty settings file", "{}", kFiveLines, {}, false, false},
      {"unusable settings file", R"({"a":1})", kFiveLines, {}, false, false},
      {"settings present", R"({"a":"1"})", kFiveLines, {{"a", "1"}}, false, false},
      {"only comments", std::nullopt, "# a\n! b\n\n", {}, false, true},
      {"old file not UTF-8", std::nullopt, "k=\xFF\n", {}, false, true},
      {"no old file", std::nullopt, std::nullopt, {}, false, true},
  };
  for (const Case& c : cases) {
    Folders folders;
    if (c.file) write_file(folders.settings(), *c.file);
    if (c.legacy) folders.write_legacy(*c.legacy);
    LogCapture logs;
    auto store = load_settings(folders.data.path());
    EXPECT_EQ(settings_entries(*store), c.expected) << c.name;
    EXPECT_EQ(logs.count(Level::Info, kMigrated), c.reported ? 1U : 0U) << c.name;
    if (c.file_rewritten) {
      // Compared with settings_file_text rather than a literal, as the order of the two members
      // follows the map.
      EXPECT_EQ(read_file(folders.settings()), settings_file_text(c.expected)) << c.name;
    } else {
      EXPECT_EQ(read_file(folders.settings()), *c.file) << c.name;
    }
  }
}

TEST(LoadSettings, FirstStartMigratesOnceThenReadsTheWrittenFile) {
  Folders folders;
  folders.write_legacy(kFiveLines);
  LogCapture logs;
  // This load writes settings.json, so the next one reads that file and the message appears once.
  auto language_store = load_settings(folders.data.path());
  auto store = load_settings(folders.data.path());
  EXPECT_EQ(logs.count(Level::Info, kMigrated), 1U);
  EXPECT_EQ(settings_get(*store, "dpsMeter.language"), "ko");
  EXPECT_EQ(settings_get(*store, "window.x"), "1=2");
}

TEST(LoadSettings, AResetStaysAResetOverRestarts) {
  Folders folders;
  folders.write_legacy(kFiveLines);
  auto first = load_settings(folders.data.path());
  ASSERT_EQ(settings_get(*first, "dpsMeter.language"), "ko");
  // Leaves a file holding {}, which is what tells the later loads that the first start is over.
  clear_settings(*first);

  LogCapture logs;
  // Set-up loads twice per start; neither load of the next two starts brings the old back.
  for (int load = 0; load < 4; ++load) {
    auto store = load_settings(folders.data.path());
    EXPECT_TRUE(settings_entries(*store).empty()) << load;
  }
  EXPECT_EQ(logs.count(Level::Info, kMigrated), 0U);
  EXPECT_EQ(read_file(folders.settings()), "{}");

  auto store = load_settings(folders.data.path());
  // A change after the reset saves that one setting; the migrated ones don't come back with it.
  ASSERT_TRUE(settings_set(*store, "dpsMeter.autoUpload", "true"));
  EXPECT_EQ(settings_entries(*load_settings(folders.data.path())),
            (SettingsEntries{{"dpsMeter.autoUpload", "true"}}));
}

TEST(LoadSettings, NoMigrationWithoutAUsableAppData) {
  struct Case {
    const char* name;
    const char* appdata;
  };
  const Case cases[] = {{"unset", nullptr}, {"not UTF-8", "/tmp/\xFF"}};
  for (const Case& c : cases) {
    Folders folders;
    folders.write_legacy(kFiveLines);
    // Overrides the value folders set, under which the old file would be found. Declared later, it
    // is destroyed first, so the two restore APPDATA in the right order.
    ScopedAppData env(c.appdata);
    auto store = load_settings(folders.data.path());
    EXPECT_TRUE(settings_entries(*store).empty()) << c.name;
  }
}

TEST(ParseLegacyProperties, Lines) {
  struct Case {
    const char* name;
    std::string_view text;
    SettingsEntries expected;
  };
  // Lines are trimmed before the comment test, so an indented # still marks a comment, while a #
  // after the equals sign belongs to the value. The trimmed blanks include U+3000 and U+00A0. A
  // backslash is an ordinary character: it neither joins the next line nor begins an escape.
  const Case cases[] = {
      {"five lines", kFiveLines, {{"dpsMeter.language", "ko"}, {"window.x", "1=2"}}},
      {"empty key", "=value\n", {{"", "value"}}},
      {"empty value", "key=\n", {{"key", ""}}},
      {"CRLF and last line without line feed", "a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"later line wins", "a=1\na=2\n", {{"a", "2"}}},
      {"Unicode blanks trimmed", "\xE3\x80\x80k\xE3\x80\x80=\xC2\xA0v\xC2\xA0\n", {{"k", "v"}}},
      {"comment marks only at the start", "  # x=1\nk=#v\n", {{"k", "#v"}}},
      {"no escapes or continuations", "a=x\\\nb\\u0041=y\n", {{"a", "x\\"}, {"b\\u0041", "y"}}},
      {"colon is no separator", "a:1\n", {}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_legacy_properties(c.text), c.expected) << c.name;
  }
}

TEST(SettingsFileText, IndentedForm) {
  struct Case {
    const char* name;
    SettingsEntries entries;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {}, "{}"},
      {"one", {{"dpsMeter.language", "ko"}}, "{\n  \"dpsMeter.language\": \"ko\"\n}"},
      {"escaped", {{"q\"\\\t\x01", "\xC3\xA9/"}}, "{\n  \"q\\\"\\\\\\t\\u0001\": \"\xC3\xA9/\"\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(settings_file_text(c.entries), c.expected) << c.name;

  // Several members: one per line, "," at the end of all but the last, in map order.
  SettingsEntries two = {{"a", "1"}, {"b", "2"}};
  std::string text = settings_file_text(two);
  EXPECT_TRUE(text == "{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}" ||
              text == "{\n  \"b\": \"2\",\n  \"a\": \"1\"\n}")
      << text;
}

TEST(SettingsSet, ChangesRewriteTheFileUnchangedValuesDoNot) {
  Folders folders;
  auto store = load_settings(folders.data.path());
  // A day back is far beyond the granularity of file times, so a rewrite is sure to show as a
  // different time.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);

  EXPECT_TRUE(settings_set(*store, "dpsMeter.language", "ko"));
  EXPECT_EQ(read_file(folders.settings()), "{\n  \"dpsMeter.language\": \"ko\"\n}");

  // The file's time is set back so that the unchanged value below can be seen to cause no write.
  fs::last_write_time(folders.settings(), old_time);
  EXPECT_FALSE(settings_set(*store, "dpsMeter.language", "ko"));
  EXPECT_EQ(fs::last_write_time(folders.settings()), old_time);

  EXPECT_TRUE(settings_set(*store, "dpsMeter.language", "en"));
  EXPECT_NE(fs::last_write_time(folders.settings()), old_time);
  EXPECT_EQ(read_file(folders.settings()), "{\n  \"dpsMeter.language\": \"en\"\n}");

  EXPECT_TRUE(settings_set(*store, "", ""));  // a new key with an empty value is a change
  EXPECT_EQ(settings_get(*store, ""), "");
  EXPECT_EQ(settings_entries(*load_settings(folders.data.path())), settings_entries(*store));
}

TEST(SettingsSet, FailedWriteKeepsTheValueInMemoryAndTheFileAsItWas) {
  Folders folders;
  auto store = load_settings(folders.data.path());
  // Since the load, "settings.json" has become something that cannot be written.
  fs::remove(folders.settings());
  // A file can't be renamed over a directory, so the save must fail. The entry inside keeps the
  // directory from being empty and shows afterwards that nothing was deleted.
  fs::create_directory(folders.settings());
  write_file(folders.settings() / "keep", "x");
  LogCapture logs;
  const SettingChange change = settings_set(*store, "dpsMeter.autoUpload", "true");
  EXPECT_TRUE(change.changed);
  EXPECT_FALSE(change.saved);
  EXPECT_EQ(settings_get(*store, "dpsMeter.autoUpload"), "true");
  auto warnings = logs.lines_of("korvane_dps_meter_lib::config::settings");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, Level::Warn);
  EXPECT_TRUE(warnings[0].text.starts_with("Could not write " + folders.settings().string() + ": "))
      << warnings[0].text;
  logs.clear();
  // The value is compared with the map and not with the file, so repeating it after a failed save
  // counts as no change.
  EXPECT_FALSE(settings_set(*store, "dpsMeter.autoUpload", "true"));  // no write, no warning
  EXPECT_TRUE(logs.lines_of("korvane_dps_meter_lib::config::settings").empty());
  EXPECT_EQ(read_file(folders.settings() / "keep"), "x");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folders.data.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});  // no temporary left behind
}

// A "settings.json" that is not a regular file or is above the cap is refused at once; the
// store starts empty, names it once at WARN (nothing when loaded quietly) and never replaces
// it: a change stays in memory and is not saved, so whatever the file holds is still there at
// the next start.
TEST(SettingsStore, RefusedFilesAreKeptAsTheyAreAndNamedOnce) {
  // place_file puts one kind of file at the path, given the cap and the text a good file would
  // hold. The Good kind goes through the same steps as a control that must load, save and clear.
  for (testing::FileKind kind : testing::kFileKinds) {
    Folders folders;
    testing::place_file(folders.settings(), kind, kMaxSettingsFileBytes, R"({"a":"1"})");
    const std::string_view name = testing::file_kind_name(kind);
    // Looks at the path itself without following a link, so a link replaced by a regular file
    // would show as a changed type below.
    const fs::file_type type = fs::symlink_status(folders.settings()).type();
    const bool good = kind == testing::FileKind::Good;
    const std::string notice = testing::refusal_warning(folders.settings(), kind) +
                               "; it is kept as it is, and setting changes last only until the "
                               "meter closes";
    LogCapture logs(Level::Warn);
    // The quiet load goes first, so a notice it logged couldn't be mistaken for the one the second
    // load owes.
    auto quiet = load_settings(folders.data.path(), LoadNotices::Quiet);
    EXPECT_TRUE(logs.lines().empty()) << name;
    auto store = load_settings(folders.data.path());
    std::vector<testing::CapturedLine> expected;
    if (good) {
      EXPECT_EQ(settings_entries(*store), (SettingsEntries{{"a", "1"}})) << name;
      EXPECT_EQ(store->kept_file_notice(), std::nullopt) << name;
    } else {
      EXPECT_TRUE(settings_entries(*store).empty()) << name;
      // The notice stays with the store after loading, where other code can ask for it; it has the
      // same text as the log line.
      EXPECT_EQ(store->kept_file_notice(), notice) << name;
      expected.push_back({Level::Warn, std::string(kSettingsTarget), notice});
    }
    EXPECT_EQ(logs.lines(), expected) << name;

    logs.clear();
    const SettingChange change = settings_set(*store, "b", "2");
    EXPECT_TRUE(change.changed) << name;
    EXPECT_EQ(change.saved, good) << name;
    EXPECT_EQ(settings_get(*store, "b"), "2") << name;
    // Clearing must respect the refused file too: no write, and no second warning.
    clear_settings(*store);
    EXPECT_TRUE(logs.lines().empty()) << name;
    EXPECT_EQ(fs::symlink_status(folders.settings()).type(), type) << name;
    if (kind == testing::FileKind::SparseOverCap) {
      EXPECT_EQ(fs::file_size(folders.settings()), kMaxSettingsFileBytes + 1) << name;
    }
    if (good) {
      EXPECT_EQ(read_file(folders.settings()), "{}") << name;
    }
  }
}

// A value the file cannot hold is refused with the store's own reason: the store and the file
// stay as they were, so the next start reads every setting back (a file above the cap would be
// refused there, and the first change after it would have replaced it).
TEST(SettingsSet, AChangeThatWouldOutgrowTheFileIsRefused) {
  Folders folders;
  auto store = load_settings(folders.data.path());
  ASSERT_TRUE(settings_set(*store, "dpsMeter.theme", "dark"));
  const std::string before = read_file(folders.settings());
  // The file with a member "big" of n value bytes: the text without it, the member's line.
  const std::size_t fixed = settings_file_text({{"dpsMeter.theme", "dark"}, {"big", ""}}).size();
  // Each x takes one byte in JSON, unescaped, so the file is fixed plus the value's length. With
  // fits bytes it comes to exactly the cap, and one byte more is too many.
  const std::size_t fits = kMaxSettingsFileBytes - fixed;
  struct Case {
    const char* what;
    std::size_t value_bytes;
    bool refused;
  };
  // The refused cases come first, since they compare the file with before; the accepted one
  // changes it.
  const Case cases[] = {
      {"5 MiB", std::size_t{5} << 20, true},
      {"one byte above the cap", fits + 1, true},
      {"exactly the cap", fits, false},
  };
  for (const Case& c : cases) {
    const SettingChange change = settings_set(*store, "big", std::string(c.value_bytes, 'x'));
    if (c.refused) {
      EXPECT_FALSE(change.changed) << c.what;
      EXPECT_FALSE(change.saved) << c.what;
      // The size named is that of the whole file, other settings included, not of the value.
      EXPECT_EQ(change.refused,
                fmt::format("The settings would take {} bytes, more than the {} the settings "
                            "file may hold; the setting is left as it was",
                            fixed + c.value_bytes, kMaxSettingsFileBytes))
          << c.what;
      EXPECT_EQ(settings_get(*store, "big"), std::nullopt) << c.what;
      EXPECT_EQ(read_file(folders.settings()), before) << c.what;
    } else {
      EXPECT_TRUE(change.saved) << c.what;
      EXPECT_EQ(change.refused, std::nullopt) << c.what;
      EXPECT_EQ(fs::file_size(folders.settings()), kMaxSettingsFileBytes) << c.what;
    }
  }
  // A replaced value that would grow too large keeps the old one.
  EXPECT_TRUE(settings_set(*store, "big", "small"));
  // The key exists now, so a refusal has to leave its earlier value and not erase the key.
  EXPECT_TRUE(settings_set(*store, "big", std::string(std::size_t{5} << 20, 'x')).refused);
  EXPECT_EQ(settings_get(*store, "big"), "small");

  // The next start reads everything back, and one more change keeps it.
  auto restarted = load_settings(folders.data.path());
  EXPECT_EQ(settings_entries(*restarted),
            (SettingsEntries{{"dpsMeter.theme", "dark"}, {"big", "small"}}));
  EXPECT_TRUE(settings_set(*restarted, "dpsMeter.language", "ko"));
  EXPECT_EQ(settings_get(*load_settings(folders.data.path()), "dpsMeter.theme"), "dark");
}

// "settings.json" as a link to a private file elsewhere: the settings are read from it, but no
// change is written through the link nor in its place; the failure is logged. A link to a file
// inside the data folder is written through and keeps the file's mode.
TEST(SettingsStore, ALinkIsWrittenThroughOnlyInsideTheDataFolder) {
  for (const bool inside : {false, true}) {
    Folders folders;
    TempDir elsewhere;
    // Inside, the target sits in a subfolder, so being somewhere below the data folder is enough.
    const fs::path file = inside ? folders.data / "profiles" / "mine.json" : elsewhere / "p.json";
    fs::create_directories(file.parent_path());
    write_file(file, R"({"secret":"value"})");
    // An owner-only mode, so that a rewrite which gave the file default permissions would be
    // noticed.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(file, folders.settings());
    auto store = load_settings(folders.data.path());
    EXPECT_EQ(settings_get(*store, "secret"), "value") << inside;
    LogCapture logs(Level::Warn);
    const SettingChange change = settings_set(*store, "dpsMeter.theme", "dark");
    EXPECT_TRUE(change.changed) << inside;
    EXPECT_EQ(change.saved, inside) << inside;
    // The link itself must stay in both cases: inside, its target is what gets written; outside,
    // nothing is.
    EXPECT_TRUE(fs::is_symlink(folders.settings())) << inside;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << inside;
    if (inside) {
      EXPECT_TRUE(logs.lines().empty()) << inside;
      EXPECT_EQ(settings_entries(*load_settings(folders.data.path())), settings_entries(*store));
    } else {
      EXPECT_EQ(
          logs.lines(),
          (std::vector<testing::CapturedLine>{{Level::Warn, std::string(kSettingsTarget),
                                               "Could not write " + folders.settings().string() +
                                                   ": " + std::string(base::kLinkLeadsOutText)}}));
      EXPECT_EQ(read_file(file), R"({"secret":"value"})");
    }
  }
}

// A save killed before its rename leaves its temporary; the next save removes it.
TEST(SettingsStore, TheNextSaveClearsTheTemporariesOfKilledSaves) {
  Folders folders;
  auto store = load_settings(folders.data.path());
  for (int i = 0; i < 5; ++i) {
    // Cut-off JSON stands for a save that died halfway; nullopt means the temporary was written.
    ASSERT_EQ(base::write_temporary_file(base::temporary_path_for(folders.settings()), "{\"a"),
              std::nullopt);
  }
  ASSERT_TRUE(settings_set(*store, "k", "v"));
  std::vector<std::string> names;
  // One save clears all five, and its own temporary is gone too, having become the file.
  for (const auto& entry : fs::directory_iterator(folders.data.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST(SettingsSet, CreatesTheMissingDataFolder) {
  Folders folders;
  auto store = load_settings(folders.data / "nested");
  // Removes whatever the load created, so the save has to make the folder itself.
  fs::remove_all(folders.data / "nested");
  EXPECT_TRUE(settings_set(*store, "k", "v"));
  EXPECT_EQ(read_file(folders.data / "nested" / "settings.json"), "{\n  \"k\": \"v\"\n}");
}

TEST(SettingsStore, WriteInterruptedBeforeTheRenameKeepsTheLastGoodFile) {
  Folders folders;
  {
    auto store = load_settings(folders.data.path());
    settings_set(*store, "dpsMeter.language", "ko");
  }
  // The half-written text is under the temporary's name, so the load, which reads settings.json,
  // still finds the last complete save.
  ASSERT_EQ(
      base::write_temporary_file(base::temporary_path_for(folders.settings()), "{\"dpsMeter.lan"),
      std::nullopt);
  auto store = load_settings(folders.data.path());
  EXPECT_EQ(settings_entries(*store), (SettingsEntries{{"dpsMeter.language", "ko"}}));
}

TEST(SettingsStore, ClearWritesAnEmptyObject) {
  Folders folders;
  write_file(folders.settings(), R"({"a":"1","b":"2"})");
  auto store = load_settings(folders.data.path());
  // The map and the file are emptied together; the file stays as {} and isn't deleted, so the next
  // start doesn't count as a first one.
  clear_settings(*store);
  EXPECT_EQ(read_file(folders.settings()), "{}");
  EXPECT_EQ(settings_get(*store, "a"), std::nullopt);
  EXPECT_TRUE(settings_entries(*store).empty());
}

TEST(SettingsStore, ConcurrentChangesLeaveTheFileEqualToTheMap) {
  Folders folders;
  auto store = load_settings(folders.data.path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread owns one key and writes 0 to 9 in order, so its key must end at 9 whichever way
    // the threads interleave.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 10; ++i) {
        settings_set(*store, "key" + std::to_string(t), std::to_string(i));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // If a save could write an older copy of the map after a newer one, the file read here would
  // lack the last change.
  auto reread = load_settings(folders.data.path());
  EXPECT_EQ(settings_entries(*reread), settings_entries(*store));
  EXPECT_EQ(settings_get(*store, "key3"), "9");
}

}  // namespace
}  // namespace korvane::config
