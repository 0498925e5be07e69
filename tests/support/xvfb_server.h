#pragma once
// A private X display for one test: Xvfb on a display number it picks itself, and
// optionally a window manager on it. Both end when the server goes out of scope.

#include <memory>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace korvane::testing {

class XvfbServer {
 public:
  // None when Xvfb is not installed or does not come up. screen: "<width>x<height>x<depth>".
  static std::unique_ptr<XvfbServer> start(const std::string& screen = "640x480x24");

  // ":N", for XOpenDisplay or DISPLAY.
  const std::string& display_name() const { return display_name_; }
  // Runs an installed program (a window manager, say) on this display; none when missing.
  // End it before the server.
  std::optional<ChildProcess> run(const std::string& program);

 private:
  XvfbServer(ChildProcess server, std::string display_name);
  ChildProcess server_;
  std::string display_name_;
};

}  // namespace korvane::testing
