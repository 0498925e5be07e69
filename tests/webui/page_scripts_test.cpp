#include "webui/page_scripts.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::webui {
namespace {

TEST(PageScripts, EventScriptHandsThePayloadOverAsText) {
  EXPECT_EQ(event_dispatch_script("dps-update", R"({"rows":[]})"),
            "window.__korvaneShellDispatch && "
            "window.__korvaneShellDispatch(\"dps-update\", \"{\\\"rows\\\":[]}\");");
  // The label goes into the interface as a quoted literal, whatever it holds.
  const std::string script = shell_interface_script("details-a\"b");
  EXPECT_NE(script.find("var label = \"details-a\\\"b\";"), std::string::npos);
}

}  // namespace
}  // namespace korvane::webui
