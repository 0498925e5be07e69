#pragma once
// Unicode helpers for character names: UTF-8 decoding, character properties, the CJK test,
// white-space trimming and lower-casing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::base {

// The code points of valid UTF-8; absent when any sequence is invalid.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view bytes);
// The code points, each invalid sequence replaced by U+FFFD.
std::vector<char32_t> decode_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t c);

bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
bool is_white_space(char32_t c);

// Hangul Jamo, CJK Unified Ideographs (with extensions A and B) and Hangul Syllables.
bool is_cjk_char(char32_t c);
// The text holds at least one CJK or Hangul character.
bool is_cjk_name(std::string_view name);

// The text without Unicode white space at either end.
std::string_view trim_unicode_whitespace(std::string_view text);
// Full Unicode lower-case mapping; invalid UTF-8 is lower-cased after U+FFFD replacement.
std::string to_lower_unicode(std::string_view text);

}  // namespace korvane::base
