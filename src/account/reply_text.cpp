/*
 * Copies valid UTF-8 through unchanged and otherwise decodes the bytes to code points and encodes
 * them again.
 */
#include "account/reply_text.h"

#include "base/unicode_text.h"

namespace korvane::account {

std::string lossy_utf8_text(std::string_view bytes) {
  if (base::is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  for (const char32_t c : base::decode_utf8_lossy(bytes)) base::append_utf8(text, c);
  return text;
}

}  // namespace korvane::account
