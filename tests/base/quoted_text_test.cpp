/*
 * Checks that any text, even with control characters or broken UTF-8, becomes one double-quoted
 * script literal.
 */
#include "base/quoted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::base {
namespace {

TEST(QuotedText, ScriptLiteralsQuoteAnyTextSafely) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // The NUL case passes its length because a plain C string would end there. Escaping the
  // less-than sign keeps text from closing a script element, and the invalid byte FF becomes
  // U+FFFD.
  const std::vector<Case> cases = {
      {"main", "\"main\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\r\t", "\"line\\nbreak\\r\\t\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"</script>", "\"\\u003c/script>\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
      {"\x01\x1f\x7f\xC2\x80", "\"\\u0001\\u001f\\u007f\xC2\x80\""},
      {"검성", "\"검성\""},
      {"bad\xFFutf8", "\"bad\xEF\xBF\xBDutf8\""},
      {"');alert(1);('", "\"');alert(1);('\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quoted_text(c.text, QuoteStyle::Script), c.literal) << c.text;
}

}  // namespace
}  // namespace korvane::base
