/*
 * Checks how environment variables and small files on disk become folders, skill ids, numbers and
 * hotkeys. Environment lookups come from in-memory maps and files live in temporary folders, so
 * the results do not hang on the user's own settings. The folder tests fix both the order of the
 * candidates and which existing one wins. The parsing tests fix what is refused, and the hotkey
 * test shows that a refused text costs that one key its setting and leaves the others alone.
 */
#include "app/data_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/hotkey_settings.h"
#include "app/setting_numbers.h"
#include "live/packet_log_replay.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using korvane::testing::TempDir;
using korvane::testing::write_file;

// The lookup holds its own copy of the map, so it stays valid after the argument is gone. An unset
// variable gives nullopt while one set to nothing gives an empty string, which lets the cases tell
// the two apart.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ResolveDataDir, XdgDataHomeThenHomeThenTheCurrentFolder) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> vars;
    fs::path dir;
  };
  // An empty or relative XDG_DATA_HOME counts as unset and HOME is tried next. When HOME is
  // missing or empty too, the result is the bare current folder, without the application's own
  // folder name appended.
  const std::vector<Case> cases = {
      {"XDG_DATA_HOME",
       {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}},
       "/x/data/com.korvane.dps-meter"},
      {"relative XDG_DATA_HOME is ignored",
       {{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}},
       "/h/.local/share/com.korvane.dps-meter"},
      {"empty XDG_DATA_HOME",
       {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
       "/h/.local/share/com.korvane.dps-meter"},
      {"HOME only", {{"HOME", "/h"}}, "/h/.local/share/com.korvane.dps-meter"},
      {"neither", {}, "."},
      {"empty HOME", {{"HOME", ""}}, "."},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_data_dir(env_of(c.vars)), c.dir) << c.name;
}

TEST(FindResourceDataDir, TheFirstCandidateHoldingI18nSkillsInOrder) {
  TempDir root;
  const fs::path exe = root / "usr" / "bin";
  fs::create_directories(exe);
  // Pointing the user's data folder into the temporary root keeps a copy installed on the machine
  // out of the search.
  const EnvLookup env = env_of({{"XDG_DATA_HOME", (root / "home").string()}});
  // Marked folders stay in place, so the marks below run from the lowest priority to the highest:
  // each new one has to win over all those made before it.
  const auto mark = [](const fs::path& dir) { fs::create_directories(dir / "i18n" / "skills"); };
  EXPECT_EQ(find_resource_data_dir(exe, env), std::nullopt);

  // A candidate without "i18n/skills" is passed over.
  fs::create_directories(exe / "data" / "i18n" / "npcs");
  EXPECT_EQ(find_resource_data_dir(exe, env), std::nullopt);
  // The installed folder, then the user's before it, then those beside the program first.
  mark(root / "usr" / "share" / "korvane-dps-meter");
  // The installed folder is worked out from the program's own: usr/bin leads to usr/share.
  EXPECT_EQ(find_resource_data_dir(exe, env), root / "usr" / "share" / "korvane-dps-meter");
  mark(root / "home" / "korvane-dps-meter");
  EXPECT_EQ(find_resource_data_dir(exe, env), root / "home" / "korvane-dps-meter");
  mark(exe / ".." / "src" / "data");
  // Paths compare by their text, so the result must keep the ".." just as the candidate was built.
  EXPECT_EQ(find_resource_data_dir(exe, env), exe / ".." / "src" / "data");
  mark(exe / "_up_" / "src" / "data");
  EXPECT_EQ(find_resource_data_dir(exe, env), exe / "_up_" / "src" / "data");
  mark(exe / "data");
  EXPECT_EQ(find_resource_data_dir(exe, env), exe / "data");
}

TEST(ResourceDataCandidates, BesideTheProgramThenTheUsersThenTheInstalledFolder) {
  struct Case {
    std::string name;
    fs::path resource_folder;
    std::map<std::string, std::string> vars;
    std::vector<fs::path> installed;
  };
  // Without XDG_DATA_HOME and HOME the user's entry drops out and the list has one path. The
  // installed folder sits in "share" beside the program's folder, so /opt/k/bin gives
  // /opt/k/share, and an unknown folder "." gives ../share.
  const std::vector<Case> cases = {
      {"XDG_DATA_HOME",
       "/usr/bin",
       {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}},
       {"/x/data/korvane-dps-meter", "/usr/share/korvane-dps-meter"}},
      {"HOME only",
       "/usr/bin",
       {{"HOME", "/h"}},
       {"/h/.local/share/korvane-dps-meter", "/usr/share/korvane-dps-meter"}},
      {"no XDG data home", "/opt/k/bin", {}, {"/opt/k/share/korvane-dps-meter"}},
      {"executable folder unknown", ".", {}, {"../share/korvane-dps-meter"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_and_installed_resource_data_candidates(c.resource_folder, env_of(c.vars)),
              c.installed)
        << c.name;
  }

  // The whole search order: three folders relative to the program, two relative to the working
  // directory, then the user's and the installed one. Here the program's folder is /opt/k, so the
  // last is /opt/share.
  std::vector<fs::path> all = {"/opt/k/data", "/opt/k/_up_/src/data", "/opt/k/../src/data",
                               "src/data", "../src/data"};
  all.push_back("/h/.local/share/korvane-dps-meter");
  all.push_back("/opt/share/korvane-dps-meter");
  EXPECT_EQ(resource_data_candidates("/opt/k", env_of({{"HOME", "/h"}})), all);
}

TEST(LoadDotSkillIds, OneArrayOfSigned32BitWholeNumbersOrNothing) {
  struct Case {
    std::string text;
    std::optional<std::unordered_set<std::uint32_t>> ids;
  };
  // Numbers are read as signed 32-bit and stored as unsigned: -1 becomes 0xFFFFFFFF, while
  // 2147483648 is refused although it would fit the unsigned type. Duplicates collapse, and "[]"
  // gives an empty set, which differs from the nullopt of a refused text.
  const std::vector<Case> cases = {
      {"[7, 7, 8]", std::unordered_set<std::uint32_t>{7, 8}},
      {"[]", std::unordered_set<std::uint32_t>{}},
      {"\n [ 1 ,\t2 ] \n", std::unordered_set<std::uint32_t>{1, 2}},
      {"[-1]", std::unordered_set<std::uint32_t>{0xFFFFFFFFu}},
      {"[2147483647]", std::unordered_set<std::uint32_t>{2147483647u}},
      {"[2147483648]", std::nullopt},
      {"[-2147483649]", std::nullopt},
      {"[1.5]", std::nullopt},
      {"[7] [8]", std::nullopt},
      {"[7]x", std::nullopt},
      {"[\"7\"]", std::nullopt},
      {"7", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "dot_skill_ids.json", c.text);
    EXPECT_EQ(load_dot_skill_ids(dir.path()), c.ids) << c.text;
  }
  TempDir empty;
  EXPECT_EQ(load_dot_skill_ids(empty.path()), std::nullopt) << "missing file";
}

TEST(LoadDotSkillIds, RefusedFilesGiveNothing) {
  // Turns the result into a string for the shared refusal checks; an empty set would read "0 ids",
  // so it cannot pass for a refusal.
  const auto text = [](const std::optional<std::unordered_set<std::uint32_t>>& ids) {
    return ids ? std::to_string(ids->size()) + " ids" : std::string("none");
  };
  testing::expect_refusals({
      .relative = "dot_skill_ids.json",
      .cap = live::kMaxDotSkillIdsBytes,
      .good_bytes = "[7, 8]",
      .target = kAppTarget,
      .read = [&](const fs::path& folder) { return text(load_dot_skill_ids(folder)); },
      .good = "2 ids",
      .refused = [](testing::FileKind) { return std::string("none"); },
  });
}

TEST(ParseSettingI32, DecimalWithAnOptionalSignWithinRange) {
  // The whole text has to be the number: surrounding blanks, a second sign, a fraction, an
  // exponent or a hex prefix refuse it. Both ends of the range are accepted, and one past the
  // upper end is refused, not clamped.
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"0", 0},
      {"-9999", -9999},
      {"+12", 12},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_setting_i32(text), value) << text;
}

TEST(ReadHotkeySettings, EachKeyFallsBackOnItsOwn) {
  TempDir dir;
  auto settings = config::load_settings(dir.path());
  std::vector<std::string> parsed;
  // Records each text it is given and accepts a single combination, so any other text forces the
  // fallback.
  const HotkeyParser parser = [&parsed](std::string_view text) -> std::optional<HotkeySpec> {
    parsed.emplace_back(text);
    if (text == "Ctrl+Alt+Shift+R") return HotkeySpec{7, 0x52};
    return std::nullopt;
  };
  // Nothing is stored yet and the parser refuses empty text, so these are the three defaults.
  EXPECT_EQ(read_hotkey_settings(*settings, parser),
            (HotkeyChoice{{3, 0x52}, {3, 0x26}, {3, 0x4C}}));
  EXPECT_EQ(parsed, (std::vector<std::string>{"", "", ""})) << "unset keys parse as empty text";

  config::settings_set(*settings, "dpsMeter.hotkey", "Ctrl+Alt");
  config::settings_set(*settings, "dpsMeter.toggleWindowHotkey", "Ctrl+Alt+Shift+R");
  // The first key holds a text the parser refuses and keeps its default, the second takes the
  // parsed value, and the third is still unset.
  EXPECT_EQ(read_hotkey_settings(*settings, parser),
            (HotkeyChoice{{3, 0x52}, {7, 0x52}, {3, 0x4C}}));
}

}  // namespace
}  // namespace korvane::app
