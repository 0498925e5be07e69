/*
 * Tries a capture on "lo", and separately sends frames and asks the page for its port until that
 * port is the server's.
 */
#include "support/capture_lock.h"

#include "capture/pcap_api.h"
#include "capture/pcap_devices.h"
#include "live/capture_dispatcher_rig.h"

namespace korvane::testing {

std::optional<std::string> lo_capture_unavailable() {
  auto loaded = capture::load_wpcap();
  if (!loaded.ok()) return loaded.error();
  auto lo = capture::open_capture(*loaded.value(), "lo");
  if (!lo.ok()) return "no capture permission on lo: " + lo.error();
  // Opening was only the test, so the handle is given back at once.
  loaded.value()->close(lo.value());
  return std::nullopt;
}

std::optional<std::string> lock_capture_onto(AppProbe& probe, LoopbackConnection& connection) {
  // The script turns the port into a string, so port 5000 is awaited as result "5000", quotes
  // included.
  const std::string locked = "result \"" + std::to_string(connection.server_port()) + "\"";
  for (int attempt = 0; attempt < 300; ++attempt) {
    // Each round sends a new frame, so one sent before the capture was listening does no harm.
    if (!connection.server_send(live::dispatcher_test::marker_frame())) {
      return "the game server could not send";
    }
    const auto status =
        probe.eval("main",
                   "await new Promise((r) => setTimeout(r, 100));"
                   "return String((await window.korvaneShell.invoke('get_capture_status')).port);");
    if (!status) return "the probe stopped answering";
    if (*status == locked) return std::nullopt;
  }
  return "the capture did not lock onto the game server";
}

}  // namespace korvane::testing
