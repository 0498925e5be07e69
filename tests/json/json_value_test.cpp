/*
 * Feeds whole JSON texts to parse_json_value and compares either the value it builds or the error
 * message with its line and column. The tests move from objects to scalars, refused texts and
 * nesting depth, and the last one passes parsed values on to describe_json_value. A result is
 * tested with ASSERT before its value or error is read, so a wrong outcome ends that test at the
 * row concerned and the later rows do not run.
 */
#include "json/json_value.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json/json_cursor.h"

namespace korvane::json {
namespace {

// Five keys give four members, since the second "a" replaces the value of the first. Keys sort by
// byte, which puts "B" (0x42) before "a" (0x61).
TEST(ParseJsonValue, ObjectKeysAscendingAndLaterDuplicateWins) {
  auto parsed = parse_json_value(R"({"b":1,"a":2,"c":3,"a":4,"B":5})");
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& members = parsed->as_object();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].key, "B");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[1].value, JsonValue(std::uint64_t{4}));
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[3].key, "c");
  ASSERT_NE(parsed->find("c"), nullptr);
  EXPECT_EQ(*parsed->find("c"), JsonValue(std::uint64_t{3}));
  EXPECT_EQ(parsed->find("d"), nullptr);
}

// The first key is the bytes C3 A9. Compared as unsigned, C3 is 195 and sorts after "z" (122); as
// a signed char it would be negative and come first.
TEST(ParseJsonValue, ByteOrderOfKeysTreatsHighBytesAsLarge) {
  auto parsed = parse_json_value("{\"\xC3\xA9\":1,\"z\":2}");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->as_object()[0].key, "z");
}

TEST(ParseJsonValue, Scalars) {
  struct Case {
    const char* name;
    const char* text;
    JsonValue expected;
  };
  // A number stays an integer only if it has no fraction or exponent and fits 64 bits:
  // 18446744073709551616, one above the largest unsigned value, becomes a double, and so does 5.0.
  // Too small a float becomes 0, though too large a one is an error in the next test. The escapes
  // d83d and de00 are a surrogate pair for one character, U+1F600, four bytes in UTF-8. The length
  // 3 in the last row keeps the bytes from the NUL on.
  const Case cases[] = {
      {"null", " null ", JsonValue()},
      {"true", "true", JsonValue(true)},
      {"false", "\tfalse\r\n", JsonValue(false)},
      {"unsigned", "42", JsonValue(std::uint64_t{42})},
      {"u64 max", "18446744073709551615", JsonValue(std::numeric_limits<std::uint64_t>::max())},
      {"beyond u64 is a float", "18446744073709551616", JsonValue(18446744073709551616.0)},
      {"negative", "-7", JsonValue(std::int64_t{-7})},
      {"i64 min", "-9223372036854775808", JsonValue(std::numeric_limits<std::int64_t>::min())},
      {"below i64 is a float", "-9223372036854775809", JsonValue(-9223372036854775809.0)},
      {"fraction is a float", "5.0", JsonValue(5.0)},
      {"exponent is a float", "1e3", JsonValue(1000.0)},
      {"upper-case exponent with sign", "25E-1", JsonValue(2.5)},
      {"tiny underflows to zero", "1e-400", JsonValue(0.0)},
      {"escapes", R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")",
       JsonValue(std::string("\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"))},
      {"raw UTF-8", "\"\xED\x95\x9C\"", JsonValue(std::string("\xED\x95\x9C"))},
      {"escaped NUL", R"("a\u0000b")", JsonValue(std::string("a\0b", 3))},
  };
  for (const Case& c : cases) {
    auto parsed = parse_json_value(c.text);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.name;
  }
}

TEST(ParseJsonValue, SyntaxErrorsCarryTheirPosition) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  };
  // Columns count the bytes on the line. An empty text therefore ends at column 0, and a text
  // ending in a line break at column 0 of the next line. In bad UTF-8 the byte that breaks the
  // rules is reported: FF is refused as a lead at column 2, while ED may start a character, so the
  // A0 after it, which would make a surrogate, is refused at column 3.
  const Case cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"blank", "  \n", "EOF while parsing a value at line 2 column 0"},
      {"unterminated string", "\"abc", "EOF while parsing a string at line 1 column 4"},
      {"unterminated object", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"unterminated list", "[1,2", "EOF while parsing a list at line 1 column 4"},
      {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
      {"trailing comma in object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"trailing comma in list", "[1,\n2,\n]", "trailing comma at line 3 column 1"},
      {"missing comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"second value", "{} {}", "trailing characters at line 1 column 4"},
      {"text after value", "1\n x", "trailing characters at line 2 column 2"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"bare minus", "-x", "invalid number at line 1 column 2"},
      {"point without digits", "1.", "EOF while parsing a value at line 1 column 2"},
      {"exponent without digits", "1e+]", "invalid number at line 1 column 4"},
      {"huge", "1e400", "number out of range at line 1 column 5"},
      {"bad literal", "nul", "EOF while parsing a value at line 1 column 3"},
      {"misspelt literal", "tru3", "expected ident at line 1 column 4"},
      {"stray character", "@", "expected value at line 1 column 1"},
      {"bad escape", R"("\x")", "invalid escape at line 1 column 3"},
      {"bad hex", R"("\u12G4")", "invalid escape at line 1 column 6"},
      {"lone leading surrogate", R"("\ud800x")",
       "lone leading surrogate in hex escape at line 1 column 8"},
      {"lone trailing surrogate", R"("\udc00")",
       "lone trailing surrogate in hex escape at line 1 column 8"},
      {"raw control character", "\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"invalid UTF-8 lead", "\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"overlong UTF-8", "\"\xC0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"UTF-8 surrogate", "\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"truncated UTF-8", "\"\xE2\x82", "EOF while parsing a string at line 1 column 3"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_json_value(c.text);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), c.expected) << c.name;
  }
}

TEST(ParseJsonValue, NestingIsBounded) {
  const int limit = JsonCursor::kMaxDepth;
  auto nested = [](int depth, char open, char close) {
    return std::string(static_cast<std::size_t>(depth), open) +
           std::string(static_cast<std::size_t>(depth), close);
  };
  // Exactly the limit passes. One bracket more fails at that bracket, whose column is limit + 1
  // because each level takes one byte on a single line.
  EXPECT_TRUE(parse_json_value(nested(limit, '[', ']')));
  auto too_deep = parse_json_value(nested(limit + 1, '[', ']'));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(),
            "recursion limit exceeded at line 1 column " + std::to_string(limit + 1));

  std::string objects;
  // The <= makes limit + 1 objects, one too many, matched by the same number of closing braces.
  for (int i = 0; i <= limit; ++i) objects += "{\"a\":";
  objects += "1";
  objects += std::string(static_cast<std::size_t>(limit) + 1, '}');
  auto objects_too_deep = parse_json_value(objects);
  ASSERT_FALSE(objects_too_deep);
  EXPECT_NE(objects_too_deep.error().find("recursion limit exceeded"), std::string::npos);

  // A very deep text fails without exhausting the stack.
  EXPECT_FALSE(parse_json_value(std::string(1'000'000, '[')));
}

TEST(DescribeJsonValue, NamesEachKind) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The description comes from the parsed value and not from its spelling, so 1e3 shows as 1000.0;
  // the .0 keeps a float apart from an integer. Strings are quoted and escaped again, while lists
  // and objects give only their kind.
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"5.0", "floating point `5.0`"},
      {"1e3", "floating point `1000.0`"},
      {R"("a\"b")", R"(string "a\"b")"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_json_value(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(describe_json_value(*parsed), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace korvane::json
