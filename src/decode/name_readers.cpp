/*
 * Turns raw bytes from game records into character names under two policies. normalize_name
 * salvages the leading run of name characters and drops the rest, while valid_character_name takes
 * the whole field or nothing. find_name_ending_at works backwards from a known end and hands the
 * bytes behind each matching length byte to normalize_name. No state is kept between calls.
 */
#include "decode/name_readers.h"

#include <vector>

#include "base/unicode_text.h"
#include "wire/byte_cursor.h"

namespace korvane::decode {

using wire::ByteCursor;

namespace {

using base::is_alphabetic;
using base::is_numeric;

bool is_ascii_letter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool is_letter(char32_t c) {
  return c < 0x80 ? is_ascii_letter(c) : is_alphabetic(c);
}

std::string encode(const std::vector<char32_t>& chars, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) base::append_utf8(out, chars[i]);
  return out;
}

}  // namespace

bool is_name_char(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c);
  return (c >= 170 && is_alphabetic(c)) || (c >= 178 && is_numeric(c));
}

std::optional<std::string> normalize_name(std::string_view bytes) {
  const auto zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  // Malformed UTF-8 becomes a replacement character, which is no name character, so it ends the
  // run below instead of failing the call.
  const std::vector<char32_t> chars = base::decode_utf8_lossy(bytes);
  std::size_t kept = 0;
  bool has_letter = false;
  bool has_cjk = false;
  while (kept < chars.size() && is_name_char(chars[kept])) {
    has_letter = has_letter || is_letter(chars[kept]);
    has_cjk = has_cjk || base::is_cjk_char(chars[kept]);
    ++kept;
  }
  // "123" fails here for want of a letter and "A" on the next line for its length, while a single
  // Hangul syllable passes both.
  if (!has_letter) return std::nullopt;
  if (kept < 2 && !has_cjk) return std::nullopt;
  return encode(chars, kept);
}

std::optional<std::string> find_name_ending_at(const std::uint8_t* bytes, std::size_t n,
                                               std::size_t end, std::size_t lower_bound,
                                               std::size_t max_length) {
  for (std::size_t length = 2; length <= max_length; ++length) {
    for (std::size_t back = 0; back <= 1; ++back) {
      // Name bytes [name_end - length, name_end), length byte just before them.
      if (end < back) continue;
      const std::size_t name_end = end - back;
      // Keeps length_pos from wrapping below zero. With end 10 and length 3, the length byte is
      // looked for at 6, then at 5.
      if (name_end > n || name_end < length + 1) continue;
      const std::size_t length_pos = name_end - length - 1;
      if (length_pos < lower_bound) continue;
      ByteCursor field(std::span(bytes, n), length_pos);
      if (field.u8() != length) continue;
      const std::optional<std::string_view> name = field.text(length);
      if (!name) continue;
      // Strict decoding, unlike normalize_name's: a chance length byte in front of malformed text
      // is passed over and the search goes on.
      const auto chars = base::decode_utf8(*name);
      if (!chars || chars->empty() || !is_name_char(chars->front())) continue;
      auto normalized = normalize_name(*name);
      if (normalized && normalized->size() > 1) return normalized;
    }
  }
  return std::nullopt;
}

std::optional<std::string> valid_character_name(std::string_view bytes) {
  const auto chars = base::decode_utf8(bytes);
  // The limit counts code points, so twelve Hangul syllables pass although they take 36 bytes.
  if (!chars || chars->empty() || chars->size() > 12) return std::nullopt;
  bool has_letter = false;
  for (char32_t c : *chars) {
    if (!is_name_char(c)) return std::nullopt;
    has_letter = has_letter || is_letter(c);
  }
  if (!has_letter) return std::nullopt;
  return std::string(bytes);
}

}  // namespace korvane::decode
