// kvtool capture, run as a program: usage errors, the device list and a short sniff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/pcap_devices.h"
#include "tools/kvtool_runner.h"

namespace korvane::capture {
namespace {

using korvane::testing::run_kvtool;

// Runs kvtool capture with different arguments and checks its exit code and both output streams: 2
// for a usage error, 1 for an unknown device, 0 for success. The usage cases run on any machine.
// The other tests first try the capture library from the test's own process and skip if that
// fails, so a machine without the library or the rights to it reports a skip, not a failure.
TEST(KvtoolCapture, RejectsBadUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{"capture"}, "kvtool capture: give either --list or --sniff SECONDS"},
      {{"capture", "--list", "--sniff", "1"},
       "kvtool capture: give either --list or --sniff SECONDS"},
      {{"capture", "--sniff"}, "kvtool capture: --sniff needs SECONDS"},
      {{"capture", "--sniff", "soon"},
       "kvtool capture: SECONDS must be a number from 0 to 86400, not 'soon'"},
      {{"capture", "--sniff", "-1"},
       "kvtool capture: SECONDS must be a number from 0 to 86400, not '-1'"},
      {{"capture", "--sniff", "1", "--device"}, "kvtool capture: --device needs NAME"},
      {{"capture", "--list", "--device", "lo"}, "kvtool capture: --device goes with --sniff"},
      {{"capture", "--promiscuous"}, "kvtool capture: unknown argument '--promiscuous'"},
  };
  for (const Case& c : cases) {
    const auto run = run_kvtool(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.args.back();
    // When the text has no line break, find gives npos and substr keeps all of it, so a one-line
    // message is still compared whole.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line) << c.args.back();
    EXPECT_NE(run.err.find("usage: kvtool capture --list\n"), std::string::npos);
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(KvtoolCapture, ListsTheLabelsOfDevicesWithAddresses) {
  // The expected text comes from the same machine's device list, so no device name is fixed here.
  // With no devices it is empty, and so must the output be.
  auto expected = list_capture_device_names();
  if (!expected.ok()) GTEST_SKIP() << expected.error();
  std::string text;
  for (const std::string& name : expected.value()) text += name + "\n";
  const auto run = run_kvtool({"capture", "--list"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, text);
}

TEST(KvtoolCapture, ANamedDeviceMustExist) {
  if (!load_wpcap().ok()) GTEST_SKIP() << "no capture library";
  // 0 is within the accepted range of seconds, so the run gets past argument checks and fails on
  // the device name, with 1 rather than 2.
  const auto run = run_kvtool({"capture", "--sniff", "0", "--device", "kv-no-such-device"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "kvtool capture: no device named 'kv-no-such-device' (see kvtool capture --list)\n");
}

TEST(KvtoolCapture, SniffsTheLoopbackDeviceForTheGivenTime) {
  auto api = load_wpcap();
  if (!api.ok()) GTEST_SKIP() << api.error();
  auto probe = open_capture(*api.value(), "lo");
  if (!probe.ok()) GTEST_SKIP() << probe.error();
  // The probe is closed before the program opens the same device itself.
  api.value()->close(probe.value());

  // 0.2 also shows that SECONDS may be a fraction.
  const auto run = run_kvtool({"capture", "--sniff", "0.2", "--device", "lo"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Capture active on lo (link type 1)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Capture stopped on lo"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korvane::capture
