#pragma once
// Round-trip time to the combat server, measured from the captured traffic alone: client
// requests are paired with the 8-byte stamps of server records, and the result is checked
// against a monotonic counter estimate. One mutex guards the whole state.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "capture/captured_packet.h"

namespace korvane::capture {

inline constexpr std::string_view kPingTrackerTarget =
    "korvane_dps_meter_lib::combat::ping_tracker";

struct PingSample {
  std::int64_t time_ms = 0;  // wall clock when recorded
  std::uint32_t ping_ms = 0;
  bool operator==(const PingSample&) const = default;
};

// A monotonic counter in ms, read together with the wall clock in ms since 1970.
struct PerfSample {
  std::int64_t counter_ms = 0;
  std::int64_t wall_ms = 0;
};
using PerfClock = std::function<PerfSample()>;
using WallClock = std::function<std::int64_t()>;

// The steady clock stands in for the performance counter.
PerfSample perf_clock_sample();

// r − m for each request r (oldest first) made 0 to 9 999 ms before t.
std::vector<std::int64_t> recent_request_offsets(const std::deque<std::int64_t>& requests,
                                                 std::int64_t t, std::int64_t m);

// A client payload that asks the server for a stamp.
bool is_ping_request(std::span<const std::uint8_t> payload);

inline constexpr std::size_t kPingHistoryLimit = 10'000;

class PingTracker {
 public:
  PingTracker();
  // An empty perf_clock means no counter estimate at all.
  PingTracker(PerfClock perf_clock, WallClock wall_clock);

  // One packet of the locked connection on combat port P, in either direction.
  void track_ping(const capture::CapturedPacket& packet, std::uint16_t combat_port);
  // Forgets the learned offset, requests, candidates, latest ping and history; the counter
  // estimate's state stays.
  void reset_ping_state();

  std::optional<std::uint32_t> latest_ping() const;
  std::vector<PingSample> history() const;
  std::optional<std::int64_t> offset() const;
  bool perf_disabled() const;

 private:
  void note_request(std::int64_t time_ms);
  void handle_stamp(std::int64_t t, std::int64_t m);

  mutable std::mutex mutex_;
  std::optional<std::int64_t> offset_;
  std::deque<PingSample> history_;
  std::deque<std::int64_t> requests_;
  std::vector<std::int64_t> previous_offsets_;
  std::optional<std::uint32_t> latest_ping_;
  bool perf_disabled_ = false;
  std::uint8_t perf_mismatches_ = 0;
  PerfClock perf_clock_;
  WallClock wall_clock_;
};

}  // namespace korvane::capture
