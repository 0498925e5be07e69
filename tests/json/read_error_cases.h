#pragma once
// Runs a table of texts that a record reader must refuse: the text reader must give the
// message followed by its position, the value reader (on the same text parsed) the message
// of the parsed-value form.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "json/json_record.h"

namespace korvane::json::testing {

struct ReadErrorCase {
  const char* name;
  std::string text;
  std::string error;        // the text reader's message, before " at line L column C"
  std::string value_error;  // "" : the same as `error`; "-": the text is not checked as a value
};

inline bool has_position_suffix(const std::string& error, const std::string& message) {
  const std::string prefix = message + " at line ";
  if (error.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = error.substr(prefix.size());
  const auto column = rest.find(" column ");
  return column != std::string::npos && column > 0 &&
         rest.find_first_not_of("0123456789") == column && rest.size() > column + 8 &&
         rest.find_first_not_of("0123456789", column + 8) == std::string::npos;
}

template <typename R>
void expect_read_errors(std::span<const ReadErrorCase> cases) {
  for (const ReadErrorCase& c : cases) {
    auto from_text = read_json_text<R>(c.text);
    if (from_text) {
      ADD_FAILURE() << c.name << ": the text reader accepted it";
    } else {
      EXPECT_TRUE(has_position_suffix(from_text.error(), c.error))
          << c.name << ": " << from_text.error() << "\n  expected: " << c.error;
    }
    if (c.value_error == "-") continue;
    auto parsed = parse_json_value(c.text);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    auto from_value = read_json_value<R>(*parsed);
    ASSERT_FALSE(from_value) << c.name << ": the value reader accepted it";
    EXPECT_EQ(from_value.error(), c.value_error.empty() ? c.error : c.value_error) << c.name;
  }
}

}  // namespace korvane::json::testing
