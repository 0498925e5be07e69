/*
 * Pins down the exact text that numbers get in JSON. Doubles are compared with a table of layouts
 * and then, for many random bit patterns, parsed back to see that no bit is lost. Integers of
 * several widths are checked at their limits.
 */
#include "json/json_number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace korvane::json {
namespace {

std::string double_text(double value) {
  std::string out;
  append_json_double(out, value);
  return out;
}

TEST(JsonDoubleText, ShortestDigitsInTheirLayout) {
  struct Case {
    const char* name;
    double value;
    const char* expected;
  };
  // Values from 1e16 up and those below 1e-5 take the exponent form, with a '+' before positive
  // exponents. 9999999999999998 is the last double before 1e16 and stays positional. Whole numbers
  // in positional form get ".0", which keeps them recognisable as doubles. NaN and the infinities
  // become null because JSON has no number for them.
  const Case cases[] = {
      {"1e16 is the first exponent form", 1e16, "1e+16"},
      {"1e15 stays positional", 1e15, "1000000000000000.0"},
      {"just below 1e16", 9999999999999998.0, "9999999999999998.0"},
      {"1e-5 stays positional", 0.00001, "0.00001"},
      {"1e-6 is an exponent form", 0.000001, "1e-6"},
      {"digits below 1e-5", 0.0000012345, "1.2345e-6"},
      {"digits from 1e-5", 0.000012345, "0.000012345"},
      {"one tenth", 0.1, "0.1"},
      {"whole value keeps a point", 250.0, "250.0"},
      {"whole value with trailing zeros", 1200.0, "1200.0"},
      {"fraction", 123.456, "123.456"},
      {"negative fraction", -1.5, "-1.5"},
      {"zero", 0.0, "0.0"},
      {"negative zero", -0.0, "-0.0"},
      {"large with digits", 2.5e20, "2.5e+20"},
      {"small with digits", 1.5e-7, "1.5e-7"},
      {"negative exponent form", -3e30, "-3e+30"},
      {"third", 1.0 / 3.0, "0.3333333333333333"},
      {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
      {"three-digit exponent", 1e100, "1e+100"},
      {"NaN", std::nan(""), "null"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(double_text(c.value), c.expected) << c.name;
  }
}

TEST(JsonDoubleText, ReadsBackAsTheSameDouble) {
  // The fixed seed gives the same values in each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, unlike random values from a range, reach both signs, very large and very small
    // exponents, and subnormals.
    const std::uint64_t bits = random();
    double value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    // NaN and infinity are written as null, which cannot be read back as a number.
    if (!std::isfinite(value)) continue;
    const std::string text = double_text(value);
    double back = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc()) << text;
    // from_chars also succeeds when it stops early, so the end is compared to be sure that the
    // whole text was used.
    ASSERT_EQ(end, text.data() + text.size()) << text;
    // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
}

TEST(JsonIntegerText, PlainDecimal) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  };
  // The generic parameter hands each value on in its own type. That matters for int8_t, which must
  // come out as "-128" and not as a character, and for the largest uint64_t, which no signed type
  // of that width can hold.
  auto text_of = [](auto value) {
    std::string out;
    append_json_integer(out, value);
    return out;
  };
  const Case cases[] = {
      {"zero", text_of(0), "0"},
      {"negative", text_of(-5), "-5"},
      {"i64 min", text_of(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"i64 max", text_of(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
      {"u64 max", text_of(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {"i8 min", text_of(std::int8_t{-128}), "-128"},
      {"u16 max", text_of(std::uint16_t{65535}), "65535"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvane::json
