/*
 * Checks how the presence texts are put together from live store state, language files, the NPC
 * table and the clock. The fixture writes small language files into a temporary folder; a test
 * then sets store state directly, calls compose and compares the resulting fields. Much of it
 * concerns falling back: from the chosen language to English to built-in names, and from a boss
 * fight or a dungeon to the server line. The later tests call the file loaders, the JSON filter
 * and the time zone helper on their own.
 */
#include "presence/presence_texts.h"

#include <gtest/gtest.h>

#include "presence/presence_loop.h"
#include "store/data_storage.h"
#include "support/hostile_files.h"
#include "support/scoped_env.h"
#include "support/store_state_access.h"
#include "support/temp_dir.h"

namespace korvane::presence {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The number under "ignored" shows that a member that is no text does not spoil the rest of the
// file. The class names differ from the built-in ones, so a test can tell which source was used.
constexpr std::string_view kEnglishUi = R"json({
  "presence": {"level": "Lv {level}", "inGame": "In game", "fighting": "Fighting {boss}",
               "tierExpedition": "Expedition", "tierConquestNormal": "Conquest (Normal)",
               "tierConquestHard": "Conquest (Hard)", "elyos": "Elyos", "asmodian": "Asmodian",
               "korea": "Korea", "taiwan": "Taiwan", "ignored": 5},
  "classes": {"ELEMENTALIST": "Spiritmaster", "FIGHTER": "Brawler"}
})json";
// Its "classes" is an array where an object belongs, which must leave the presence texts usable
// and send class names to the fallback. Its level text has no placeholder.
constexpr std::string_view kKoreanUi =
    R"({"presence": {"elyos": "천족", "korea": "한국", "level": "Level"}, "classes": []})";
// Family 60000x of four ids, 60004x of two, 60005x of nine.
constexpr std::string_view kEnglishDungeons = R"({
  "600001": {"name": "Krao Cave"}, "600002": {"name": "Krao Cave"},
  "600003": {"name": "Krao Cave", "difficulty": 3}, "600004": {"name": "Krao Cave"},
  "600041": {"name": "Fire Temple"}, "600042": {"name": "Fire Temple"},
  "600051": {"name": "Deep Vault"}, "600052": {}, "600053": {}, "600054": {}, "600055": {},
  "600056": {}, "600057": {}, "600058": {}, "+600059": {}, "60005x": {},
  "600061": {"name": 7}
})";

// The parent folder is created first because the temporary folder starts without "ui" and
// "dungeons".
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, text);
}

struct Local {
  std::optional<std::string> name;
  // 9 is an index without a class: it yields neither an image nor a class name.
  std::uint8_t class_index = 9;
  std::optional<std::int32_t> level;
  std::uint16_t server = 0;
};

class PresenceTextsTest : public ::testing::Test {
 protected:
  PresenceTextsTest() {
    write(dir_ / "ui/en.json", kEnglishUi);
    write(dir_ / "ui/ko.json", kKoreanUi);
    // Broken on purpose, so that asking for French has to take these texts from English.
    write(dir_ / "ui/fr.json", "{not json");
    write(dir_ / "ui/zh-Hans.json", R"({"presence": {"asmodian": "魔族"}})");
    write(dir_ / "dungeons/en.json", kEnglishDungeons);
    // Code 100 is the one boss that may be shown. The others each miss one condition: an empty
    // name, a dummy flag, no boss flag, or an id that is a dummy although its row does not say so.
    i18n::load_npc_table(npcs_, R"({"100": {"name": "Tahabata", "isBoss": true},
      "101": {"name": "", "isBoss": true}, "102": {"name": "Straw", "isBoss": true, "isDummy": true},
      "103": {"name": "Grunt"}, "2300229": {"name": "Built-in dummy", "isBoss": true}})");
  }

  // Puts the local player into the store the way compose looks for it. With a name, class and
  // level travel in the profile and the server is filed under that name. Without one, only the
  // class can be found, through entity id 7; the level and server of the case are then not stored.
  void set_local(const Local& local) {
    testing::write_state(store_, [&](store::detail::StoreState& s) {
      s.local_name = local.name;
      s.local_entity_id = 7;
      if (local.name) {
        s.local_profile = store::LocalProfile{*local.name, local.class_index, local.level};
        // 0 means that no server is known, so no entry is made.
        if (local.server != 0) s.server_id_by_name[*local.name] = local.server;
      } else {
        s.classes[7] = local.class_index;
      }
    });
  }

  // The default offset of 8 hours makes server 1001 a Taiwan server. Without the folder no
  // language file can be read, which leaves the built-in names.
  ActivityContent compose(std::string language, std::int64_t offset = 8 * 3600,
                          bool with_folder = true) {
    PresenceInputs in;
    in.language = std::move(language);
    if (with_folder) in.resource_data_dir = dir_.path();
    in.store = &store_;
    in.npcs = npcs_;
    in.now_ms = now_ms_;
    in.utc_offset_s = offset;
    return compose_activity_content(in);
  }

  TempDir dir_;
  store::DataStorage store_;
  i18n::NpcTable npcs_;
  // Fixed, so that the age of a hit is exact to the millisecond.
  std::int64_t now_ms_ = 1'700'000'000'000;
};

TEST_F(PresenceTextsTest, CharacterLineFromNameClassAndLevel) {
  struct Case {
    const char* what;
    Local local;
    bool with_folder;
    std::string details;
    std::string character_line;
    std::optional<std::string> image;
    std::optional<std::string> class_name;
  };
  // The image key follows the class index and not the displayed name: index 6 gives "spiritmaster"
  // whether the text reads Spiritmaster or Elementalist. A name of blanks is dropped together with
  // its separator, leaving "Lv 3", and "In game" stands in when name, class and level are all
  // missing.
  const Case cases[] = {
      {"name trimmed",
       {"  Alice ", 0, 45, 0},
       true,
       "Alice · Gladiator · Lv 45",
       "Gladiator · Lv 45",
       "gladiator",
       "Gladiator"},
      {"file's class name",
       {std::nullopt, 6, std::nullopt, 0},
       true,
       "Spiritmaster",
       "Spiritmaster",
       "spiritmaster",
       "Spiritmaster"},
      {"built-in class name",
       {std::nullopt, 6, std::nullopt, 0},
       false,
       "Elementalist",
       "Elementalist",
       "spiritmaster",
       "Elementalist"},
      {"fighter",
       {std::nullopt, 8, std::nullopt, 0},
       false,
       "Fighter",
       "Fighter",
       "brawler",
       "Fighter"},
      {"no class",
       {std::nullopt, 9, std::nullopt, 0},
       true,
       "In game",
       "In game",
       std::nullopt,
       std::nullopt},
      {"blank name", {" \t", 9, 3, 0}, true, "Lv 3", "Lv 3", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The whole state is replaced because set_local without a name leaves an earlier profile in
    // place, and Alice's would leak into the next case.
    testing::write_state(store_,
                         [](store::detail::StoreState& s) { s = store::detail::StoreState{}; });
    set_local(c.local);
    const ActivityContent content = compose("en", 0, c.with_folder);
    EXPECT_EQ(content.details, c.details) << c.what;
    EXPECT_EQ(content.character_line, c.character_line) << c.what;
    EXPECT_EQ(content.class_image_key, c.image) << c.what;
    EXPECT_EQ(content.class_name, c.class_name) << c.what;
    // None of these cases has a server, a dungeon or a target, so there is nothing to put here.
    EXPECT_EQ(content.state, "") << c.what;
  }
}

TEST_F(PresenceTextsTest, LevelTextReplacesEveryPlaceholder) {
  // Written after the fixture's files, since the fixture has no German one. Two placeholders show
  // that replacing does not stop at the first.
  write(dir_ / "ui/de.json", R"({"presence": {"level": "{level}/{level}"}})");
  set_local({"Bo", 1, 12, 0});
  EXPECT_EQ(compose("de").character_line, "Templar · 12/12");
  EXPECT_EQ(compose("ko").character_line, "Templar · Level");  // no placeholder: as it is
}

TEST_F(PresenceTextsTest, BossFightWithinTwentySecondsAndNotADummy) {
  struct Case {
    std::int32_t code;
    std::int64_t age_ms;
    std::string state;
  };
  // The limit is inclusive: a hit 20 000 ms old still counts as a fight, one of 20 001 ms does
  // not. A refused target falls back to the server line and does not leave the state empty.
  const Case cases[] = {
      {100, 20'000, "Fighting Tahabata"},    {100, 20'001, "Siel (Elyos) · Taiwan"},
      {101, 0, "Siel (Elyos) · Taiwan"},      // no name
      {102, 0, "Siel (Elyos) · Taiwan"},      // the table's dummy
      {2300229, 0, "Siel (Elyos) · Taiwan"},  // a built-in dummy
      {103, 0, "Siel (Elyos) · Taiwan"},      // not a boss
  };
  set_local({"Alice", 0, 1, 1001});
  for (const Case& c : cases) {
    testing::write_state(store_, [&](store::detail::StoreState& s) {
      s.current_target_id = 500;
      s.mob_codes[500] = c.code;
      s.targets[500].last_hit_ms = now_ms_ - c.age_ms;
    });
    EXPECT_EQ(compose("en").state, c.state) << c.code << " " << c.age_ms;
  }
  // No current target, or a target without a mob code or without hits.
  store_.set_current_target(0);
  EXPECT_EQ(compose("en").state, "Siel (Elyos) · Taiwan");
  // Recent hits but no mob code: the target cannot be looked up in the NPC table.
  testing::write_state(store_, [&](store::detail::StoreState& s) {
    s.current_target_id = 501;
    s.targets[501].last_hit_ms = now_ms_;
  });
  EXPECT_EQ(compose("en").state, "Siel (Elyos) · Taiwan");
  // The reverse: the code is that of a valid boss, but without a target entry there is no last hit
  // to date the fight.
  testing::write_state(store_, [](store::detail::StoreState& s) {
    s.mob_codes[501] = 100;
    s.targets.erase(501);
  });
  EXPECT_EQ(compose("en").state, "Siel (Elyos) · Taiwan");
}

TEST_F(PresenceTextsTest, DungeonNameWithTheTierOfItsFamily) {
  struct Case {
    std::int32_t dungeon;
    std::string state;
  };
  // A family is the group of ids that differ in the last digit. In 60000x the endings 1, 2 and 3
  // give the three tiers and 4 gives none. The two ids of 60004x are enough for a tier, while the
  // nine of 60005x get the bare name; entries without a name still count towards that size.
  const Case cases[] = {
      {600003, "Krao Cave · Conquest (Hard)"},
      {600001, "Krao Cave · Expedition"},
      {600002, "Krao Cave · Conquest (Normal)"},
      {600004, "Krao Cave"},
      {600041, "Fire Temple · Expedition"},
      {600051, "Deep Vault"},             // nine ids in the family ("+600059" counts, "60005x" not)
      {600052, "Siel (Elyos) · Taiwan"},  // no name
      {600061, "Siel (Elyos) · Taiwan"},  // a name that is no text
      {600099, "Siel (Elyos) · Taiwan"},
      {0, "Siel (Elyos) · Taiwan"},
  };
  set_local({"Alice", 0, 1, 1001});
  for (const Case& c : cases) {
    testing::write_state(store_, [&](store::detail::StoreState& s) { s.dungeon_id = c.dungeon; });
    EXPECT_EQ(compose("en").state, c.state) << c.dungeon;
    // "xx" is no interface language, so the lookup must end at the English file with the same
    // result.
    EXPECT_EQ(compose("xx").state, c.state) << c.dungeon << " (English file)";
  }
}

TEST_F(PresenceTextsTest, ServerLineWithFactionAndRegion) {
  struct Case {
    std::uint16_t server;
    std::string language;
    std::int64_t offset;
    std::string state;
  };
  // The first digit gives the faction. Server 1001 has no region of its own, so the UTC offset
  // decides between Korea and Taiwan, whereas 2150 keeps its region at any offset. An unknown
  // server name leaves the faction alone, as for 1059, and 1650 lacks a region as well. Server
  // name, faction and region fall back separately, so one line can mix languages: French has its
  // own region name but borrows "Asmodian" from English.
  const Case cases[] = {
      {1001, "en", 9 * 3600, "Siel (Elyos) · Korea"},
      {1001, "en", 8 * 3600, "Siel (Elyos) · Taiwan"},
      {1001, "ko", 8 * 3600, "시엘 (천족) · 한국"},
      {2150, "en", 8 * 3600, "Notun (Asmodian) · North America - East"},
      {1059, "en", 8 * 3600, "Elyos · Taiwan"},
      {1650, "en", 9 * 3600, "Elyos"},
      {2150, "zh-Hans", 0, "諾頓 (魔族) · North America - East"},
      {2150, "fr", 0, "Notun (Asmodian) · Amérique du Nord - Est"},  // texts from English
  };
  for (const Case& c : cases) {
    testing::write_state(store_,
                         [](store::detail::StoreState& s) { s = store::detail::StoreState{}; });
    set_local({"Alice", 0, 1, c.server});
    EXPECT_EQ(compose(c.language, c.offset).state, c.state) << c.server << " " << c.language;
  }
  // Ids outside 1000..2999 give no state.
  for (std::uint16_t server : {std::uint16_t{999}, std::uint16_t{3001}}) {
    testing::write_state(store_,
                         [](store::detail::StoreState& s) { s = store::detail::StoreState{}; });
    set_local({"Alice", 0, 1, server});
    EXPECT_EQ(compose("en").state, "") << server;
  }
}

TEST_F(PresenceTextsTest, OnlyTheTenInterfaceLanguagesNameAFile) {
  // Files that a refused language would reach.
  write(dir_ / "ui.json", R"({"presence": {"inGame": "escaped"}})");
  write(dir_ / "ui/xx.json", R"({"presence": {"inGame": "unknown code"}})");
  write(dir_ / "ui/..json", R"({"presence": {"inGame": "dots"}})");
  // With ".json" appended, "../ui" would reach ui.json above the folder and "." would reach
  // "..json". "xx" has a file and is still refused, so the decision rests on the list of languages
  // and not on what exists. "EN" shows that case matters.
  for (const char* language : {"", ".", "..", "../ui", "a/b", "a\\b", "a:b", "xx", "EN"}) {
    EXPECT_FALSE(load_ui_strings(dir_.path(), language)) << language;
    EXPECT_FALSE(load_dungeon_names(dir_.path(), language)) << language;
  }
  // These two prove that the refusals above are not simply a loader that fails on everything.
  EXPECT_TRUE(load_ui_strings(dir_.path(), "ko"));
  EXPECT_TRUE(load_dungeon_names(dir_.path(), "en"));
  EXPECT_FALSE(load_ui_strings(dir_.path(), "fr"));  // not JSON
  EXPECT_FALSE(load_ui_strings(std::nullopt, "en"));
  EXPECT_FALSE(load_ui_strings(dir_.path(), "de"));  // no such file
}

TEST(PresenceTexts, RefusedFilesReadAsNoTexts) {
  for (const char* subfolder : {"ui", "dungeons"}) {
    // Both loaders share one signature, so a single pointer can stand for either. The string_view
    // makes this a comparison of characters; two const char* would compare addresses.
    const auto load = subfolder == std::string_view("ui") ? load_ui_strings : load_dungeon_names;
    // The loaded texts are reduced to the words "texts" and "none", because this test asks only
    // whether a file was accepted.
    testing::expect_refusals({
        .relative = fs::path(subfolder) / "en.json",
        .cap = kMaxPresenceTextsBytes,
        .good_bytes = R"({"presence": {}})",
        .target = kPresenceLogTarget,
        .read =
            [&](const fs::path& folder) {
              return std::string(load(folder, "en") ? "texts" : "none");
            },
        .good = "texts",
        .refused = [](testing::FileKind) { return std::string("none"); },
    });
  }
}

TEST(JsonStringMembers, KeepsOnlyTexts) {
  // The text inside "d" is not lifted out: only direct members count. A value that is no object
  // yields an empty map and no error.
  auto value = json::parse_json_value(R"({"a": "x", "b": 1, "c": null, "d": {"e": "f"}})");
  ASSERT_TRUE(value);
  EXPECT_EQ(json_string_members(*value), (std::map<std::string, std::string>{{"a", "x"}}));
  auto array = json::parse_json_value(R"(["a"])");
  EXPECT_TRUE(json_string_members(*array).empty());
}

TEST(LocalOffset, FollowsTheTimeZone) {
  {
    // POSIX zone texts count hours west of Greenwich, so "KST-9" lies 9 hours east and gives
    // +32400 seconds.
    testing::ScopedEnv tz("TZ", "KST-9");
    EXPECT_EQ(local_utc_offset_seconds(1'700'000'000'000), 9 * 3600);
    tz.set("TZ", "CST-8");
    EXPECT_EQ(local_utc_offset_seconds(1'700'000'000'000), 8 * 3600);
    tz.set("TZ", "UTC0");
    EXPECT_EQ(local_utc_offset_seconds(1'700'000'000'000), 0);
  }
  // Placed after the block so that the C library reads TZ again once the override has ended;
  // otherwise later tests could still run with the last zone set here.
  tzset();
}

}  // namespace
}  // namespace korvane::presence
