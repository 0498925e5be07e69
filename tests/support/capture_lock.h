#pragma once
// The steps a GUI run takes before live traffic means anything: capture on "lo" must be
// possible, and the application's capture must lock onto the stand-in game server's port.

#include <optional>
#include <string>

#include "support/app_probe_driver.h"
#include "support/loopback_tcp.h"

namespace korvane::testing {

// Why capture on "lo" cannot run here (no libpcap, no permission); none when it can.
std::optional<std::string> lo_capture_unavailable();

// Sends marker frames from the server side of `connection` until the page of "main" reports the
// server's port as the locked one. None when it locked; else what went wrong.
std::optional<std::string> lock_capture_onto(AppProbe& probe, LoopbackConnection& connection);

}  // namespace korvane::testing
