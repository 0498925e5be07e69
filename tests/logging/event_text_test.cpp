/*
 * Checks how the fields of a log event become one line of text and how that text is bounded.
 * collect_event_text puts the message first and appends the rest as name=value; cut_log_text
 * limits the result to 240 bytes without splitting a UTF-8 character.
 */
#include "logging/event_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::logging {
namespace {

TEST(CollectEventText, FieldsInOrder) {
  struct Case {
    const char* name;
    std::vector<EventField> fields;
    std::string expected;
  };
  // A message discards the fields before it, so its place in the list matters. An empty message
  // adds no leading blank. The 64-bit value is the largest unsigned one and would print as -1 if
  // it were handled as signed.
  const Case cases[] = {
      {"message then field", {{"message", "x"}, {"count", 3}}, "x count=3"},
      {"no message", {{"a", 1}, {"b", 2}}, "a=1 b=2"},
      {"message replaces earlier fields", {{"a", 1}, {"message", "m"}, {"b", true}}, "m b=true"},
      {"empty message then field", {{"message", ""}, {"n", -7}}, "n=-7"},
      {"unsigned 64-bit",
       {{"message", "t"}, {"v", 18446744073709551615ull}},
       "t v=18446744073709551615"},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collect_event_text(c.fields), c.expected) << c.name;
  }
}

TEST(CutLogText, BoundsTheTextAtCharacterStarts) {
  const std::string hangul = "\xED\x95\x9C";  // one three-byte character
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Texts above 240 bytes keep up to 237 and gain three dots. When byte 237 lies inside a
  // character, the cut moves back to that character's start at 236, so the result is 239 bytes
  // long. A cut at 237 exactly drops the character whole and gives 240.
  const Case cases[] = {
      {"240 bytes kept", std::string(240, 'a'), std::string(240, 'a')},
      {"241 bytes cut", std::string(241, 'a'), std::string(237, 'a') + "..."},
      {"300 ASCII", std::string(300, 'b'), std::string(237, 'b') + "..."},
      // 236 ASCII bytes, then a character occupying bytes 236..238: byte 237 is inside it.
      {"cut inside a character", std::string(236, 'c') + hangul + std::string(20, 'c'),
       std::string(236, 'c') + "..."},
      // 237 ASCII bytes then the character: the cut falls exactly on its first byte.
      {"cut at a character start", std::string(237, 'd') + hangul + std::string(20, 'd'),
       std::string(237, 'd') + "..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cut_log_text(c.text), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvane::logging
