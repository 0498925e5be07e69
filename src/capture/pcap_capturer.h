#pragma once
// Capture threads: one per network device with addresses, each reading frames and offering
// the IPv4/TCP segments with payload to the packet queue without ever waiting on it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/packet_queue.h"
#include "capture/pcap_api.h"
#include "capture/pcap_devices.h"
#include "platform/stop_signal.h"

namespace korvane::capture {

inline constexpr std::string_view kPcapCapturerTarget =
    "korvane_dps_meter_lib::capture::pcap_capturer";

using RunningFlag = std::shared_ptr<platform::StopSignal>;

// What start_capture needs from the outside world, replaceable in tests.
struct CaptureHooks {
  // Binds the capture library.
  std::function<PcapResult<SharedPcapApi>()> load_library;
  // Runs body on a new thread of its own; label names the thread's work for the log.
  std::function<void(const std::string& label, std::function<void()> body)> spawn_thread;
  // Waits before the physical devices start.
  std::function<void()> physical_start_delay;
};

// load_wpcap, detached threads, and a 1.5 s delay.
CaptureHooks default_capture_hooks();

// Starts capture once: a second call while the running flag is set does nothing. Every
// failure is logged and stops the flag again.
void start_capture(const RunningFlag& running, const PacketSender& sender);
void start_capture(const RunningFlag& running, const PacketSender& sender,
                   const CaptureHooks& hooks);

// Starts the thread that runs capture_device_loop for the device.
void spawn_capture_thread(const CaptureDevice& device, const SharedPcapApi& api,
                          const PacketSender& sender, const RunningFlag& running,
                          const CaptureHooks& hooks);

// After the delay, starts the physical devices, unless capture was stopped meanwhile.
void start_physical_captures(const std::vector<CaptureDevice>& physical, const SharedPcapApi& api,
                             const PacketSender& sender, const RunningFlag& running,
                             const CaptureHooks& hooks);

// Reads the device until it fails, the library reports no more packets, or running is
// stopped (seen at once: the stop wakes the wait for the device).
void capture_device_loop(const PcapApi& api, const std::string& device_name,
                         const std::string& label, PacketSender& sender,
                         const platform::StopSignal& running);

// The frame's capture time from its header, when it is plausible (strictly between
// 1 000 000 000 000 and 2 000 000 000 000 ms).
std::optional<std::uint64_t> header_time_ms(long seconds, long microseconds);

}  // namespace korvane::capture
