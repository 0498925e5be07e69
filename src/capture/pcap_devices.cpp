/*
 * Lists the capture devices, opens them and sorts virtual adapters from physical ones.
 * find_capture_devices copies the library's linked list into values of its own, and the name
 * listing filters that result. Library errors come back as failed results carrying the text from
 * the error buffer.
 */
#include "capture/pcap_devices.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

#include "base/unicode_text.h"
#include "platform/capture_rights.h"

namespace korvane::capture {
namespace {

// The length is bounded by the buffer, so a text without a terminator is not read past its end.
std::string error_text(const std::array<char, platform::kPcapErrorBufferSize>& buffer) {
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

// A null text becomes an empty string, which lets device_label fall back to the name when a device
// has no description.
std::string text_from_library(const char* text) {
  if (text == nullptr) return {};
  std::string out;
  for (char32_t c : base::decode_utf8_lossy(text)) base::append_utf8(out, c);
  return out;
}

const std::string& device_label(const CaptureDevice& device) {
  return device.description.empty() ? device.name : device.description;
}

PcapResult<std::vector<CaptureDevice>> find_capture_devices(const PcapApi& api) {
  std::array<char, platform::kPcapErrorBufferSize> error_buffer{};
  PcapInterface* list = nullptr;
  // A null list counts as failure even when the call returned 0, which is how libpcap reports that
  // it found no device.
  if (api.findalldevs(&list, error_buffer.data()) != 0 || list == nullptr) {
    return PcapResult<std::vector<CaptureDevice>>::failure("pcap_findalldevs failed: " +
                                                           error_text(error_buffer));
  }
  std::vector<CaptureDevice> devices;
  for (const PcapInterface* node = list; node != nullptr; node = node->next) {
    devices.push_back({text_from_library(node->name), text_from_library(node->description),
                       node->addresses != nullptr, (node->flags & platform::kPcapIfLoopback) != 0,
                       (node->flags & platform::kPcapIfUp) != 0});
  }
  // Frees the nodes and their strings, so this must follow the loop that copies them.
  api.freealldevs(list);
  return devices;
}

PcapResult<PcapHandle*> open_capture(const PcapApi& api, std::string_view device_name) {
  // c_str() would end at an embedded nul and so name another device; "eth0", a nul and "x" is
  // refused with position 4.
  if (std::size_t nul = device_name.find('\0'); nul != std::string_view::npos) {
    return PcapResult<PcapHandle*>::failure(
        fmt::format("Invalid device name: nul byte found in provided data at position: {}", nul));
  }
  std::array<char, platform::kPcapErrorBufferSize> error_buffer{};
  const std::string name(device_name);
  PcapHandle* handle = nullptr;
  {
    // The program holds the right to capture only for this call: an open device needs it no
    // more.
    const platform::RawCaptureScope capture_right;
    handle = api.open_live(name.c_str(), kSnapshotLength, 1, kReadTimeoutMs, error_buffer.data());
  }
  if (handle == nullptr) {
    return PcapResult<PcapHandle*>::failure("pcap_open_live failed: " + error_text(error_buffer));
  }
  return handle;
}

// Looks for marks anywhere in the lower-cased text. The name is tested separately for "loopback"
// because the label is the description whenever there is one; "tap0" without a description matches
// through its label.
bool is_virtual_adapter(const CaptureDevice& device) {
  if (device.loopback) return true;
  if (contains(base::to_lower_unicode(device.name), "loopback")) return true;
  const std::string label = base::to_lower_unicode(device_label(device));
  for (std::string_view mark : {"loopback", "tap-windows", "tap", "wintun", "wireguard"}) {
    if (contains(label, mark)) return true;
  }
  return false;
}

PcapResult<std::vector<std::string>> list_capture_device_names() {
  PcapResult<SharedPcapApi> api = load_wpcap();
  if (!api.ok()) return PcapResult<std::vector<std::string>>::failure(api.error());
  return list_capture_device_names(*api.value());
}

PcapResult<std::vector<std::string>> list_capture_device_names(const PcapApi& api) {
  PcapResult<std::vector<CaptureDevice>> devices = find_capture_devices(api);
  if (!devices.ok()) return PcapResult<std::vector<std::string>>::failure(devices.error());
  std::vector<std::string> labels;
  for (const CaptureDevice& device : devices.value()) {
    // Narrower than the choice in start_capture, which also keeps devices that have addresses but
    // are not up.
    if (device.has_addresses && device.up) labels.push_back(device_label(device));
  }
  return labels;
}

}  // namespace korvane::capture
