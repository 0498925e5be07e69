/*
 * Tests the functions that take addresses apart and judge them, without any network. Parsing comes
 * first, since the origin comparison works on its result, while the loopback, browser and scheme
 * checks take plain text. A last test covers the text shown for a status code. Most tests are
 * tables of input and expected answer, so a new rule usually means a new row.
 */
#include "net/http_url.h"

#include <gtest/gtest.h>

#include "net/http_status_text.h"

namespace korvane::net {
namespace {

// The host comes back in lower case, an IPv6 host keeps its brackets, and a missing port is filled
// in from the scheme, 443 for https. Text without a scheme or host, with another scheme, or with a
// blank in the host gives no value.
TEST(HttpUrl, ParsesOnlyAbsoluteHttpAndHttpsWithAHost) {
  struct Case {
    std::string text;
    bool parses;
    std::string host;
    std::uint16_t port;
  };
  const std::vector<Case> cases = {
      {"https://accounts.example/api/me", true, "accounts.example", 443},
      {"HTTPS://Accounts.Example:8443/x", true, "accounts.example", 8443},
      {"http://127.0.0.1:5000", true, "127.0.0.1", 5000},
      {"http://[::1]:81/", true, "[::1]", 81},
      {"ftp://files.example/a", false, "", 0},
      {"file:///etc/passwd", false, "", 0},
      {"/api/me", false, "", 0},
      {"accounts.example/api", false, "", 0},
      {"", false, "", 0},
      {"https://", false, "", 0},
      {"https://a b/", false, "", 0},
      {"javascript:alert(1)", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = parse_http_url(c.text);
    // Must be an ASSERT: if a row expected to fail did parse, or the reverse, the checks below
    // would not apply.
    ASSERT_EQ(url.has_value(), c.parses);
    if (!url) continue;
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
  }
}

TEST(HttpUrl, LoopbackHostsAndOrigins) {
  for (const char* host : {"127.0.0.1", "[::1]", "localhost", "LOCALHOST"}) {
    EXPECT_TRUE(is_loopback_host(host)) << host;
  }
  for (const char* host : {"127.0.0.2", "localhost.example", "example.com", "10.0.0.1", ""}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
  const auto a = parse_http_url("https://a.example/x");
  // Equal because host case, the default port written out, and the path and query make no
  // difference. A change of port, scheme or host does.
  EXPECT_TRUE(same_origin(*a, *parse_http_url("https://A.example:443/y?z")));
  EXPECT_FALSE(same_origin(*a, *parse_http_url("https://a.example:8443/x")));
  EXPECT_FALSE(same_origin(*a, *parse_http_url("http://a.example/x")));
  EXPECT_FALSE(same_origin(*a, *parse_http_url("https://b.example/x")));
}

TEST(HttpUrl, BrowserUrlsNeedAWebSchemeAHostAndNoBlanksQuotesOrControls) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://accounts.example/device?code=AB-CD&lang=en", true},
      {"http://127.0.0.1:9/device", true},
      {"file:///home/user/.bashrc", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"https://accounts.example/a b", false},
      {"https://accounts.example/\"onload", false},
      {"https://accounts.example/'x", false},
      {"https://accounts.example/\nx", false},
      {"https://accounts.example/\x7f", false},
      {"https:///nohost", false},
      {"", false},
  };
  for (const auto& [text, safe] : cases) EXPECT_EQ(is_safe_browser_url(text), safe) << text;
}

// The scheme is returned in lower case. In "/tmp/a:b" the colon comes after a slash, and in ":x"
// nothing stands before it, so neither has a scheme.
TEST(HttpUrl, SchemeOfAbsoluteAddresses) {
  EXPECT_EQ(url_scheme("MailTo:someone@example.com"), "mailto");
  EXPECT_EQ(url_scheme("https://x"), "https");
  EXPECT_EQ(url_scheme("/tmp/a:b"), std::nullopt);
  EXPECT_EQ(url_scheme("plain word"), std::nullopt);
  EXPECT_EQ(url_scheme(":x"), std::nullopt);
}

// Codes without a registered phrase, such as 299 and 599, keep their number and get a fixed
// placeholder.
TEST(HttpStatusText, StatusWithItsReasonPhrase) {
  const std::vector<std::pair<std::uint16_t, std::string>> cases = {
      {503, "503 Service Unavailable"},
      {404, "404 Not Found"},
      {408, "408 Request Timeout"},
      {429, "429 Too Many Requests"},
      {200, "200 OK"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status_with_reason(status), text);
}

}  // namespace
}  // namespace korvane::net
