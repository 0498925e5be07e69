#pragma once
// What the capturing subcommands share: their SECONDS argument, log lines on standard error,
// the device named on the command line, and capture threads that can be stopped and joined.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/pcap_capturer.h"

namespace korvane::kvtool {

// A number from 0 to 86 400.
std::optional<double> parse_seconds(std::string_view text);

// Log lines go to standard error (filter from KORVANE_LOG), so standard output holds only
// the command's result.
void log_to_stderr();

// The device whose label or name is `name`; complains on err (prefixed with `command`) when
// the devices cannot be listed or none matches.
std::optional<capture::CaptureDevice> find_named_device(const capture::PcapApi& api,
                                                        std::string_view name,
                                                        std::string_view command,
                                                        std::ostream& err);

// The capture threads of one run: counted while they run, joined at the end, and woken from
// the physical devices' start delay when the run ends.
class CaptureThreads {
 public:
  CaptureThreads() = default;
  CaptureThreads(const CaptureThreads&) = delete;
  CaptureThreads& operator=(const CaptureThreads&) = delete;
  ~CaptureThreads() { stop_and_join(); }

  void spawn(std::function<void()> body);
  void start_delay();
  bool any_running() const { return active_.load() > 0; }
  void stop_and_join();
  // Hooks for start_capture that bind the library with load_library and run on these threads.
  capture::CaptureHooks hooks(
      std::function<capture::PcapResult<capture::SharedPcapApi>()> load_library);

 private:
  std::mutex mutex_;
  std::condition_variable stop_signal_;
  std::vector<std::thread> threads_;
  std::atomic<int> active_{0};
  bool stopping_ = false;
};

}  // namespace korvane::kvtool
