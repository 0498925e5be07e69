// The generic record rules, on a small record made for these tests that holds every field kind.
#include "json/json_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::json {
namespace {

struct Inner {
  std::int32_t a = 0;
  std::string b;
  friend bool operator==(const Inner&, const Inner&) = default;
};

// The initializers are what a reader leaves for a key or array position that the input omits, so
// the expected records below set just the fields they name.
struct Sample {
  std::int32_t id = 0;
  std::string name;
  std::uint16_t server = 0;
  Inner inner;
  std::vector<std::int64_t> hits;
  // Empty stands for both an absent key and an explicit null, and the writer puts it out as null.
  // For a plain field such as `id`, null is a type error.
  std::optional<std::int32_t> maybe;
  bool flag = false;
  std::int8_t tiny = 0;
  std::uint64_t big = 0;
  friend bool operator==(const Sample&, const Sample&) = default;
};

constexpr auto kRequired = JsonFieldNeed::Required;

// The empty tag argument picks the overload for Inner, and argument-dependent lookup can find it
// through the tag's template argument, even from a template in a header. The spec is a static
// local, so the returned reference stays valid after the call.
const JsonRecordSpec& json_record_spec(std::type_identity<Inner>) {
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&Inner::a>("a", kRequired),
      json_field<&Inner::b>("b"),
  };
  static constexpr JsonRecordSpec kSpec{"Inner", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<Sample>) {
  // The order of this table sets the order of the written keys and the positions in the array
  // form. The last required field, `inner`, has index 3, so an array needs at least four elements,
  // while the full form has nine. Moving or adding an entry changes the expected texts and lengths
  // in the tests below.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&Sample::id>("id", kRequired), json_field<&Sample::name>("name", kRequired),
      json_field<&Sample::server>("server"),    json_field<&Sample::inner>("inner", kRequired),
      json_field<&Sample::hits>("hits"),        json_field<&Sample::maybe>("maybe"),
      json_field<&Sample::flag>("flag"),        json_field<&Sample::tiny>("tiny"),
      json_field<&Sample::big>("big"),
  };
  static constexpr JsonRecordSpec kSpec{"Sample", kFields};
  return kSpec;
}

// Each field gets a value different from its default, so one lost in writing or reading shows up
// in the comparison. Several sit at the edge of their type: 65535, -128 and the largest unsigned
// 64-bit number. The 4294967296 in `hits` is 2 to the 32nd, which a 32-bit step would cut to 0.
Sample full_sample() {
  Sample s;
  s.id = -3;
  s.name = "a\"b";
  s.server = 65535;
  s.inner = {7, "x"};
  s.hits = {1, 4294967296};
  s.maybe = 9;
  s.flag = true;
  s.tiny = -128;
  s.big = 18446744073709551615u;
  return s;
}

constexpr const char* kFullCompact =
    R"({"id":-3,"name":"a\"b","server":65535,"inner":{"a":7,"b":"x"},"hits":[1,4294967296],)"
    R"("maybe":9,"flag":true,"tiny":-128,"big":18446744073709551615})";

// The second half writes a default record: nothing is left out for being empty or zero, so the
// list appears as [] and the unset optional as null.
TEST(JsonRecordWrite, EveryFieldInDeclarationOrder) {
  EXPECT_EQ(write_json(full_sample(), JsonLayout::Compact), kFullCompact);
  EXPECT_EQ(write_json(Sample{}, JsonLayout::Compact),
            R"({"id":0,"name":"","server":0,"inner":{"a":0,"b":""},"hits":[],"maybe":null,)"
            R"("flag":false,"tiny":0,"big":0})");
}

// Each level of nesting indents by two spaces, and records and lists with content put every member
// or element on its own line, with the comma at the end of the line before.
TEST(JsonRecordWrite, PrettyLayout) {
  EXPECT_EQ(write_json(full_sample(), JsonLayout::Pretty),
            "{\n"
            "  \"id\": -3,\n"
            "  \"name\": \"a\\\"b\",\n"
            "  \"server\": 65535,\n"
            "  \"inner\": {\n"
            "    \"a\": 7,\n"
            "    \"b\": \"x\"\n"
            "  },\n"
            "  \"hits\": [\n"
            "    1,\n"
            "    4294967296\n"
            "  ],\n"
            "  \"maybe\": 9,\n"
            "  \"flag\": true,\n"
            "  \"tiny\": -128,\n"
            "  \"big\": 18446744073709551615\n"
            "}");
  Sample empty_lists;
  // The search text includes the line breaks before and after, so it matches only if the empty
  // list stays on one line between two other members.
  EXPECT_NE(write_json(empty_lists, JsonLayout::Pretty).find("\n  \"hits\": [],\n"),
            std::string::npos);
}

// Reads each layout back in two ways: straight from the text, and through a parsed JsonValue. Both
// must rebuild the same record, so the blanks of the pretty layout must not matter to either.
TEST(JsonRecordRead, RoundTripsThroughBothWritersAndBothReaders) {
  const Sample sample = full_sample();
  for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Pretty}) {
    const std::string text = write_json(sample, layout);
    auto from_text = read_json_text<Sample>(text);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, sample);
    auto parsed = parse_json_value(text);
    ASSERT_TRUE(parsed) << parsed.error();
    auto from_value = read_json_value<Sample>(*parsed);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, sample);
  }
}

TEST(JsonRecordRead, AcceptedForms) {
  struct Case {
    const char* name;
    const char* text;
    Sample expected;
  };
  // Only the three required values are set. The array [1,"n",0,{"a":2}] gives this same record
  // because its third element, 0, equals the default of `server`, and everything after the fourth
  // may be left off.
  Sample minimal;
  minimal.id = 1;
  minimal.name = "n";
  minimal.inner.a = 2;
  Sample with_null = minimal;
  Sample arrays = minimal;
  arrays.server = 4;
  arrays.inner.b = "q";
  const Case cases[] = {
      {"required keys only", R"({"id":1,"name":"n","inner":{"a":2}})", minimal},
      {"any key order and blanks", " {\r\n\t\"inner\" : {\"a\":2} , \"name\":\"n\",\"id\":1 } \n",
       minimal},
      {"null for an optional", R"({"id":1,"name":"n","inner":{"a":2},"maybe":null})", with_null},
      {"undeclared keys skipped whatever their value",
       R"({"x":{"y":[1,{"z":null}],"w":"}"},"id":1,"name":"n","inner":{"a":2},"v":[[],{}]})",
       minimal},
      {"key with other case is undeclared",
       R"({"id":1,"name":"n","inner":{"a":2},"Server":9,"ID":5})", minimal},
      {"array form up to the last required", R"([1,"n",0,{"a":2}])", minimal},
      {"nested record in array form", R"([1,"n",4,[2,"q"]])", arrays},
      {"negative zero integer", R"({"id":-0,"name":"n","inner":{"a":2}})",
       [] {
         // `id` stays at its default 0: the minus sign of -0 must not make either reader refuse
         // it.
         Sample s;
         s.name = "n";
         s.inner.a = 2;
         return s;
       }()},
  };
  with_null.maybe.reset();
  for (const Case& c : cases) {
    auto from_text = read_json_text<Sample>(c.text);
    ASSERT_TRUE(from_text) << c.name << ": " << from_text.error();
    EXPECT_EQ(*from_text, c.expected) << c.name;
    auto parsed = parse_json_value(c.text);
    ASSERT_TRUE(parsed) << c.name;
    auto from_value = read_json_value<Sample>(*parsed);
    ASSERT_TRUE(from_value) << c.name << ": " << from_value.error();
    EXPECT_EQ(*from_value, c.expected) << c.name;
  }
}

// Each case gives the text reader's error (with its position) and the value reader's error
// for the same text (empty when that text does not parse as a value or reads there).
TEST(JsonRecordRead, ErrorTexts) {
  struct Case {
    const char* name;
    std::string text;
    // Empty when the text must be accepted, as for a repeated undeclared key.
    const char* text_error;
    const char* value_error;
  };
  // The array cases differ in how lengths are counted. [1,"n"] reports length 3, not 2: index 2
  // takes its default, and the count stops at index 3, where the required `inner` is missing. With
  // ten elements the text reader fills the nine fields and calls the tenth trailing characters, at
  // column 36, while the value reader reports length 10. It still checks the elements first, so a
  // 5 for `flag` is reported before the excess length.
  const Case cases[] = {
      {"empty object names the first required key", "{}", "missing field `id` at line 1 column 2",
       "missing field `id`"},
      {"next missing required key", R"({"id":1,"inner":{"a":1}})",
       "missing field `name` at line 1 column 24", "missing field `name`"},
      {"nested missing key has no path", R"({"id":1,"name":"n","inner":{}})",
       "missing field `a` at line 1 column 29", "missing field `a`"},
      {"duplicate declared key", R"({"id":1,"id":2,"name":"n","inner":{"a":1}})",
       "duplicate field `id` at line 1 column 12", ""},
      {"duplicate undeclared key is fine", R"({"q":1,"q":2,"id":1,"name":"n","inner":{"a":1}})", "",
       ""},
      {"string for an integer", R"({"id":"7"})",
       R"(invalid type: string "7", expected i32 at line 1 column 9)",
       R"(invalid type: string "7", expected i32)"},
      {"null for a non-optional", R"({"id":null})",
       "invalid type: null, expected i32 at line 1 column 10", "invalid type: null, expected i32"},
      {"fraction for an integer", R"({"id":5.0})",
       "invalid type: floating point `5.0`, expected i32 at line 1 column 9",
       "invalid type: floating point `5.0`, expected i32"},
      {"exponent for an integer", R"({"id":1e3})",
       "invalid type: floating point `1000.0`, expected i32 at line 1 column 9",
       "invalid type: floating point `1000.0`, expected i32"},
      {"i32 above range", R"({"id":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 16",
       "invalid value: integer `2147483648`, expected i32"},
      {"i32 below range", R"({"id":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 17",
       "invalid value: integer `-2147483649`, expected i32"},
      {"u16 above range", R"({"server":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 15",
       "invalid value: integer `65536`, expected u16"},
      {"negative u64", R"({"big":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 9",
       "invalid value: integer `-1`, expected u64"},
      {"i8 below range", R"({"tiny":-129})",
       "invalid value: integer `-129`, expected i8 at line 1 column 12",
       "invalid value: integer `-129`, expected i8"},
      {"beyond 64 bits is a float", R"({"big":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 27",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"number for a string", R"({"name":5})",
       "invalid type: integer `5`, expected a string at line 1 column 9",
       "invalid type: integer `5`, expected a string"},
      {"string for a boolean", R"({"flag":"true"})",
       R"(invalid type: string "true", expected a boolean at line 1 column 14)",
       R"(invalid type: string "true", expected a boolean)"},
      {"integer for a boolean", R"({"flag":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 9",
       "invalid type: integer `1`, expected a boolean"},
      {"object for a list", R"({"hits":{}})",
       "invalid type: map, expected a sequence at line 1 column 9",
       "invalid type: map, expected a sequence"},
      {"null for a list", R"({"hits":null})",
       "invalid type: null, expected a sequence at line 1 column 12",
       "invalid type: null, expected a sequence"},
      {"bad list element", R"({"hits":[1,true]})",
       "invalid type: boolean `true`, expected i64 at line 1 column 15",
       "invalid type: boolean `true`, expected i64"},
      {"list for a string", R"({"name":[]})",
       "invalid type: sequence, expected a string at line 1 column 9",
       "invalid type: sequence, expected a string"},
      {"string for a nested record", R"({"inner":"x"})",
       R"(invalid type: string "x", expected struct Inner at line 1 column 12)",
       R"(invalid type: string "x", expected struct Inner)"},
      {"string for the record", R"("abc")",
       R"(invalid type: string "abc", expected struct Sample at line 1 column 5)",
       R"(invalid type: string "abc", expected struct Sample)"},
      {"number for the record", "12",
       "invalid type: integer `12`, expected struct Sample at line 1 column 2",
       "invalid type: integer `12`, expected struct Sample"},
      {"null for the record", "null",
       "invalid type: null, expected struct Sample at line 1 column 4",
       "invalid type: null, expected struct Sample"},
      {"empty array", "[]",
       "invalid length 0, expected struct Sample with 9 elements at line 1 column 2",
       "invalid length 0, expected struct Sample with 9 elements"},
      {"array ends before a required field after a defaulted one", R"([1,"n"])",
       "invalid length 3, expected struct Sample with 9 elements at line 1 column 7",
       "invalid length 3, expected struct Sample with 9 elements"},
      {"array ends on the defaulted field", R"([1,"n",0])",
       "invalid length 3, expected struct Sample with 9 elements at line 1 column 9",
       "invalid length 3, expected struct Sample with 9 elements"},
      {"nested array too short", R"([1,"n",0,[]])",
       "invalid length 0, expected struct Inner with 2 elements at line 1 column 11",
       "invalid length 0, expected struct Inner with 2 elements"},
      {"array one element too long", R"([1,"n",0,{"a":1},[],null,false,0,0,7])",
       "trailing characters at line 1 column 36",
       "invalid length 10, expected fewer elements in array"},
      {"array with a comma too many", R"([1,"n",0,{"a":1},[],null,false,0,0,])",
       "trailing comma at line 1 column 36", ""},
      {"array element type error comes before its length", R"([1,"n",0,{"a":1},[],null,5,0,0,7])",
       "invalid type: integer `5`, expected a boolean at line 1 column 26",
       "invalid type: integer `5`, expected a boolean"},
      {"second value after the record", R"({"id":1,"name":"n","inner":{"a":1}} {})",
       "trailing characters at line 1 column 37", ""},
      {"text after the record", "{\"id\":1,\"name\":\"n\",\"inner\":{\"a\":1}}\nx",
       "trailing characters at line 2 column 1", ""},
      {"errors on later lines", "{\n  \"id\": \"x\"\n}",
       R"(invalid type: string "x", expected i32 at line 2 column 11)",
       R"(invalid type: string "x", expected i32)"},
      {"trailing comma in the object", R"({"id":1,})", "trailing comma at line 1 column 9", ""},
  };
  for (const Case& c : cases) {
    auto from_text = read_json_text<Sample>(c.text);
    if (*c.text_error == '\0') {
      EXPECT_TRUE(from_text) << c.name << ": " << from_text.error();
    } else {
      ASSERT_FALSE(from_text) << c.name;
      EXPECT_EQ(from_text.error(), c.text_error) << c.name;
    }
    // Covers two kinds of text: those the parser itself refuses, such as one with a trailing
    // comma, and a repeated `id`, which the parsed form accepts by keeping the later value.
    if (*c.value_error == '\0') continue;
    auto parsed = parse_json_value(c.text);
    // From here the text must be valid JSON: the failure has to come from the record rules and not
    // from the parser.
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    auto from_value = read_json_value<Sample>(*parsed);
    ASSERT_FALSE(from_value) << c.name;
    EXPECT_EQ(from_value.error(), c.value_error) << c.name;
  }
}

// A reader stops at its first error, so with two wrong values the message tells which key was
// visited first.
TEST(JsonRecordRead, ValueReaderVisitsKeysInAscendingOrder) {
  // Text order reports the error of "name" first; the parsed value visits "id" first.
  const char* text = R"({"name":1,"id":"x"})";
  auto from_text = read_json_text<Sample>(text);
  ASSERT_FALSE(from_text);
  EXPECT_EQ(from_text.error(), "invalid type: integer `1`, expected a string at line 1 column 9");
  auto from_value = read_json_value<Sample>(*parse_json_value(text));
  ASSERT_FALSE(from_value);
  EXPECT_EQ(from_value.error(), R"(invalid type: string "x", expected i32)");
}

// The parser keeps one member per key with the last value, so the record reader sees `id` once, as
// 2. The text reader refuses the same repetition as a duplicate field (see ErrorTexts).
TEST(JsonRecordRead, ValueReaderTakesTheLaterOfTwoEqualKeys) {
  auto from_value =
      read_json_value<Sample>(*parse_json_value(R"({"id":1,"name":"n","inner":{"a":1},"id":2})"));
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_EQ(from_value->id, 2);
}

// The text reader has to walk through the value of an undeclared key to find its end, so the depth
// limit must hold there too. The brackets balance and the required keys are all present, which
// leaves the 200 levels as the one reason to fail.
TEST(JsonRecordRead, DeepNestingInSkippedValuesIsBounded) {
  std::string text = R"({"id":1,"name":"n","inner":{"a":1},"x":)";
  text += std::string(200, '[') + std::string(200, ']') + "}";
  auto from_text = read_json_text<Sample>(text);
  ASSERT_FALSE(from_text);
  EXPECT_NE(from_text.error().find("recursion limit exceeded"), std::string::npos);
}

}  // namespace
}  // namespace korvane::json
