/*
 * Pins down the class lookups: a skill code or a job code gives a class index, and an index gives
 * its display name, key and English name. Index 9 stands for no class, and the name functions
 * return no value for it.
 */
#include "store/class_table.h"

#include <gtest/gtest.h>

namespace korvane::store {
namespace {

// Ranges are tested on both sides of each end: 100510 and 103500 give 6, while 100509 and 103501
// give 9. For eight-digit codes the millions pick the class, and they are not in index order:
// 13010000 gives 3 but 14010000 gives 2.
TEST(ClassTable, SkillCodeBoundaries) {
  struct Case {
    std::uint32_t code;
    std::uint8_t class_index;
  };
  const Case cases[] = {
      {100509, 9},
      {100510, 6},
      {103500, 6},
      {103501, 9},
      {109299, 9},
      {109300, 6},
      {109362, 6},
      {109363, 9},
      {9999999, 9},
      {10000000, 9},
      {19999999, 8},
      {20000000, 9},
      {11010000, 0},
      {11000000, 9},
      {12010000, 1},
      {13010000, 3},
      {14010000, 2},
      {15010000, 4},
      {17010000, 5},
      {18010000, 7},
      {19010000, 8},
      {20010000, 9},
      {3000000, 9},
      {10010000, 9},
      // Block 16 with sub-code 0: only (code / 100) % 100 of 11..13.
      {16001100, 6},
      {16001200, 6},
      {16001300, 6},
      {16001000, 9},
      {16001400, 9},
      {16000000, 9},
      {11001100, 9},
      // Block 16 sub-code filter.
      {16010000, 6},
      {16080000, 6},
      {16090000, 9},
      {16130000, 9},
      {16140000, 6},
      {16150000, 6},
      {16160000, 9},
      {16170000, 6},
      {16180000, 9},
      {16190000, 6},
      {16200000, 9},
      {16210000, 6},
      {16260000, 6},
      {16270000, 9},
      {16300000, 6},
      {16320000, 6},
      {16330000, 9},
      {16340000, 6},
      {16370000, 6},
      {16380000, 9},
      {16690000, 9},
      {16700000, 6},
      {16760000, 6},
      {16770000, 9},
      {16800000, 6},
      {16810000, 9},
      {16990000, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(class_index_from_skill_code(c.code), c.class_index) << c.code;
  }
}

// Job codes 5 to 36 form groups of four, but the class index does not simply rise with them: 21 to
// 24 give 6, then 25 to 28 give 4. Codes outside that range give 9.
TEST(ClassTable, JobCodeBoundaries) {
  struct Case {
    std::uint32_t job;
    std::uint8_t class_index;
  };
  const Case cases[] = {
      {0, 9},  {4, 9},  {5, 0},  {8, 0},  {9, 1},  {12, 1}, {13, 2},
      {16, 2}, {17, 3}, {20, 3}, {21, 6}, {24, 6}, {25, 4}, {28, 4},
      {29, 5}, {32, 5}, {33, 7}, {36, 7}, {37, 9}, {40, 9}, {0xFFFFFFFFu, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(class_index_from_job_code(c.job), c.class_index) << c.job;
}

TEST(ClassTable, NamesPerIndex) {
  EXPECT_EQ(class_display_name(0), "검성");
  EXPECT_EQ(class_display_name(8), "권성");
  EXPECT_EQ(class_key(6), "spiritmaster");
  EXPECT_EQ(class_english_name(6), "Elementalist");
  EXPECT_EQ(class_english_name(8), "Fighter");
  EXPECT_EQ(class_key(3), "assassin");
  // Besides 9, the values 10 and 255 guard against reading past the end of the name tables.
  for (std::uint8_t none : {std::uint8_t{9}, std::uint8_t{10}, std::uint8_t{255}}) {
    // Converted to int because a std::uint8_t would be printed as a character.
    EXPECT_FALSE(class_display_name(none).has_value()) << int(none);
    EXPECT_FALSE(class_key(none).has_value()) << int(none);
    EXPECT_FALSE(class_english_name(none).has_value()) << int(none);
  }
}

}  // namespace
}  // namespace korvane::store
