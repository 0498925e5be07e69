/*
 * Checks exact output, first of append_json_string alone, then of a JsonWriter driven call by
 * call. A caller announces each value with key() in an object or element() in an array, closes
 * what it opened, and collects the text with take(). Commas and line breaks are left to the
 * writer, so one sequence of calls serves both layouts.
 */
#include "json/json_writer.h"

#include <gtest/gtest.h>

namespace korvane::json {
namespace {

TEST(JsonStringText, EscapesOnlyQuoteBackslashAndControls) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  };
  // The NUL row passes an explicit length, since a plain literal would end at the NUL and give an
  // empty string. DEL and the bytes above 0x7F go through unchanged, so non-ASCII text stays
  // UTF-8.
  const Case cases[] = {
      {"tab, quote and e-acute", "a\t\"\xC3\xA9", R"("a\t\"é")"},
      {"U+0001", std::string("\x01", 1), R"("\u0001")"},
      {"U+0000", std::string("\0", 1), R"("\u0000")"},
      {"U+001F", "\x1F", R"("\u001f")"},
      {"U+001B lower-case hex", "\x1B", R"("\u001b")"},
      {"short escapes", "\b\f\n\r", R"("\b\f\n\r")"},
      {"backslash", "a\\b", R"("a\\b")"},
      {"slash stays", "a/b", R"("a/b")"},
      {"DEL stays", "\x7F", "\"\x7F\""},
      {"Hangul stays", "\xED\x95\x9C", "\"\xED\x95\x9C\""},
      {"empty", "", R"("")"},
      {"escape at both ends", "\"x\"", R"("\"x\"")"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// Writes {"a":[1,[],{}],"b":{"c":true},"d":[]} through the writer in the given layout.
std::string sample_document(JsonLayout layout) {
  JsonWriter w(layout);
  w.open_object();
  w.key("a");
  w.open_array();
  w.element();
  w.integer(1);
  w.element();
  w.open_array();
  w.close_array();
  w.element();
  w.open_object();
  w.close_object();
  w.close_array();
  w.key("b");
  w.open_object();
  w.key("c");
  w.boolean(true);
  w.close_object();
  w.key("d");
  w.open_array();
  w.close_array();
  w.close_object();
  return w.take();
}

TEST(JsonWriterLayout, CompactAndPretty) {
  EXPECT_EQ(sample_document(JsonLayout::Compact), R"({"a":[1,[],{}],"b":{"c":true},"d":[]})");
  EXPECT_EQ(sample_document(JsonLayout::Pretty),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"b\": {\n"
            "    \"c\": true\n"
            "  },\n"
            "  \"d\": []\n"
            "}");
}

// An object closed with no members gets no line break inside, even in the pretty layout.
TEST(JsonWriterLayout, EmptyTopLevelObject) {
  for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Pretty}) {
    JsonWriter w(layout);
    w.open_object();
    w.close_object();
    EXPECT_EQ(w.take(), "{}");
  }
}

}  // namespace
}  // namespace korvane::json
