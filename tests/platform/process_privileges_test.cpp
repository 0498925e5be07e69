#include "platform/process_privileges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::platform {
namespace {

TEST(IsElevatedStatus, RootOrTheRawSocketCapability) {
  struct Case {
    std::string name;
    std::string status;
    unsigned uid;
    bool elevated;
  };
  const std::vector<Case> cases = {
      {"root", "CapEff:\t0000000000000000\n", 0, true},
      {"full set", "Name:\tx\nCapEff:\t000001ffffffffff\n", 1000, true},
      {"net_raw only", "CapEff:\t0000000000002000\n", 1000, true},
      {"net_admin only", "CapEff:\t0000000000001000\n", 1000, false},
      {"none", "CapInh:\t0000000000002000\nCapEff:\t0000000000000000\n", 1000, false},
      {"field missing", "Name:\tx\n", 1000, false},
      {"garbage", "CapEff:\tzz\n", 1000, false},
      {"upper case hex", "CapEff:\t0000000000002A00\n", 1000, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_elevated_status(c.status, c.uid), c.elevated) << c.name;
}

}  // namespace
}  // namespace korvane::platform
