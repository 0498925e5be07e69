// UNFINISHED: placeholder bodies so the interface builds.
#include "i18n/unicode_text.h"

namespace korvane::i18n {

std::optional<std::vector<char32_t>> decode_utf8(std::string_view) {
  return {};
}
std::vector<char32_t> decode_utf8_lossy(std::string_view) {
  return {};
}
bool is_valid_utf8(std::string_view) {
  return false;
}
void append_utf8(std::string&, char32_t) {}
bool is_alphabetic(char32_t) {
  return false;
}
bool is_numeric(char32_t) {
  return false;
}
bool is_white_space(char32_t) {
  return false;
}
bool is_cjk_char(char32_t) {
  return false;
}
bool is_cjk_name(std::string_view) {
  return false;
}
// The result is a view of the caller's own characters, not a copy, so it must not be used after
// the storage behind text is gone or changed.
std::string_view trim_unicode_whitespace(std::string_view text) {
  return text;
}
std::string to_lower_unicode(std::string_view text) {
  return std::string(text);
}

}  // namespace korvane::i18n
