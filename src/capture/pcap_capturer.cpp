/*
 * Turns frames from the network devices into parsed TCP packets on a bounded queue. start_capture
 * claims the running flag, binds the library, picks the devices and starts a thread for each,
 * delaying the physical ones when a virtual adapter is present. Each thread runs
 * capture_device_loop on its own handle and holds its own sender, so the queue stays open to its
 * consumer while any of them runs. The shared flag is what ends the loops from outside.
 */
#include "capture/pcap_capturer.h"

#include <chrono>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "capture/pcap_segment.h"
#include "logging/logger.h"

namespace korvane::capture {
namespace {

spdlog::logger& capture_log() {
  static auto& log = logging::logger_for(kPcapCapturerTarget);
  return log;
}

// Nothing joins the thread, so body must own all it uses. A failed start is logged but not
// reported to the caller, which goes on with its other devices.
void spawn_detached(const std::string& label, std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    capture_log().error("Could not start a capture thread for {}: {}", label, error.what());
  }
}

void sleep_physical_start_delay() {
  std::this_thread::sleep_for(std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000));
}

constexpr std::string_view kPhysicalStartLabel = "physical devices";

}  // namespace

CaptureHooks default_capture_hooks() {
  return {[] { return load_wpcap(); }, spawn_detached, sleep_physical_start_delay};
}

// Microseconds are cut to whole milliseconds: 1'700'000'000 s and 123'999 µs give
// 1'700'000'000'123. The 128-bit product cannot overflow, whatever the header holds; a zero time
// falls outside the range and gives no value.
std::optional<std::uint64_t> header_time_ms(long seconds, long microseconds) {
  const __int128 ms = static_cast<__int128>(seconds) * 1000 + microseconds / 1000;
  if (ms > 1'000'000'000'000 && ms < 2'000'000'000'000) return static_cast<std::uint64_t>(ms);
  return std::nullopt;
}

void start_capture(const RunningFlag& running, const PacketSender& sender) {
  start_capture(running, sender, default_capture_hooks());
}

void start_capture(const RunningFlag& running, const PacketSender& sender,
                   const CaptureHooks& hooks) {
  auto& log = capture_log();
  // Claimed before any other work, so each failing return below has to stop the flag again, or
  // later calls would do nothing.
  if (!running->start()) return;

  PcapResult<SharedPcapApi> api = hooks.load_library();
  if (!api.ok()) {
    log.error("{}", api.error());
    running->stop();
    return;
  }
  PcapResult<std::vector<CaptureDevice>> listed = find_capture_devices(*api.value());
  if (!listed.ok()) {
    log.error("Failed to list devices: {}", listed.error());
    running->stop();
    return;
  }
  std::vector<CaptureDevice> kept;
  for (CaptureDevice& device : listed.value()) {
    if (device.has_addresses) kept.push_back(std::move(device));
  }
  if (kept.empty()) {
    log.error("No capture devices found with addresses");
    running->stop();
    return;
  }

  log.info("Found {} capture devices", kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    log.info("  [{}] {} (loopback={}, addresses={})", i, device_label(kept[i]), kept[i].loopback,
             kept[i].has_addresses);
  }

  std::vector<CaptureDevice> physical;
  bool any_virtual = false;
  for (const CaptureDevice& device : kept) {
    if (is_virtual_adapter(device)) {
      any_virtual = true;
      spawn_capture_thread(device, api.value(), sender, running, hooks);
    } else {
      physical.push_back(device);
    }
  }
  // Without a virtual adapter there is nothing to give a head start to, so the physical devices
  // start at once.
  if (!any_virtual) {
    for (const CaptureDevice& device : physical) {
      spawn_capture_thread(device, api.value(), sender, running, hooks);
    }
    return;
  }
  // Loopback and virtual adapters get a head start, so that a game talking over them is
  // seen there first.
  hooks.spawn_thread(std::string(kPhysicalStartLabel),
                     [physical = std::move(physical), api = api.value(), sender, running, hooks] {
                       // Works on copies, because start_capture returns before the delay is over.
                       start_physical_captures(physical, api, sender, running, hooks);
                     });
}

void spawn_capture_thread(const CaptureDevice& device, const SharedPcapApi& api,
                          const PacketSender& sender, const RunningFlag& running,
                          const CaptureHooks& hooks) {
  const std::string& label = device_label(device);
  hooks.spawn_thread(
      label, [name = device.name, label, api, sender = PacketSender(sender), running]() mutable {
        capture_device_loop(*api, name, label, sender, *running);
      });
}

void start_physical_captures(const std::vector<CaptureDevice>& physical, const SharedPcapApi& api,
                             const PacketSender& sender, const RunningFlag& running,
                             const CaptureHooks& hooks) {
  hooks.physical_start_delay();
  if (running->stopped()) return;
  for (const CaptureDevice& device : physical) {
    capture_log().info("Starting capture on physical device: {}", device_label(device));
    spawn_capture_thread(device, api, sender, running, hooks);
  }
}

void capture_device_loop(const PcapApi& api, const std::string& device_name,
                         const std::string& label, PacketSender& sender,
                         const platform::StopSignal& running) {
  auto& log = capture_log();
  PcapResult<PcapHandle*> opened = open_capture(api, device_name);
  // A device that cannot be opened ends only its own thread; the running flag stays set for the
  // others.
  if (!opened.ok()) {
    log.warn("Failed to open capture on {}: {}", label, opened.error());
    return;
  }
  PcapHandle* handle = opened.value();
  const int link_type = api.datalink(handle);
  log.info("Capture active on {} (link type {})", label, link_type);

  // A read does not come back when capture stops: wait on the descriptor beside the stop
  // signal instead, so that the thread sleeps until a frame or a stop comes.
  int fd = -1;
  // If can_poll is false or setnonblock fails, fd stays -1 and the loop goes straight to next_ex
  // on a blocking handle.
  if (api.can_poll()) {
    char error_buffer[platform::kPcapErrorBufferSize] = {};
    if (api.setnonblock(handle, 1, error_buffer) == 0) fd = api.get_selectable_fd(handle);
  }

  // The library may hold buffered frames that the descriptor does not show. After a frame the loop
  // therefore reads on without waiting until next_ex returns 0: two buffered frames give wait, 1,
  // 1, 0, wait.
  bool more_pending = false;
  while (!running.stopped()) {
    if (fd >= 0 && !more_pending &&
        api.wait_readable(fd, running) != platform::WaitOutcome::Readable) {
      continue;
    }
    PcapPacketHeader* header = nullptr;
    const unsigned char* data = nullptr;
    const int result = api.next_ex(handle, &header, &data);
    if (result == 0) {
      more_pending = false;
      continue;
    }
    // -2 means that no more packets will come, a normal end without a warning; other values
    // besides 0 and 1 are errors.
    if (result == -2) break;
    if (result != 1) {
      log.warn("Capture error on {} (ret={})", label, result);
      break;
    }
    more_pending = true;
    if (header == nullptr || data == nullptr) continue;

    // The library owns header and data only until the next read, so the frame is parsed at once.
    // caplen counts the bytes really captured, which can be fewer than the frame had on the wire.
    std::optional<CapturedPacket> packet =
        parse_tcp_segment(std::span<const std::uint8_t>(data, header->caplen), link_type, label);
    if (!packet) continue;
    packet->timestamp_ms =
        header_time_ms(header->ts.tv_sec, header->ts.tv_usec).value_or(packet->timestamp_ms);
    // The result is ignored on purpose: a packet that does not fit is lost, and reading goes on.
    sender.try_send(std::move(*packet));
  }

  // Every way out of the loop leads here, so the handle is closed exactly once, by the thread that
  // read from it.
  api.close(handle);
  log.info("Capture stopped on {}", label);
}

}  // namespace korvane::capture
