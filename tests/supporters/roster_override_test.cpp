/*
 * Checks how a local roster file in the data folder is loaded and what is logged about it. The
 * first test puts different things at the file's path and loads twice, comparing the result and
 * the full list of log lines; the second hands the loader to the shared refusal checks, with a
 * callback that turns its result into text. The loader is given only the folder, so the file's
 * name has to match the one it looks for.
 */
#include "supporters/roster_override.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "supporters/roster_files.h"

namespace korvane::supporters {
namespace {

using logging::Level;
using testing::CapturedLine;
using testing::LogCapture;
using testing::TempDir;

TEST(RosterOverride, ReadsTheFileAfreshAndReportsWhatItFound) {
  enum class Content { Missing, Valid, MagicOnly, Garbage, Folder };
  struct Case {
    const char* name;
    Content content;
    std::optional<std::size_t> entries;
    // A function because the expected text holds the path, which is known only once the case has
    // its temporary folder.
    std::function<std::vector<CapturedLine>(const std::string& path)> lines;
  };
  const Case cases[] = {
      {"no file", Content::Missing, std::nullopt,
       [](const std::string&) { return std::vector<CapturedLine>{}; }},
      {"three distinct hashes, one listed twice", Content::Valid, 3,
       [](const std::string& path) {
         return std::vector<CapturedLine>{
             {Level::Info, std::string(kAppLogTarget),
              "Supporter roster OVERRIDE in use: 3 entries from " + path +
                  " \u2014 delete the file to go back to the published roster"}};
       }},
      {"KVPR alone", Content::MagicOnly, std::nullopt,
       [](const std::string& path) {
         return std::vector<CapturedLine>{
             {Level::Warn, std::string(kAppLogTarget),
              path + " is not a supporter roster \u2014 rebuild it with `kvt-roster names.txt -o " +
                  path + "`"}};
       }},
      {"another file format", Content::Garbage, std::nullopt,
       [](const std::string& path) {
         return std::vector<CapturedLine>{
             {Level::Warn, std::string(kAppLogTarget),
              path + " is not a supporter roster \u2014 rebuild it with `kvt-roster names.txt -o " +
                  path + "`"}};
       }},
      {"a folder of that name is refused", Content::Folder, std::nullopt,
       [](const std::string& path) {
         return std::vector<CapturedLine>{
             {Level::Warn, std::string(kAppLogTarget),
              "Refused to read " + path + ": Is a directory (os error 21)"}};
       }},
  };
  for (const Case& c : cases) {
    TempDir data;
    const std::filesystem::path path = data / "patrons-local.bin";
    switch (c.content) {
      case Content::Missing:
        break;
      case Content::Valid:
        // Four hashes are written and 5 comes twice, so the roster holds 5, 6 and 7: three
        // entries.
        testing::write_file(path, testing::roster_file({5, 6, 5, 7}).bytes());
        break;
      case Content::MagicOnly:
        // The right magic with no version, salt or count after it, so a check of the first four
        // bytes alone would not be enough.
        testing::write_file(path, "KVPR");
        break;
      case Content::Garbage:
        testing::write_file(path, "\x89PNG\r\n\x1a\n and more");
        break;
      case Content::Folder:
        std::filesystem::create_directory(path);
        break;
    }
    // Every call reads the file again and says so again.
    for (int call = 0; call < 2; ++call) {
      // A new capture for each call keeps the first call's lines out of the second comparison.
      LogCapture logs;
      const std::optional<SupporterRoster> roster = load_roster_override(data.path());
      // Stops here on a mismatch, since the next check dereferences c.entries whenever a roster
      // came back.
      ASSERT_EQ(roster.has_value(), c.entries.has_value()) << c.name;
      if (roster) {
        EXPECT_EQ(roster->key_hashes.size(), *c.entries) << c.name;
      }
      EXPECT_EQ(logs.lines(), c.lines(path.string())) << c.name;
    }
    // The file is never changed or removed.
    EXPECT_EQ(std::filesystem::exists(path), c.content != Content::Missing) << c.name;
  }
}

TEST(RosterOverride, RefusedFilesAreNamedAndGiveNoOverride) {
  testing::expect_refusals({
      .relative = std::string(kRosterOverrideFileName),
      .cap = kMaxRosterOverrideBytes,
      .good_bytes = testing::roster_file({5, 6}).bytes(),
      .target = kAppLogTarget,
      .read =
          [](const std::filesystem::path& data) {
            const std::optional<SupporterRoster> roster = load_roster_override(data);
            // The count is part of the text, so a file that loads but loses an entry does not pass
            // for the good one.
            return roster ? std::to_string(roster->key_hashes.size()) + " entries" : "none";
          },
      .good = "2 entries",
      .refused = [](testing::FileKind) { return std::string("none"); },
  });
}

}  // namespace
}  // namespace korvane::supporters
