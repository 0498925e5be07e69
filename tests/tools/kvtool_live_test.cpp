// kvtool live, run as a program: usage errors and short runs that print the meter's state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/pcap_api.h"
#include "records/dps_snapshot.h"
#include "stats/dps_calculator.h"
#include "stats/dps_snapshot.h"
#include "store/data_storage.h"
#include "tools/kvtool_runner.h"

namespace korvane::kvtool {
namespace {

using korvane::testing::run_kvtool;

// What a run that decoded nothing prints.
std::string idle_line() {
  // Computes the snapshot with the library's own functions from a calculator that was fed nothing.
  // The expected text thus follows changes to the snapshot's fields, and only the lockedPort and
  // revision wrapper is fixed here.
  stats::DpsCalculator calculator =
      stats::new_dps_calculator(store::new_data_storage(), i18n::SkillNames{}, i18n::NpcTable{},
                                std::make_shared<capture::PingTracker>());
  return "{\"lockedPort\":null,\"revision\":0,\"snapshot\":" +
         records::to_compact_json(stats::compute_dps_snapshot(calculator)) + "}\n";
}

// Each case has to end with 2, print its own message first and the usage text as well, and leave
// standard output empty.
TEST(KvtoolLive, RejectsBadUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // The values -1 and 86401 lie just outside the accepted range of 0 to 86400 seconds. A resource
  // folder that doesn't exist counts as bad usage here, unlike an unknown device, which ends with
  // 1.
  const std::vector<Case> cases = {
      {{"live", "--seconds"}, "kvtool live: --seconds needs N"},
      {{"live", "--seconds", "soon"},
       "kvtool live: N must be a number from 0 to 86400, not 'soon'"},
      {{"live", "--seconds", "-1"}, "kvtool live: N must be a number from 0 to 86400, not '-1'"},
      {{"live", "--seconds", "86401"},
       "kvtool live: N must be a number from 0 to 86400, not '86401'"},
      {{"live", "--device"}, "kvtool live: --device needs NAME"},
      {{"live", "--assume-game-window"}, "kvtool live: --assume-game-window needs TITLE"},
      {{"live", "--resources"}, "kvtool live: --resources needs DIR"},
      {{"live", "--resources", "/nonexistent/kv-resources"},
       "kvtool live: no folder '/nonexistent/kv-resources'"},
      {{"live", "--promiscuous"}, "kvtool live: unknown argument '--promiscuous'"},
  };
  for (const Case& c : cases) {
    const auto run = run_kvtool(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.first_line;
    // Only the first line is compared; without a newline, find gives npos and substr returns the
    // whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    EXPECT_NE(run.err.find("usage: kvtool live [--device NAME] [--seconds N] "
                           "[--assume-game-window TITLE] [--resources DIR]\n"),
              std::string::npos)
        << c.first_line;
    EXPECT_TRUE(run.out.empty()) << c.first_line;
  }
}

// Runs of 0 and 1 seconds must print the same idle line, so neither an assumed window title nor a
// resource folder may change the state when nothing was decoded.
TEST(KvtoolLive, AShortRunPrintsTheMeterStateWithoutALock) {
  const std::string resources = std::string(KV_TEST_DATA_DIR) + "/i18n/two_languages";
  const std::vector<std::vector<std::string>> runs = {
      {"live", "--seconds", "0"},
      {"live", "--seconds", "0", "--assume-game-window", "AION2 test"},
      {"live", "--seconds", "1", "--resources", resources},
  };
  for (const auto& args : runs) {
    const auto run = run_kvtool(args);
    EXPECT_EQ(run.exit_code, 0) << args.size() << ": " << run.err;
    EXPECT_EQ(run.out, idle_line()) << args.size();
    // A missing capture library is reported on standard error but doesn't fail the run: the exit
    // code and the state line above are the same with or without it.
    if (!capture::npcap_available()) {
      EXPECT_NE(run.err.find("Npcap is not installed — packet capture disabled"),
                std::string::npos);
    }
  }
}

TEST(KvtoolLive, ANamedDeviceMustExist) {
  // Without the library there are no devices to look a name up in, so the message below can't be
  // expected.
  if (!capture::npcap_available()) GTEST_SKIP() << "no capture library";
  const auto run = run_kvtool({"live", "--seconds", "0", "--device", "kv-no-such-device"});
  // The option itself is well formed, so a name that isn't found is a failed run with 1, not a
  // usage error with 2.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("kvtool live: no device named 'kv-no-such-device' (see kvtool capture "
                         "--list)\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(run.out.empty());
}

}  // namespace
}  // namespace korvane::kvtool
