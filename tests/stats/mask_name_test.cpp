/*
 * Checks that mask_name hides the middle of a name, counting UTF-8 characters and not bytes.
 */
#include "stats/mask_name.h"

#include <gtest/gtest.h>

namespace korvane::stats {
namespace {

TEST(MaskName, ByCharacterCount) {
  const std::string ga = "\xEA\xB0\x80", na = "\xEB\x82\x98", da = "\xEB\x8B\xA4";  // Hangul
  struct Case {
    std::string name;
    std::string expected;
  };
  // Three characters keep the first and last, longer names the first two and the last. The stars
  // stop at four, so 8 and 41 characters look equally long.
  const Case cases[] = {
      {"", ""},
      {"A", "A"},
      {"Ab", "A*"},
      {"Abc", "A*c"},
      {"Abcd", "Ab*d"},
      {"Abcde", "Ab**e"},
      {"Abcdef", "Ab***f"},
      {"Abcdefg", "Ab****g"},
      {"Abcdefgh", "Ab****h"},
      {std::string(40, 'x') + "Z", "xx****Z"},
      {ga + na + da, ga + "*" + da},
      {ga + na + da + ga, ga + na + "*" + ga},
      {ga, ga},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_name(c.name), c.expected) << c.name;
}

TEST(MaskName, StrayBytesCountAsCharacters) {
  // A lone continuation byte is kept as one character rather than dropped or merged.
  const std::string stray = std::string("a") + '\x80' + "bcd";  // five characters
  EXPECT_EQ(mask_name(stray), std::string("a") + '\x80' + "**d");
  // A three-byte sequence cut short: its two bytes count as two characters, hence one star.
  EXPECT_EQ(mask_name("\xEA\xB0"), "\xEA*");
}

}  // namespace
}  // namespace korvane::stats
