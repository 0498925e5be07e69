/*
 * Checks the text that is put into scripts for the pages: quoting a string as a JavaScript
 * literal, and the two scripts that rely on such literals to carry an event or a window label.
 */
#include "webui/js_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webui/page_scripts.h"

namespace korvane::webui {
namespace {

TEST(JsText, QuotesAnyTextSafely) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // The NUL row gives its length, as the string would otherwise end at the NUL. "<" is escaped so
  // that no text can close a script element.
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
  for (const Case& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

TEST(JsText, EventScriptHandsThePayloadOverAsText) {
  // The JSON payload is quoted once more and arrives as a string, not as an object.
  EXPECT_EQ(event_dispatch_script("dps-update", R"({"rows":[]})"),
            "window.__korvaneShellDispatch && "
            "window.__korvaneShellDispatch(\"dps-update\", \"{\\\"rows\\\":[]}\");");
  // The label goes into the interface as a quoted literal, whatever it holds.
  const std::string script = shell_interface_script("details-a\"b");
  EXPECT_NE(script.find("var label = \"details-a\\\"b\";"), std::string::npos);
}

}  // namespace
}  // namespace korvane::webui
