/*
 * Builds an activity from a content and a start time and compares the complete JSON text, so the
 * order of the keys, the escaping and the parts left out are all fixed by these cases.
 */
#include "presence/discord_activity.h"

#include <gtest/gtest.h>

namespace korvane::presence {
namespace {

TEST(DiscordActivity, SendsOnlyWhatTheContentHas) {
  struct Case {
    const char* name;
    ActivityContent content;
    std::string json;
  };
  // The second text appears only as large_text, next to a large image: without a class "In game"
  // shows up once, as details. In the raw strings a backslash is part of the JSON, so a real
  // newline in the content is expected as the two characters \n.
  const Case cases[] = {
      {"class, level and a state",
       {"Alice \u00B7 Gladiator \u00B7 Lv 45", "Gladiator \u00B7 Lv 45", "Fighting Ragnar",
        "gladiator", "Gladiator"},
       R"({"details":"Alice · Gladiator · Lv 45","state":"Fighting Ragnar",)"
       R"("timestamps":{"start":1700000000123},"assets":{"large_image":"gladiator",)"
       R"("large_text":"Gladiator · Lv 45","small_image":"korvane",)"
       R"("small_text":"Korvane DPS Meter"}})"},
      {"no class: no large image or text, and an empty state is left out",
       {"In game", "In game", "", std::nullopt, std::nullopt},
       R"({"details":"In game","timestamps":{"start":1700000000123},)"
       R"("assets":{"small_image":"korvane","small_text":"Korvane DPS Meter"}})"},
      {"texts are escaped",
       {"Bob \"the\" \\ 1\n", "x", "a\tb", "cleric", "Cleric"},
       R"({"details":"Bob \"the\" \\ 1\n","state":"a\tb","timestamps":{"start":1700000000123},)"
       R"("assets":{"large_image":"cleric","large_text":"x","small_image":"korvane",)"
       R"("small_text":"Korvane DPS Meter"}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(discord_activity_json(build_discord_activity(c.content, 1700000000123)), c.json)
        << c.name;
  }
}

}  // namespace
}  // namespace korvane::presence
