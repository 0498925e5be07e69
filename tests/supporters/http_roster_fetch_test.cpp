// The refresh turns against a roster service of their own on 127.0.0.1, through the
// program's real HTTP client.
#include "supporters/http_roster_fetch.h"

#include <gtest/gtest.h>

#include "net/curl_http_client.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "supporters/roster_files.h"

namespace korvane::supporters {
namespace {

using testing::LoopbackHttpServer;
using testing::ScriptedReply;

// Each case gets its own server and an empty data folder, so no override file stands in the way
// and the turn has to go to the service.
TEST(HttpRosterFetch, TheServiceAnswerDecidesTheTurn) {
  const std::string roster = testing::roster_file({0xA1, 0xA2}).bytes();
  struct Case {
    const char* name;
    ScriptedReply reply;
    long pause;
    // One element per install call, holding the number of hashes: {2} means a single install of
    // the two-entry roster, {} that nothing was installed.
    std::vector<std::size_t> installed;
  };
  // The 404 carries a good roster, so its status alone must refuse it. The limit is 8 x 1024 x
  // 1024 = 8'388'608 bytes: one byte more is refused with or without a stated length, and exactly
  // that many still fail for not being a roster. A success waits 21600 seconds (six hours), a
  // failure 15.
  const Case cases[] = {
      {"the roster", ScriptedReply::with(200, roster), 21600, {2}},
      {"404", ScriptedReply::with(404, roster), 15, {}},
      {"no reply at all", ScriptedReply::close(), 15, {}},
      {"a body past 8 MiB is cut off", ScriptedReply::stream(8'388'609), 15, {}},
      {"a body past 8 MiB of unknown length is cut off",
       ScriptedReply::stream(8'388'609, false),
       15,
       {}},
      {"8 MiB that is not a roster", ScriptedReply::stream(8'388'608), 15, {}},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    server.route("GET", "/patrons-v1.bin", c.reply);
    testing::TempDir data;
    std::vector<std::size_t> installed;
    RosterRefresh refresh({data.path(),
                           http_roster_fetch(net::make_http_client(net::service_client_settings()),
                                             server.base_url() + "/patrons-v1.bin"),
                           [&](SupporterRoster r) { installed.push_back(r.key_hashes.size()); }});
    testing::LogCapture logs;
    EXPECT_EQ(refresh.run_turn().count(), c.pause) << c.name;
    EXPECT_EQ(installed, c.installed) << c.name;
    EXPECT_EQ(logs.count(logging::Level::Debug, "Supporter roster unavailable"),
              c.installed.empty() ? 1u : 0u)
        << c.name;
    // The failure cases would look the same if no request had gone out.
    EXPECT_FALSE(server.requests_to("GET", "/patrons-v1.bin").empty()) << c.name;
  }
}

TEST(HttpRosterFetch, WithoutAnAddressNothingIsAsked) {
  if (published_roster_url()) GTEST_SKIP() << "this build has a content server address";
  EXPECT_FALSE(static_cast<bool>(
      published_roster_fetch(net::make_http_client(net::service_client_settings()))));
}

}  // namespace
}  // namespace korvane::supporters
