/*
 * Checks that a process counts as elevated when its user id is 0 or when the permitted capability
 * set in its status text contains the raw socket bit.
 */
#include "platform/process_privileges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::platform {
namespace {

// The capability is permitted and raised only while a device opens, so the permitted set
// tells whether capture can work.
TEST(IsElevatedStatus, RootOrTheRawSocketCapabilityPermitted) {
  // Raw sockets are capability 13, so the bit is 1 << 13 = 0x2000; 0x1000 is its neighbour
  // net_admin and does not count. 0x2A00 passes because it contains 0x2000 among other bits. A
  // missing or unreadable CapPrm field means not elevated, unless the user is root.
  struct Case {
    std::string name;
    std::string status;
    unsigned uid;
    bool elevated;
  };
  const std::vector<Case> cases = {
      {"root", "CapPrm:\t0000000000000000\n", 0, true},
      {"full set", "Name:\tx\nCapPrm:\t000001ffffffffff\nCapEff:\t000001ffffffffff\n", 1000, true},
      {"net_raw permitted, not in effect",
       "CapInh:\t0000000000000000\nCapPrm:\t0000000000002000\nCapEff:\t0000000000000000\n", 1000,
       true},
      {"net_admin only", "CapPrm:\t0000000000001000\nCapEff:\t0000000000001000\n", 1000, false},
      {"inheritable only",
       "CapInh:\t0000000000002000\nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n", 1000,
       false},
      {"field missing", "Name:\tx\nCapEff:\t0000000000002000\n", 1000, false},
      {"garbage", "CapPrm:\tzz\n", 1000, false},
      {"upper case hex", "CapPrm:\t0000000000002A00\n", 1000, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_elevated_status(c.status, c.uid), c.elevated) << c.name;
}

}  // namespace
}  // namespace korvane::platform
