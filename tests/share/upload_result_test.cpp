/*
 * Checks both directions of an upload result: JSON text is parsed to a value, which is then read
 * into an UploadResult or refused with an exact message, and a result is written back as compact
 * JSON. The first test steps the key cursor by hand, since the order in which it visits keys
 * decides which error an object with several bad values reports. The reading tests are tables, so
 * a new rule is one more row.
 */
#include "share/upload_result.h"

#include <gtest/gtest.h>

#include <vector>

#include "json/json_value.h"

namespace korvane::share {
namespace {

TEST(UploadResultField, WalksTheObjectInKeyOrder) {
  auto parsed =
      json::parse_json_value(R"({"visibility":"v","zzz":1,"url":"u","Url":2,"duplicate":true})");
  ASSERT_TRUE(parsed);
  json::JsonMemberCursor members(parsed->as_object());
  std::vector<UploadResultField> seen;
  std::vector<std::string> values;
  // The value is read right after its key is classified, so both vectors stay in step and
  // values[2] belongs to the third key, "url". "Url" is ignored because keys are matched with
  // their case.
  for (UploadResultField f; (f = upload_result_field(members)) != UploadResultField::End;) {
    seen.push_back(f);
    values.push_back(json::describe_json_value(members.value()));
  }
  // Ascending byte order: "Url" < "duplicate" < "url" < "visibility" < "zzz".
  EXPECT_EQ(seen,
            (std::vector<UploadResultField>{
                UploadResultField::Ignored, UploadResultField::Duplicate, UploadResultField::Url,
                UploadResultField::Visibility, UploadResultField::Ignored}));
  EXPECT_EQ(values[2], R"(string "u")");
  // Asking again at the end gives End again.
  EXPECT_EQ(upload_result_field(members), UploadResultField::End);
}

// Objects are read by key and arrays by position: url, visibility, duplicate. What is left out
// after url becomes an empty string or false, so ["u"] reads as {"u", "", false}.
TEST(ParseUploadResult, Accepted) {
  struct Case {
    const char* name;
    const char* text;
    UploadResult expected;
  };
  const Case cases[] = {
      {"url only with an extra numeric key",
       R"({"url":"https://x.test/a","id":17})",
       {"https://x.test/a", "", false}},
      {"every key", R"({"duplicate":true,"visibility":"public","url":"u"})", {"u", "public", true}},
      {"one-element array", R"(["u"])", {"u", "", false}},
      {"three-element array", R"(["u","private",true])", {"u", "private", true}},
      {"later of two equal keys", R"({"url":"a","url":"b"})", {"b", "", false}},
  };
  for (const Case& c : cases) {
    auto parsed = json::parse_json_value(c.text);
    ASSERT_TRUE(parsed) << c.name;
    auto read = parse_upload_result(*parsed);
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

// A null url is a wrong type, not a missing field. An array of one or three elements is read
// above, while lengths 0 and 4 are refused with the length in the message.
TEST(ParseUploadResult, Refused) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"url missing", R"({"visibility":"v"})", "missing field `url`"},
      {"url null", R"({"url":null})", "invalid type: null, expected a string"},
      {"duplicate as string", R"({"url":"u","duplicate":"yes"})",
       R"(invalid type: string "yes", expected a boolean)"},
      {"visibility as number", R"({"url":"u","visibility":3})",
       "invalid type: integer `3`, expected a string"},
      {"empty array", "[]", "invalid length 0, expected struct UploadResult with 3 elements"},
      {"four elements", R"(["u","v",false,1])",
       "invalid length 4, expected fewer elements in array"},
      {"array element 0 not a string", "[1]", "invalid type: integer `1`, expected a string"},
      {"a string", R"("u")", R"(invalid type: string "u", expected struct UploadResult)"},
      {"null", "null", "invalid type: null, expected struct UploadResult"},
      // Keys are visited in ascending order: "duplicate" is checked before "url".
      {"first error in key order", R"({"url":1,"duplicate":2})",
       "invalid type: integer `2`, expected a boolean"},
  };
  for (const Case& c : cases) {
    auto parsed = json::parse_json_value(c.text);
    ASSERT_TRUE(parsed) << c.name;
    auto read = parse_upload_result(*parsed);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
  }
}

TEST(UploadResultResponse, CompactInKeyOrder) {
  EXPECT_EQ(upload_result_response({"https://x.test/a", "public", true}),
            R"({"url":"https://x.test/a","visibility":"public","duplicate":true})");
}

}  // namespace
}  // namespace korvane::share
