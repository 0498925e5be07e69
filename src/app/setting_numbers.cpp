#include "app/setting_numbers.h"

#include <charconv>

namespace korvane::app {
namespace {

template <typename T>
std::optional<T> parse_whole(std::string_view text) {
  // from_chars takes a "-" (for signed types) but no "+"; a "+" must be followed by a digit.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int32_t> parse_setting_i32(std::string_view text) {
  return parse_whole<std::int32_t>(text);
}

std::optional<std::uint64_t> parse_setting_u64(std::string_view text) {
  return parse_whole<std::uint64_t>(text);
}

}  // namespace korvane::app
