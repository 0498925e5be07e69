/*
 * Tests the redirect decision by itself, with no server. plan_redirect takes the request just
 * sent, its parsed address, the status and the target, and yields either the next request or a
 * refusal. The table fixes what the next request carries: its method, body, content type and
 * credentials. A second test covers check_request_url, the rule for addresses a caller asks for
 * directly.
 */
#include "net/redirect_plan.h"

#include <gtest/gtest.h>

namespace korvane::net {
namespace {

// Puts the request's headers into a throwaway response to use that type's lookup, which ignores
// case. "authorization" therefore finds the "Authorization" set below; the status 0 has no meaning
// here.
bool has_header(const HttpRequest& request, std::string_view name) {
  HttpResponse probe{0, request.headers, {}};
  return probe.header(name) != nullptr;
}

TEST(RedirectPlan, MethodBodyAndCredentialsAfterEachRedirect) {
  struct Case {
    std::string name;
    std::string method;
    std::uint16_t status;
    std::string target;
    PlainHttp plain;
    bool follows;
    std::string next_method;
    bool keeps_body;
    bool keeps_authorization;
  };
  // Two rules act independently. The status decides the method and body: 302 and 303 turn a POST
  // into a GET without a body, while 307 and 308 repeat the request. The target's origin decides
  // whether the token stays. An https request may not drop to http under LoopbackOnly, even to a
  // loopback host.
  const std::vector<Case> cases = {
      {"same origin keeps the token", "GET", 302, "https://api.example/b", PlainHttp::LoopbackOnly,
       true, "GET", false, true},
      {"another host loses it", "GET", 302, "https://cdn.example/b", PlainHttp::LoopbackOnly, true,
       "GET", false, false},
      {"another port loses it", "GET", 307, "https://api.example:8443/b", PlainHttp::LoopbackOnly,
       true, "GET", false, false},
      {"303 after POST turns to GET", "POST", 303, "https://api.example/done",
       PlainHttp::LoopbackOnly, true, "GET", false, true},
      {"302 after POST turns to GET", "POST", 302, "https://api.example/done",
       PlainHttp::LoopbackOnly, true, "GET", false, true},
      {"307 repeats the POST", "POST", 307, "https://api.example/again", PlainHttp::LoopbackOnly,
       true, "POST", true, true},
      {"308 repeats the PUT", "PUT", 308, "https://api.example/again", PlainHttp::LoopbackOnly,
       true, "PUT", true, true},
      {"never down to http", "GET", 301, "http://api.example/b", PlainHttp::LoopbackOnly, false, "",
       false, false},
      {"not even to loopback http", "GET", 301, "http://127.0.0.1/b", PlainHttp::LoopbackOnly,
       false, "", false, false},
      {"a web fetch may go to http", "GET", 301, "http://mirror.example/b", PlainHttp::Anywhere,
       true, "GET", false, false},
      {"never to another scheme", "GET", 302, "file:///etc/passwd", PlainHttp::Anywhere, false, "",
       false, false},
  };
  const HttpUrl from = *parse_http_url("https://api.example/a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request{c.method,
                        from.text,
                        {{"Authorization", "Bearer t"}, {"content-type", "application/json"}},
                        c.method == "GET" ? std::nullopt : std::optional<std::string>("{}"),
                        {}};
    auto next = plan_redirect(request, from, c.status, c.target, c.plain);
    // Checked fatally, because std::get below throws if the plan is a refusal.
    ASSERT_EQ(std::holds_alternative<HttpRequest>(next), c.follows);
    if (!c.follows) continue;
    const HttpRequest& planned = std::get<HttpRequest>(next);
    EXPECT_EQ(planned.method, c.next_method);
    EXPECT_EQ(planned.body.has_value(), c.keeps_body);
    EXPECT_EQ(has_header(planned, "authorization"), c.keeps_authorization);
    // The content type goes away together with a dropped body. A request that was a GET from the
    // start has no body to lose, so its headers stay as they were.
    EXPECT_EQ(has_header(planned, "content-type"), c.keeps_body || c.method == "GET");
  }
}

TEST(RedirectPlan, PlainHttpOnlyToThisComputer) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://127.0.0.1:8080/api", true},    {"http://localhost/api", true},
      {"http://[::1]:9/api", true},           {"https://accounts.example", true},
      {"http://accounts.example/api", false}, {"http://127.0.0.2/api", false},
  };
  for (const auto& [text, allowed] : cases) {
    // The function returns something only when it refuses, hence the negation: an empty result
    // means the address may be used.
    EXPECT_EQ(!check_request_url(parse_http_url(text), text, PlainHttp::LoopbackOnly), allowed)
        << text;
    EXPECT_FALSE(check_request_url(parse_http_url(text), text, PlainHttp::Anywhere)) << text;
  }
  // Text that does not parse is refused even under the widest setting.
  EXPECT_TRUE(check_request_url(parse_http_url(""), "", PlainHttp::Anywhere));
}

}  // namespace
}  // namespace korvane::net
