#include "account/reply_text.h"

#include "i18n/unicode_text.h"

namespace korvane::account {

std::string lossy_utf8_text(std::string_view bytes) {
  if (i18n::is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  for (const char32_t c : i18n::decode_utf8_lossy(bytes)) i18n::append_utf8(text, c);
  return text;
}

}  // namespace korvane::account
