#pragma once
// The single consumer of the packet queue: decides packet by packet whether a captured
// segment belongs to the game's combat connection, locks onto the combat port, releases the
// lock when the game window goes or the connection falls silent, and hands every packet it
// takes to the raw packet log, the packet journal and its connection's decoder.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "capture/captured_packet.h"
#include "capture/combat_port_detector.h"
#include "capture/packet_queue.h"
#include "live/capture_context.h"
#include "live/capture_diagnostic.h"
#include "live/capture_streams.h"
#include "platform/window_detector.h"

namespace korvane::live {

inline constexpr std::string_view kCaptureDispatcherTarget =
    "korvane_dps_meter_lib::combat::capture_dispatcher";

inline constexpr std::int64_t kWindowCheckMs = 10'000;
inline constexpr std::int64_t kWindowRecheckMs = 60'000;
inline constexpr std::int64_t kStaleLockMs = 120'001;
inline constexpr std::uint32_t kLockAfterMarkerPackets = 12;

using PacketTap = std::function<void(std::uint16_t src_port, std::span<const std::uint8_t>)>;

// What the dispatcher reads and writes outside its context; tests replace it.
struct DispatcherEnvironment {
  // Wall-clock milliseconds since 1970.
  std::function<std::int64_t()> wall_clock;
  std::shared_ptr<platform::GameWindowDetector> windows;
  PacketTap raw_log;
  PacketTap journal;
};

// The system clock, this desktop's window detector, the process-wide raw log and journal.
DispatcherEnvironment default_dispatcher_environment();

class CaptureDispatcher {
 public:
  CaptureDispatcher(CaptureContext context, DispatcherEnvironment environment);

  // Receives and handles packets until the queue is closed and empty.
  void run(capture::PacketReceiver& receiver);
  // Handles the packets waiting in the queue now, without waiting for more.
  void drain(capture::PacketReceiver& receiver);
  void handle_packet(const capture::CapturedPacket& packet);

  // The task-local state, for diagnosis.
  const StreamTable& streams() const { return streams_; }
  const PairCounts& pair_counts() const { return pair_counts_; }
  const SourceStatsMap& source_stats() const { return source_stats_; }
  std::uint64_t ignored_packets() const { return ignored_packets_; }
  bool window_found() const { return window_found_; }

 private:
  enum class WindowLogged { Unknown, Found, NotFound };

  void check_window(std::int64_t now);
  void note_unlocked_traffic(const capture::CapturedPacket& packet, bool locked, std::int64_t now);
  // The full reset of a lock silent too long; true when it ran.
  bool release_stale_lock(const capture::PortLockView& lock, std::int64_t now);
  void handle_locked(const capture::CapturedPacket& packet, std::uint16_t port);
  // Takes the packet for its stream; locked names the port when the packet came as one of the
  // locked connection's.
  void take(const capture::CapturedPacket& packet, std::optional<std::uint16_t> locked);
  void full_reset();
  StreamState make_stream() const;

  CaptureContext context_;
  DispatcherEnvironment environment_;
  StreamTable streams_;
  PairCounts pair_counts_;
  SourceStatsMap source_stats_;
  std::uint64_t ignored_packets_ = 0;
  std::int64_t last_diagnostic_ms_ = 0;
  std::int64_t last_window_check_ms_ = 0;
  bool window_found_ = false;
  WindowLogged window_logged_ = WindowLogged::Unknown;
};

// The dispatcher's task: runs until every sender of the queue is gone and it is empty.
void capture_dispatcher_task(CaptureContext context, capture::PacketReceiver receiver);
void capture_dispatcher_task(CaptureContext context, capture::PacketReceiver receiver,
                             DispatcherEnvironment environment);

}  // namespace korvane::live
