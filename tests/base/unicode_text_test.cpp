/*
 * Checks the Unicode helpers for names and text: CJK detection, trimming, UTF-8 decoding,
 * character properties and lower-casing. Most tests walk a table and print the case's name or code
 * point on failure. The tables favour edges, such as the first and last code point of a range,
 * malformed bytes and mappings that change the length of the text.
 */
#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

TEST(UnicodeText, CjkRangeBoundaries) {
  struct Case {
    char32_t c;
    bool cjk;
  };
  // The accepted ranges, ends included, are 1100 to 11FF, 3400 to 4DBF, 4E00 to 9FFF, AC00 to D7AF
  // and 20000 to 2A6DF. Each end is paired with its neighbour outside.
  const Case cases[] = {
      {0x10FF, false}, {0x1100, true},   {0x11FF, true},  {0x1200, false}, {0x33FF, false},
      {0x3400, true},  {0x4DBF, true},   {0x4DC0, false}, {0x4DFF, false}, {0x4E00, true},
      {0x9FFF, true},  {0xA000, false},  {0xABFF, false}, {0xAC00, true},  {0xD7AF, true},
      {0xD7B0, false}, {0x1FFFF, false}, {0x20000, true}, {0x2A6DF, true}, {0x2A6E0, false},
      {0x30A2, false}, {0x3131, false},  {0xFF21, false}, {0x00E9, false},
  };
  for (const Case& c : cases) {
    // The cast prints the code point as a hex number; C++20 deletes stream output of char32_t to a
    // narrow stream.
    EXPECT_EQ(is_cjk_char(c.c), c.cjk) << std::hex << static_cast<std::uint32_t>(c.c);
  }
}

TEST(UnicodeText, CjkNames) {
  struct Case {
    const char* name;
    std::string_view text;
    bool cjk;
  };
  // One character in the ranges above is enough, wherever it stands. Katakana and compatibility
  // jamo lie outside them, and an invalid byte does not end the search.
  const Case cases[] = {
      {"hangul syllables", "가나다", true},
      {"latin then hangul", "Ab가", true},
      {"han ideograph", "Test漢", true},
      {"katakana only", "アイウ", false},
      {"compatibility jamo", "ㄱㄴ", false},
      {"full-width latin", "ＡＢ", false},
      {"accented latin", "Élodie", false},
      {"empty", "", false},
      {"invalid bytes before hangul", "\xff가", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_cjk_name(c.text), c.cjk) << c.name;
}

TEST(UnicodeText, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view trimmed;
  };
  // An invalid byte counts as text: the blanks around it go and the byte itself stays.
  const Case cases[] = {
      {"ascii blanks", "  Alice \t\n", "Alice"},
      {"ideographic space", "\u3000Alice\u3000", "Alice"},
      {"no-break space", "\u00A0Alice\u00A0", "Alice"},
      {"inner space kept", " Al ice ", "Al ice"},
      {"zero-width space is not white space", "\u200BAlice", "\u200BAlice"},
      {"only white space", " \u3000 ", ""},
      {"empty", "", ""},
      {"invalid byte stops trimming", " \xff ", "\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.name;
}

TEST(UnicodeText, StrictAndLossyDecoding) {
  struct Case {
    const char* name;
    std::string_view bytes;
    bool valid;
    std::u32string lossy;
  };
  // A cut-off but well-begun sequence yields one U+FFFD: EA B0 gives one. Where the second byte
  // cannot follow the first, each byte yields its own, so ED A0 80 gives three and F4 90 80 80
  // gives four.
  const Case cases[] = {
      {"ascii", "Ab", true, U"Ab"},
      {"hangul", "가", true, U"가"},
      {"four-byte", "\xF0\xA0\x80\x80", true, U"\U00020000"},
      {"lone continuation", "A\x80", false, U"A\uFFFD"},
      {"overlong slash", "\xC0\xAF", false, U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD"},
      {"truncated three-byte", "\xEA\xB0", false, U"\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    EXPECT_EQ(decode_utf8(c.bytes).has_value(), c.valid) << c.name;
    const auto lossy = decode_utf8_lossy(c.bytes);
    EXPECT_EQ(std::u32string(lossy.begin(), lossy.end()), c.lossy) << c.name;
  }
}

TEST(UnicodeText, Properties) {
  EXPECT_TRUE(is_alphabetic(U'가'));
  EXPECT_TRUE(is_alphabetic(0xAA));   // feminine ordinal, a letter
  EXPECT_FALSE(is_alphabetic(0xB2));  // superscript two
  EXPECT_TRUE(is_numeric(0xB2));      // No
  EXPECT_TRUE(is_numeric(0x2167));    // Roman numeral eight, Nl
  EXPECT_TRUE(is_numeric(0x0663));    // Arabic-Indic three, Nd
  EXPECT_FALSE(is_numeric(U'a'));
  EXPECT_FALSE(is_alphabetic(U'_'));
}

TEST(UnicodeText, FullLowerCaseMapping) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view lower;
  };
  // Mapping character by character is not enough. U+0130 becomes two code points, growing from two
  // bytes to three, and a capital sigma at the end of a word becomes U+03C2 instead of U+03C3.
  const Case cases[] = {
      {"ascii", "KIM", "kim"},
      {"dotted capital I expands", "\u0130", "i\u0307"},
      {"final sigma", "\u039F\u03A3", "\u03BF\u03C2"},
      {"hangul unchanged", "가나", "가나"},
      {"cyrillic", "ТЕСТ", "тест"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower_unicode(c.text), c.lower) << c.name;
}

}  // namespace
}  // namespace korvane::base
