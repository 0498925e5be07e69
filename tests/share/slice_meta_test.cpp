/*
 * Checks how the metadata kept with a slice is written to JSON and read back. Reading accepts an
 * object with any of the six keys or an array of values in field order; what is missing keeps its
 * default. Unknown keys are passed over, while a wrong type, a number out of range or a repeated
 * key is an error with a fixed text.
 */
#include "share/slice_meta.h"

#include <gtest/gtest.h>

#include "json/read_error_cases.h"

namespace korvane::share {
namespace {

using json::testing::ReadErrorCase;

TEST(SliceMetaField, NamesExactKeysOnly) {
  struct Case {
    const char* key;
    SliceMetaField expected;
  };
  // Matching is exact: a different case or a trailing space makes a key unknown, and an unknown
  // key maps to Ignored instead of failing.
  const Case cases[] = {
      {"uploaderActorId", SliceMetaField::UploaderActorId},
      {"url", SliceMetaField::Url},
      {"visibility", SliceMetaField::Visibility},
      {"autoAttempts", SliceMetaField::AutoAttempts},
      {"retryAtMs", SliceMetaField::RetryAtMs},
      {"gaveUp", SliceMetaField::GaveUp},
      {"URL", SliceMetaField::Ignored},
      {"gaveup", SliceMetaField::Ignored},
      {"url ", SliceMetaField::Ignored},
      {"", SliceMetaField::Ignored},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slice_meta_field(c.key), c.expected) << c.key;
  }
}

TEST(SliceMetaJson, WritesAllSixKeys) {
  // Unset fields are written as null and not left out, so the text always has six keys.
  EXPECT_EQ(to_compact_json(SliceMeta{}),
            R"({"uploaderActorId":null,"url":null,"visibility":null,"autoAttempts":0,)"
            R"("retryAtMs":0,"gaveUp":false})");
  // Uses a negative uploader id and the largest unsigned 32-bit attempt count, then reads the text
  // back to show that neither is altered on the way.
  SliceMeta meta{-7, "https://example.test/f/1", "unlisted", 4294967295u, 1700000000000, true};
  const std::string text = to_compact_json(meta);
  EXPECT_EQ(text,
            R"({"uploaderActorId":-7,"url":"https://example.test/f/1","visibility":"unlisted",)"
            R"("autoAttempts":4294967295,"retryAtMs":1700000000000,"gaveUp":true})");
  auto back = slice_meta_from_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, meta);
}

TEST(SliceMetaJson, AcceptedForms) {
  struct Case {
    const char* name;
    const char* text;
    SliceMeta expected;
  };
  // Values in an array are taken by position, so [5,"u"] sets the uploader and the url and leaves
  // the other four at their defaults. The unknown key holds a nested object, which has to be
  // skipped as a whole.
  const Case cases[] = {
      {"empty object", "{}", {}},
      {"empty array", "[]", {}},
      {"nulls", R"({"uploaderActorId":null,"url":null,"visibility":null})", {}},
      {"extra key from a later version",
       R"({"autoAttempts":2,"nextTry":{"a":[1]}})",
       {std::nullopt, std::nullopt, std::nullopt, 2, 0, false}},
      {"short array", R"([5,"u"])", {5, "u", std::nullopt, 0, 0, false}},
      {"full array", R"([null,null,"v",1,2,true])", {std::nullopt, std::nullopt, "v", 1, 2, true}},
  };
  for (const Case& c : cases) {
    auto read = slice_meta_from_text(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

TEST(SliceMetaJson, ReadErrors) {
  // 2147483648 is one more than a signed 32-bit id can hold. Null is refused for gaveUp, although
  // the uploader, url and visibility accept it.
  const ReadErrorCase cases[] = {
      {"autoAttempts twice", R"({"autoAttempts":1,"autoAttempts":2})",
       "duplicate field `autoAttempts`", "-"},
      {"negative attempts", R"({"autoAttempts":-1})", "invalid value: integer `-1`, expected u32",
       ""},
      {"uploader out of range", R"({"uploaderActorId":2147483648})",
       "invalid value: integer `2147483648`, expected i32", ""},
      {"url as number", R"({"url":1})", "invalid type: integer `1`, expected a string", ""},
      {"gaveUp as null", R"({"gaveUp":null})", "invalid type: null, expected a boolean", ""},
      {"seven values", "[null,null,null,0,0,false,1]", "trailing characters",
       "invalid length 7, expected fewer elements in array"},
      {"not a record", "true", "invalid type: boolean `true`, expected struct SliceMeta", ""},
      {"text after it", "{} x", "trailing characters", "-"},
  };
  json::testing::expect_read_errors<SliceMeta>(cases);
}

}  // namespace
}  // namespace korvane::share
