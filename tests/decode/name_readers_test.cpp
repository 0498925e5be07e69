/*
 * Checks the functions that decide what counts as a character name, from one character up to whole
 * names. is_name_char judges a single code point; normalize_name keeps the leading run of such
 * characters and may still refuse it; find_name_ending_at looks backwards from a position for a
 * length byte followed by a name. valid_character_name is the strict one: it refuses a text with a
 * bad character where normalize_name would shorten it.
 */
#include "decode/name_readers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace korvane::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Every reader of names takes its characters from this one test.
TEST(NameCharacter, LettersAndDigitsOfAnyScript) {
  const std::pair<char32_t, bool> cases[] = {
      {U'A', true},      {U'z', true},       {U'7', true},       {U'_', false},
      {U' ', false},     {U'$', false},      {U'\u00A9', false}, {U'\u00AA', true},
      {U'\u00B2', true}, {U'\u00E9', true},  {U'\uAC00', true},  {U'\u4E2D', true},
      {U'\u0663', true}, {U'\uFFFD', false}, {U'\u2014', false},
  };
  for (const auto& [c, expected] : cases) {
    // Cast to a number because C++20 does not allow a char32_t to be written to a char stream.
    EXPECT_EQ(is_name_char(c), expected) << static_cast<std::uint32_t>(c);
  }
}

// The kept run must also be enough for a name: digits alone, one ASCII letter or one katakana give
// nullopt, while one hangul syllable passes.
TEST(NormalizeName, KeepsTheLeadingNameCharacters) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::optional<std::string> result;
  };
  using namespace std::string_view_literals;
  // The sv suffix keeps the bytes after an embedded zero; a plain literal would end at it and the
  // case would test nothing. The literals with \xff are split because a hex escape would swallow a
  // following c, d or A as further digits.
  const Case cases[] = {
      {"plain", "Abc12", "Abc12"},
      {"underscore ends the name", "Ab_c", "Ab"},
      {"cut at zero byte", "Abc\0def"sv, "Abc"},
      {"single ascii letter", "A", std::nullopt},
      {"digits only", "12345", std::nullopt},
      {"single hangul syllable", "가", "가"},
      {"single katakana is not enough", "ア", std::nullopt},
      {"hangul then space", "가나 다", "가나"},
      {"invalid byte ends the name",
       "Ab\xff"
       "cd",
       "Ab"},
      {"leading invalid byte",
       "\xff"
       "Abc",
       std::nullopt},
      {"empty", "", std::nullopt},
      {"leading zero byte", "\0Abc"sv, std::nullopt},
      {"letter and digit", "a1", "a1"},
      {"feminine ordinal is a letter", "\u00AA\u00AA", "\u00AA\u00AA"},
      {"superscript two is numeric from 178", "A\u00B2", "A\u00B2"},
      {"pound sign ends the name", "Ab\u00A3", "Ab"},
      {"replacement character itself ends", "Ab\uFFFD", "Ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_name(c.bytes), c.result) << c.name;
}

// A candidate of length n has its length byte just before its n bytes, and may end at end or at
// end - 1. The length byte's index must not be below lower_bound.
TEST(FindNameEndingAt, LengthPrefixedNamesBeforeAnEnd) {
  struct Case {
    const char* name;
    Bytes data;
    std::size_t end;
    std::size_t lower_bound;
    std::optional<std::string> result;
  };
  // In "shortest length wins" two length bytes fit an end of 6: 02 at index 3, giving "Zz", and 05
  // at index 0, whose five bytes would normalize to "xY". In the case one past the data, end is 4
  // and the size 3, so only end - 1 can match; with an end of 9 neither can.
  const Case cases[] = {
      {"name ending at end", concat({{0x10, 0x04}, bytes_of("Abcd")}), 6, 0, "Abcd"},
      {"name ending one before end", concat({{0x10, 0x04}, bytes_of("Abcd"), {0x99}}), 7, 0,
       "Abcd"},
      {"length byte before lower bound", concat({{0x10, 0x04}, bytes_of("Abcd")}), 6, 2,
       std::nullopt},
      {"length byte at lower bound", concat({{0x10, 0x04}, bytes_of("Abcd")}), 6, 1, "Abcd"},
      {"wrong length byte", concat({{0x10, 0x05}, bytes_of("Abcd")}), 6, 0, std::nullopt},
      {"shortest length wins", concat({{0x05, 'x', 'Y', 0x02}, bytes_of("Zz")}), 6, 0, "Zz"},
      {"must start with a name character", concat({{0x04}, bytes_of("_Abc")}), 5, 0, std::nullopt},
      {"normalized to more than one byte", concat({{0x03}, bytes_of("Ab-")}), 4, 0, "Ab"},
      {"normalized single letter rejected", concat({{0x03}, bytes_of("A-b")}), 4, 0, std::nullopt},
      {"invalid utf-8", Bytes{0x02, 0xC3, 0x28}, 3, 0, std::nullopt},
      {"end past the data", concat({{0x02}, bytes_of("Ab")}), 9, 0, std::nullopt},
      {"end past the data by one tries end - 1", concat({{0x02}, bytes_of("Ab")}), 4, 0, "Ab"},
      {"end at zero", Bytes{0x02}, 0, 0, std::nullopt},
      {"single hangul is one character but three bytes", concat({{0x03}, bytes_of("가")}), 4, 0,
       "가"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_name_ending_at(c.data.data(), c.data.size(), c.end, c.lower_bound,
                                  kMaxFrameNameLength),
              c.result)
        << c.name;
  }
}

TEST(FindNameEndingAt, LongestCandidateIs36Bytes) {
  const std::string name36(36, 'a');
  const std::string name37(37, 'a');
  // {36} is a list holding one byte of value 36, the length byte, not a vector of 36 bytes.
  const Bytes fits = concat({{36}, bytes_of(name36)});
  // No shorter candidate can match by chance: the bytes inside the name are 'a', which is 97 and
  // never equals a length of 36 or less.
  const Bytes too_long = concat({{37}, bytes_of(name37)});
  EXPECT_EQ(find_name_ending_at(fits.data(), fits.size(), fits.size(), 0, kMaxFrameNameLength),
            name36);
  EXPECT_EQ(find_name_ending_at(too_long.data(), too_long.size(), too_long.size(), 0,
                                kMaxFrameNameLength),
            std::nullopt);
}

// The limit of twelve counts characters, not bytes: twelve hangul syllables take 36 bytes and
// pass, thirteen ASCII letters take 13 and fail. At least one character must be more than a digit,
// in any script.
TEST(ValidCharacterName, Rules) {
  struct Case {
    const char* name;
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"letters and digit", "Ab1", true},
      {"digits only", "123", false},
      {"twelve characters", "Abcdefghijkl", true},
      {"thirteen characters", "Abcdefghijklm", false},
      {"korean four characters twelve bytes", "가나다라", true},
      {"twelve hangul characters thirty-six bytes", "가나다라마바사아자차카타", true},
      {"space", "Ab c", false},
      {"hyphen", "Ab-1", false},
      {"dollar", "$Abc", false},
      {"empty", "", false},
      {"invalid utf-8", "Ab\xff", false},
      {"superscript digit counts as numeric", "A\u00B2", true},
      {"non-ascii digits only", "\u0661\u0662", false},
      {"letter numbers are alphabetic", "\u2167", true},
      {"katakana letters", "アイ", true},
      {"control character", "Ab\x01", false},
  };
  for (const Case& c : cases) {
    auto result = valid_character_name(c.bytes);
    EXPECT_EQ(result.has_value(), c.valid) << c.name;
    // EXPECT_EQ does not stop the test, so an unexpected refusal must be kept from the
    // dereference. An accepted name comes back unchanged.
    if (result) {
      EXPECT_EQ(*result, c.bytes) << c.name;
    }
  }
}

}  // namespace
}  // namespace korvane::decode
