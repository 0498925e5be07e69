#pragma once
// Whole numbers stored as setting texts: decimal digits with an optional leading sign and
// nothing else (no blanks, no fraction), within the type's range.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::app {

std::optional<std::int32_t> parse_setting_i32(std::string_view text);
// A leading "+" is allowed, a "-" is not.
std::optional<std::uint64_t> parse_setting_u64(std::string_view text);

}  // namespace korvane::app
