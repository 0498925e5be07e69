/*
 * Checks the texts built from environment variables: the endpoint from KORVANE_API, and the device
 * label from COMPUTERNAME and HOSTNAME, together with the service name, which ignores the
 * environment.
 */
#include "account/service_address.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace korvane::account {
namespace {

using testing::ScopedEnv;

TEST(ServiceAddress, BaseUrlComesFromTheEnvironmentAsItStands) {
  struct Case {
    std::optional<std::string> korvane_api;
    std::optional<std::string> endpoint;
  };
  // Worked out from the build, so the cases hold with or without a built-in origin; without one
  // there is no endpoint at all.
  const std::optional<std::string> built_in =
      built_in_account_origin()
          ? std::optional<std::string>(std::string(*built_in_account_origin()) + "/api/me")
          : std::nullopt;
  // Base and path are joined without trimming, so a trailing slash gives "//api/me". An empty
  // variable counts as set.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/me"},
      {"https://api.example/", "https://api.example//api/me"},
      {" https://api.example", " https://api.example/api/me"},
      {"", "/api/me"},
      {"\xff\xfe", built_in},  // not UTF-8: as if unset
      {std::nullopt, built_in},
  };
  for (const Case& c : cases) {
    ScopedEnv env("KORVANE_API", c.korvane_api);
    EXPECT_EQ(account_endpoint("/api/me"), c.endpoint);
  }
}

TEST(ServiceAddress, MessagesNameTheServiceWithoutABuiltInOrigin) {
  if (built_in_account_origin()) GTEST_SKIP() << "this build names a service origin";
  ScopedEnv env("KORVANE_API", "http://127.0.0.1:9");
  EXPECT_EQ(account_service_name(), "the account service");
}

TEST(ServiceAddress, DeviceLabel) {
  struct Case {
    std::optional<std::string> computer;
    std::optional<std::string> host;
    std::string label;
  };
  // COMPUTERNAME wins over HOSTNAME, and "PC" comes last. An empty name is still used, but one
  // that is not UTF-8 is passed over.
  const std::vector<Case> cases = {
      {"DESKTOP-1", "box", "Korvane Meter on DESKTOP-1"},
      {std::nullopt, "box", "Korvane Meter on box"},
      {"", "box", "Korvane Meter on "},
      {"\xff", "box", "Korvane Meter on box"},
      {std::nullopt, std::nullopt, "Korvane Meter on PC"},
      {"  spaced  ", std::nullopt, "Korvane Meter on   spaced  "},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    // Both are set or cleared in each case, so the machine's own names cannot leak in.
    env.set("COMPUTERNAME", c.computer);
    env.set("HOSTNAME", c.host);
    EXPECT_EQ(device_label(), c.label);
  }
}

}  // namespace
}  // namespace korvane::account
