#pragma once
// The pure parts of the settings, diagnostics and capture-control bodies, kept apart so that
// tests can drive them with a fake window system and capture library.

#include <string>
#include <string_view>
#include <vector>

#include "capture/pcap_result.h"

namespace korvane::app {
struct AppState;
}

namespace korvane::platform {
class GameWindowDetector;
}

namespace korvane::app::commands {

// The device list as the reply's JSON: the labels, or [] when the listing failed.
std::string device_list_json(const capture::PcapResult<std::vector<std::string>>& devices);

// The first 300 characters (Unicode scalar values) of a page's message, then line breaks,
// control characters and backslashes written as escapes so that one call is one log line.
std::string ui_log_text(std::string_view message);

// The status object of `debug_status`, keys in byte order.
std::string debug_status_json(const AppState& state, platform::GameWindowDetector& windows,
                              bool elevated);
// {"aion2_foreground": ..., "aion2_title": ...}: the foreground asked first.
std::string auto_hide_probe_json(platform::GameWindowDetector& windows);

}  // namespace korvane::app::commands
