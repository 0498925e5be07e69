/*
 * Decodes, tests, trims and lower-cases UTF-8 text with ICU. The decoders, the validity check and
 * the CJK search share for_each_code_point, whose callback returns false to stop early. Trimming
 * walks the bytes itself from both ends, and lower-casing goes through UTF-16 and back.
 */
#include "base/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace korvane::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Calls f(code point or negative for an ill-formed subpart) for each sequence; ICU's
// U8_NEXT rejects surrogates, overlong forms and values past U+10FFFF and consumes one
// maximal ill-formed subpart at a time.
template <typename F>
void for_each_code_point(std::string_view bytes, F&& f) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // ICU's macros index with signed 32-bit values, so the text must be shorter than 2 GiB.
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (!f(c)) return;
  }
}

}  // namespace

std::optional<std::vector<char32_t>> decode_utf8(std::string_view bytes) {
  std::vector<char32_t> out;
  // A code point takes at least one byte, so the byte count is enough room.
  out.reserve(bytes.size());
  bool ok = true;
  for_each_code_point(bytes, [&](UChar32 c) {
    if (c < 0) {
      // One ill-formed sequence discards the whole result, including what was decoded before it.
      ok = false;
      return false;
    }
    out.push_back(static_cast<char32_t>(c));
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

std::vector<char32_t> decode_utf8_lossy(std::string_view bytes) {
  std::vector<char32_t> out;
  out.reserve(bytes.size());
  for_each_code_point(bytes, [&](UChar32 c) {
    // The bytes 61 FF 62 give three entries: a, U+FFFD, b.
    out.push_back(c < 0 ? kReplacement : static_cast<char32_t>(c));
    return true;
  });
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  bool ok = true;
  for_each_code_point(bytes, [&](UChar32 c) {
    // The walk stops at the first false, so ok holds the verdict for the whole text; empty text is
    // valid.
    ok = c >= 0;
    return ok;
  });
  return ok;
}

void append_utf8(std::string& out, char32_t c) {
  std::uint8_t buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  // Surrogates and values past U+10FFFF cannot be encoded. Resetting length makes the replacement,
  // EF BF BD, start at the front of the buffer.
  if (error) {
    length = 0;
    U8_APPEND_UNSAFE(buffer, length, kReplacement);
  }
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_cjk_char(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0x20000 && c <= 0x2A6DF);
}

bool is_cjk_name(std::string_view name) {
  bool found = false;
  for_each_code_point(name, [&](UChar32 c) {
    // Ill-formed bytes count as no match and the search goes on behind them.
    found = c >= 0 && is_cjk_char(static_cast<char32_t>(c));
    return !found;
  });
  return found;
}

// Returns a view into the caller's bytes, so it must not outlive them. Ill-formed bytes are not
// white space: they end the trimming on their side and are kept.
std::string_view trim_unicode_whitespace(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    // begin is the lower bound, so the backward step never reads into what the first loop trimmed.
    // Text of white space alone skips this loop and gives an empty view.
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string to_lower_unicode(std::string_view text) {
  // UTF-8 -> UTF-16 (invalid bytes become U+FFFD), full lower-case mapping, back to UTF-8.
  std::u16string wide;
  for (char32_t c : decode_utf8_lossy(text)) {
    if (c <= 0xFFFF) {
      wide.push_back(static_cast<char16_t>(c));
    } else {
      // Code points above U+FFFF need two UTF-16 units: U+1F600 becomes D83D DE00.
      wide.push_back(static_cast<char16_t>(U16_LEAD(c)));
      wide.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  if (wide.empty()) return {};
  // Lower-casing can lengthen text: U+0130 becomes i plus U+0307, two units from one. Three times
  // the input plus 8 leaves room for that.
  std::u16string lowered(wide.size() * 3 + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t lowered_length =
      u_strToLower(lowered.data(), static_cast<std::int32_t>(lowered.size()), wide.data(),
                   static_cast<std::int32_t>(wide.size()), "", &status);
  // When ICU fails, the caller gets the text unchanged, ill-formed bytes included.
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::int32_t i = 0;
  while (i < lowered_length) {
    UChar32 c = 0;
    U16_NEXT(lowered.data(), i, lowered_length, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
  return out;
}

}  // namespace korvane::base
