#pragma once
// The capture library's device list, opening a device, and telling virtual adapters from
// physical ones.

#include <string>
#include <string_view>
#include <vector>

#include "capture/pcap_api.h"
#include "capture/pcap_result.h"

namespace korvane::capture {

struct CaptureDevice {
  std::string name;
  std::string description;  // empty when the library gives none
  bool has_addresses = false;
  bool loopback = false;
  bool up = true;  // the interface is up (administratively)

  bool operator==(const CaptureDevice&) const = default;
};

// What the rest of the system calls the device: its description, else its name.
const std::string& device_label(const CaptureDevice& device);

// The devices in library order.
PcapResult<std::vector<CaptureDevice>> find_capture_devices(const PcapApi& api);

inline constexpr int kSnapshotLength = 65535;
inline constexpr int kReadTimeoutMs = 100;

// Opens the device whole-frame and promiscuous with the 100 ms read timeout.
PcapResult<PcapHandle*> open_capture(const PcapApi& api, std::string_view device_name);

bool is_virtual_adapter(const CaptureDevice& device);

// Labels of the devices that have addresses and are up, in library order: an interface that
// is down carries no game traffic to choose it for. The library is bound for this call only.
PcapResult<std::vector<std::string>> list_capture_device_names();
PcapResult<std::vector<std::string>> list_capture_device_names(const PcapApi& api);

// A C string from the library as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string text_from_library(const char* text);

}  // namespace korvane::capture
