/*
 * Pins the debug text of an optional nickname: a missing name reads None, a present one is quoted
 * inside Some(...), with quotes, backslashes and control characters escaped and an invalid byte
 * replaced by U+FFFD.
 */
#include "app/commands/nickname_debug_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane::app::commands {
namespace {

TEST(NicknameDebugText, NoneOrTheNameQuotedWithEscapes) {
  struct Case {
    std::optional<std::string> name;
    std::string text;
  };
  // The explicit length 5 keeps the NUL and the x behind it; built from the bare literal, the
  // string would end at "nul".
  const std::vector<Case> cases = {
      {std::nullopt, "None"},
      {"", "Some(\"\")"},
      {"Alice", "Some(\"Alice\")"},
      {"a\"b\\c", "Some(\"a\\\"b\\\\c\")"},
      {"\n\r\t", "Some(\"\\n\\r\\t\")"},
      {std::string("nul\0x", 5), "Some(\"nul\\0x\")"},
      {"\x01\x1f", "Some(\"\\u{1}\\u{1f}\")"},
      // DEL and the C1 controls are escaped too; what follows them is not.
      {"\x7f\xc2\x80\xc2\x9f\xc2\xa0", "Some(\"\\u{7f}\\u{80}\\u{9f}\xc2\xa0\")"},
      {"</script> \xe2\x80\xa8", "Some(\"</script> \xe2\x80\xa8\")"},
      {"검성", "Some(\"검성\")"},
      {"bad\xffutf8", "Some(\"bad\xef\xbf\xbdutf8\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(nickname_debug_text(c.name), c.text) << c.text;
}

}  // namespace
}  // namespace korvane::app::commands
