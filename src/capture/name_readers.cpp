// UNFINISHED: placeholder bodies so the interface builds.
#include "capture/name_readers.h"

namespace korvane::capture {

std::optional<std::string> normalize_name(std::string_view) {
  return {};
}
std::optional<std::string> find_name_ending_at(const std::uint8_t*, std::size_t, std::size_t,
                                               std::size_t) {
  return {};
}
std::optional<std::string> valid_character_name(std::string_view) {
  return {};
}

}  // namespace korvane::capture
