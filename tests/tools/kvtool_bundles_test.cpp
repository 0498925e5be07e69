// kvtool context over packet logs whose payloads hold stream bundles a decode budget must not
// drop (support/stream_bundles.h): the maximum HP each bundle carries shows on its target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/record_builders.h"
#include "support/packet_log_text.h"
#include "support/stream_bundles.h"
#include "support/temp_dir.h"
#include "tools/kvtool_runner.h"

namespace korvane::testing {
namespace {

constexpr std::int64_t kStartMs = 1'748'754'000'000;

TEST(KvtoolBundles, EveryStreamBundleReachesTheContext) {
  for (const StreamBundleCase& c : stream_bundle_cases(3000)) {
    // A hit on each entity first makes it a target of the context.
    std::vector<LoggedPacket> packets;
    for (const auto& [entity, hp] : c.max_hp) {
      packets.push_back(
          {kStartMs, "Client:7777", damage_frame({plain_hit(1285, entity, 11'020'000, 100)})});
    }
    packets.push_back({kStartMs + 500, "Client:7777", c.payload});
    TempDir dir;
    const std::string log = (dir / "bundles.txt").string();
    write_file(log, packet_log_text(packets));

    const ToolRun run = run_kvtool({"context", log});
    ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    for (const auto& [entity, hp] : c.max_hp) {
      const std::string target = "{\"targetId\":" + std::to_string(entity) +
                                 ",\"targetName\":\"\",\"maxHp\":" + std::to_string(hp) + ",";
      EXPECT_NE(run.out.find(target), std::string::npos) << c.name << ": " << target;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
