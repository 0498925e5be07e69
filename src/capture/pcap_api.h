#pragma once
// The capture library (libpcap here) bound at run time. PcapApi is an interface so that the
// capture threads can run against a scripted library in tests.

#include <memory>
#include <span>
#include <string_view>

#include "capture/pcap_result.h"
#include "platform/pcap_library.h"
#include "platform/pcap_types.h"
#include "platform/stop_signal.h"

namespace korvane::capture {

using platform::PcapHandle;
using platform::PcapInterface;
using platform::PcapPacketHeader;

class PcapApi {
 public:
  virtual ~PcapApi() = default;

  virtual int findalldevs(PcapInterface** devices, char* error_buffer) const = 0;
  virtual void freealldevs(PcapInterface* devices) const = 0;
  virtual PcapHandle* open_live(const char* device, int snapshot_length, int promiscuous,
                                int timeout_ms, char* error_buffer) const = 0;
  virtual void close(PcapHandle* handle) const = 0;
  virtual int next_ex(PcapHandle* handle, PcapPacketHeader** header,
                      const unsigned char** data) const = 0;
  virtual int datalink(PcapHandle* handle) const = 0;

  // The read loop's way to sleep until there is something to do: a non-blocking handle whose
  // descriptor is waited on beside the stop signal. Libraries without these functions read
  // blocking.
  virtual bool can_poll() const = 0;
  virtual int setnonblock(PcapHandle* handle, int nonblock, char* error_buffer) const = 0;
  virtual int get_selectable_fd(PcapHandle* handle) const = 0;
  // Until fd is readable or stop is stopped, with no time limit.
  virtual platform::WaitOutcome wait_readable(int fd, const platform::StopSignal& stop) const = 0;
};

using SharedPcapApi = std::shared_ptr<const PcapApi>;

// What to do when no library name loads, on this platform.
inline constexpr std::string_view kCaptureLibraryHint =
    "Is libpcap installed? On Debian it comes with the package libpcap0.8 "
    "(sudo apt install libpcap0.8)";

// Binds the first of the platform's library names that loads.
PcapResult<SharedPcapApi> load_wpcap();
// The same over the given candidate file names, in order.
PcapResult<SharedPcapApi> load_wpcap(std::span<const std::string_view> candidates);

// True when the capture library loads; it is unloaded again at once.
bool npcap_available();

}  // namespace korvane::capture
