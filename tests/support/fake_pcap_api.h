#pragma once
// A scripted capture library: devices with their list entries, open results and the
// sequence of reads each handle returns. Thread-safe, so capture threads may run on it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/pcap_api.h"
#include "platform/stop_signal.h"
#include "support/quiet_pipe.h"

namespace korvane::testing {

// One step of a device's read script.
struct FakeRead {
  enum class Kind {
    Packet,       // the descriptor is readable and next_ex returns 1 with frame
    Nothing,      // the descriptor is readable but next_ex returns 0
    WaitTimeout,  // waiting on the descriptor times out
    Result,       // next_ex returns result
    StopRunning,  // stops the running flag, then the wait times out
    Silent,       // the descriptor stays silent: the wait sleeps until stopped
  };
  Kind kind = Kind::Packet;
  std::vector<std::uint8_t> frame{};
  long seconds = 1'700'000'000;
  long microseconds = 0;
  int result = 0;
};

struct FakeDevice {
  std::string name;
  std::optional<std::string> description{};
  bool has_addresses = true;
  bool loopback = false;
  bool up = true;
  std::optional<std::string> open_error{};  // open_live fails with this text
  int link_type = 1;
  std::vector<FakeRead> reads{};  // when they run out, next_ex returns -2
};

class FakePcapApi final : public capture::PcapApi {
 public:
  explicit FakePcapApi(std::vector<FakeDevice> devices, bool can_poll = true);

  // findalldevs fails with this text.
  void fail_listing(std::string error) { list_error_ = std::move(error); }
  // findalldevs succeeds with no list at all.
  void list_nothing() { list_nothing_ = true; }
  // StopRunning steps stop this flag.
  void set_running_flag(platform::StopSignal* running) { running_ = running; }
  // True once a wait has gone to sleep on a Silent step, false when none did within `guard`.
  bool wait_until_silent(std::chrono::milliseconds guard) const;
  // Makes the silent descriptor readable, so that a sleeping wait ends without a stop.
  void break_silence() const { silence_.write_byte(); }

  struct OpenCall {
    std::string name;
    int snapshot_length;
    int promiscuous;
    int timeout_ms;
  };
  std::vector<OpenCall> open_calls() const;
  std::vector<std::string> closed() const;
  int free_calls() const;
  int next_calls(const std::string& name) const;
  int wait_calls(const std::string& name) const;
  std::vector<int> nonblock_calls(const std::string& name) const;

  int findalldevs(capture::PcapInterface** devices, char* error_buffer) const override;
  void freealldevs(capture::PcapInterface* devices) const override;
  capture::PcapHandle* open_live(const char* device, int snapshot_length, int promiscuous,
                                 int timeout_ms, char* error_buffer) const override;
  void close(capture::PcapHandle* handle) const override;
  int next_ex(capture::PcapHandle* handle, capture::PcapPacketHeader** header,
              const unsigned char** data) const override;
  int datalink(capture::PcapHandle* handle) const override;
  bool can_poll() const override { return can_poll_; }
  int setnonblock(capture::PcapHandle* handle, int nonblock, char* error_buffer) const override;
  int get_selectable_fd(capture::PcapHandle* handle) const override;
  platform::WaitOutcome wait_readable(int fd, const platform::StopSignal& stop) const override;

 private:
  struct State {
    FakeDevice device;
    std::deque<FakeRead> pending;
    std::optional<FakeRead> current;  // the step a successful wait announced
    capture::PcapPacketHeader header{};
    std::vector<std::uint8_t> frame;
    int next_calls = 0;
    int wait_calls = 0;
    std::vector<int> nonblock_calls;
  };
  State& state_of(capture::PcapHandle* handle) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable silent_wait_begun_;
  mutable bool silent_wait_ = false;
  QuietPipe silence_;
  mutable std::vector<std::unique_ptr<State>> states_;
  mutable std::vector<capture::PcapInterface> nodes_;
  mutable std::vector<platform::PcapAddress> addresses_;
  mutable std::vector<OpenCall> open_calls_;
  mutable std::vector<std::string> closed_;
  mutable int free_calls_ = 0;
  std::optional<std::string> list_error_;
  bool list_nothing_ = false;
  bool can_poll_;
  platform::StopSignal* running_ = nullptr;
};

}  // namespace korvane::testing
