/*
 * Runs the URL check behind the opener and the star matcher for labels over tables of inputs,
 * naming the failing input when a result differs.
 */
#include "webui/permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::webui {
namespace {

TEST(Permissions, OpenerOpensOnlyItsFourSchemes) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a?b#c", true}, {"http://127.0.0.1:8080/", true},
      {"HTTPS://example.com/", true},      {"mailto:someone@example.com", true},
      {"tel:+1-555-0100", true},           {"https://", true},
      {"file:///etc/passwd", false},       {"javascript:alert(1)", false},
      {"ftp://example.com/", false},       {"https:example.com", false},
      {"/home/user/folder", false},        {"", false},
      {" https://example.com/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(opener_allows(c.url), c.allowed) << c.url;
}

TEST(Permissions, LabelPatternsMatchWithStars) {
  struct Case {
    std::string pattern;
    std::string text;
    bool matches;
  };
  // A star stands for any run of characters, even none, and the pattern must cover the whole text.
  const std::vector<Case> cases = {
      {"details-*", "details-", true},
      {"details-*", "details-a-b", true},
      {"details-*", "details", false},
      {"main", "main", true},
      {"main", "mainx", false},
      {"*", "", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*-*", "details-1", true},
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_pattern(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
}  // namespace korvane::webui
