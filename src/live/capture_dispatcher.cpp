/*
 * Takes packets from the queue one at a time and decides whether each is dropped, tracked for ping
 * or decoded. handle_packet first refreshes the window state, then reads the detector's lock once
 * and routes by it: a locked port leads to handle_locked, otherwise packets with game markers go
 * to take as candidates. Enough candidates on one port pair make take try to lock that pair.
 * Losing the window or a long silence leads to full_reset, after which the search starts over.
 * Timing is driven by arriving packets, so no check runs while the queue is quiet.
 */
#include "live/capture_dispatcher.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "capture/packet_journal.h"
#include "decode/stream_chunk.h"
#include "live/capture_markers.h"
#include "logging/logger.h"
#include "logging/packet_log.h"

namespace korvane::live {
namespace {

spdlog::logger& dispatcher_log() {
  static auto& log = logging::logger_for(kCaptureDispatcherTarget);
  return log;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The packet's trimmed label equals the device, ASCII letters compared without case.
bool from_device(const capture::CapturedPacket& packet, const std::string& device) {
  // A packet without a usable label matches no device. Only the packet's side is normalized;
  // `device` is compared as given.
  const std::optional<std::string> label = capture::normalize_device(packet.device);
  if (!label || label->size() != device.size()) return false;
  for (std::size_t i = 0; i < device.size(); ++i) {
    if (ascii_lower((*label)[i]) != ascii_lower(device[i])) return false;
  }
  return true;
}

std::int64_t difference(std::int64_t later, std::int64_t earlier) {
  // The subtraction is done in 128 bits and clamped, since the 64-bit one could overflow: the
  // maximum minus -1 yields the maximum.
  const __int128 d = static_cast<__int128>(later) - earlier;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (d > kMax) return kMax;
  if (d < kMin) return kMin;
  return static_cast<std::int64_t>(d);
}

}  // namespace

DispatcherEnvironment default_dispatcher_environment() {
  DispatcherEnvironment environment;
  environment.wall_clock = [] { return static_cast<std::int64_t>(capture::unix_time_ms()); };
  environment.windows = platform::make_game_window_detector();
  environment.raw_log = logging::log_raw_packet;
  environment.journal = capture::journal_packet;
  return environment;
}

CaptureDispatcher::CaptureDispatcher(CaptureContext context, DispatcherEnvironment environment)
    : context_(std::move(context)), environment_(std::move(environment)) {
  // Starting from now delays the first diagnostic by a full interval. The window check time stays
  // 0 instead, so with a real clock the first packet checks the window at once.
  last_diagnostic_ms_ = environment_.wall_clock();
}

void CaptureDispatcher::run(capture::PacketReceiver& receiver) {
  while (std::optional<capture::CapturedPacket> packet = receiver.receive()) {
    handle_packet(*packet);
  }
}

void CaptureDispatcher::drain(capture::PacketReceiver& receiver) {
  while (std::optional<capture::CapturedPacket> packet = receiver.try_receive()) {
    handle_packet(*packet);
  }
}

void CaptureDispatcher::handle_packet(const capture::CapturedPacket& packet) {
  // A suspended packet leaves no trace: it is not counted and triggers neither a window check nor
  // a stale-lock check.
  if (context_.capture_suspended && context_.capture_suspended->load()) return;
  const std::int64_t now = environment_.wall_clock();
  // Must come before the lock is read, because losing the window clears the lock and an earlier
  // reading would still name the old port.
  check_window(now);
  // The detector's state, read once: commands change it from other threads, and every step of
  // this packet goes by the same reading.
  capture::PortLockView lock = context_.detector->lock_view();
  // Counted before the window test below, so the diagnostic also covers packets dropped for want
  // of a window.
  note_unlocked_traffic(packet, lock.locked_port.has_value(), now);
  if (!window_found_) return;
  if (release_stale_lock(lock, now)) {
    // The reading predates the reset, so its lock is cleared by hand. This packet then goes on as
    // an unlocked candidate, with any preferred device still applied.
    lock.locked_port.reset();
    lock.locked_device.reset();
  }

  if (lock.locked_device && !from_device(packet, *lock.locked_device)) return;
  if (lock.locked_port) {
    handle_locked(packet, *lock.locked_port);
    return;
  }
  if (lock.preferred_device && !from_device(packet, *lock.preferred_device)) return;
  if (!is_marker_candidate(packet.payload)) return;
  take(packet, std::nullopt);
}

void CaptureDispatcher::check_window(std::int64_t now) {
  // A missing window is looked for every 10 s, a found one rechecked after 60 s, so a closed
  // window can go unnoticed for about a minute.
  const std::int64_t interval = window_found_ ? kWindowRecheckMs : kWindowCheckMs;
  if (difference(now, last_window_check_ms_) < interval) return;
  last_window_check_ms_ = now;
  const std::optional<std::string> title =
      environment_.windows ? environment_.windows->find_game_window() : std::nullopt;
  const WindowLogged outcome = title ? WindowLogged::Found : WindowLogged::NotFound;
  // Logs changes only; the initial Unknown differs from both outcomes, so the first check is
  // logged too.
  if (outcome != window_logged_) {
    if (title) {
      dispatcher_log().info("AION2 window found: {}", *title);
    } else {
      dispatcher_log().info(
          "No AION2 window found (looking for a title starting with \"AION2\", or a window owned "
          "by AION2.exe); packets are ignored until there is one");
    }
    window_logged_ = outcome;
  }
  // Needs the old window_found_, hence its place before the assignment. Only the step from found
  // to missing resets.
  if (!title && window_found_) full_reset();
  window_found_ = title.has_value();
}

void CaptureDispatcher::note_unlocked_traffic(const capture::CapturedPacket& packet, bool locked,
                                              std::int64_t now) {
  if (locked) {
    // Moving the time along while locked means the next diagnostic comes a full interval after the
    // last locked packet.
    last_diagnostic_ms_ = now;
    return;
  }
  count_source_packet(source_stats_, packet);
  if (!window_found_) ++ignored_packets_;
  if (difference(now, last_diagnostic_ms_) < kUnlockedDiagnosticIntervalMs) return;
  std::vector<std::string> lookalikes;
  if (!window_found_ && environment_.windows) {
    lookalikes = environment_.windows->list_game_lookalikes();
  }
  dispatcher_log().info(
      "{}", format_unlocked_diagnostic(source_stats_, ignored_packets_, window_found_, lookalikes));
  source_stats_.clear();
  ignored_packets_ = 0;
  last_diagnostic_ms_ = now;
}

bool CaptureDispatcher::release_stale_lock(const capture::PortLockView& lock, std::int64_t now) {
  // Without a positive parse time there is no silence to measure, so such a lock is not released
  // here. Otherwise 120000 ms of silence keeps the lock and 120001 ms releases it.
  if (!lock.locked_port || lock.last_parsed_ms <= 0) return false;
  const std::int64_t silent = difference(now, lock.last_parsed_ms);
  if (silent < kStaleLockMs) return false;
  dispatcher_log().info("No packets parsed for {}ms, resetting lock", silent);
  full_reset();
  return true;
}

void CaptureDispatcher::handle_locked(const capture::CapturedPacket& packet, std::uint16_t port) {
  if (packet.src_port != port && packet.dst_port != port) return;
  capture::PingTracker& ping = *context_.ping_tracker;
  const std::optional<std::uint32_t> before = ping.latest_ping();
  ping.track_ping(packet, port);
  // A changed ping counts as a sign of life, so a connection that decodes nothing for a while is
  // not released as stale.
  if (ping.latest_ping() != before) {
    context_.detector->set_last_parsed_ms_if_locked(port, environment_.wall_clock());
  }
  // Packets to the server serve the ping tracker only.
  if (packet.src_port != port) return;
  take(packet, port);
}

StreamState CaptureDispatcher::make_stream() const {
  StreamState stream{
      decode::PacketAccumulator{},
      decode::new_stream_processor(context_.store, context_.skill_names, context_.npc_table)};
  stream.processor.dot_skill_ids = context_.dot_skill_ids;
  return stream;
}

void CaptureDispatcher::take(const capture::CapturedPacket& packet,
                             std::optional<std::uint16_t> locked) {
  const std::span<const std::uint8_t> payload(packet.payload);
  // Both taps run before decoding, so they receive the packet whether or not anything is decoded
  // from it.
  if (environment_.raw_log) environment_.raw_log(packet.src_port, payload);
  if (environment_.journal) environment_.journal(packet.src_port, payload);

  capture::CombatPortDetector& detector = *context_.detector;
  const StreamKey key = make_stream_key(packet.src_port, packet.dst_port);
  StreamState& stream =
      streams_.use(key, environment_.wall_clock(), [this] { return make_stream(); });
  std::uint32_t count = 0;
  if (!locked) {
    detector.note_candidate_port(packet.src_port, key.low, key.high, packet.device);
    count = pair_counts_.note(key, environment_.wall_clock());
  }
  // Candidates are fed too, so decoding of the connection begins before its port is locked.
  const bool decoded = decode::accumulator_feed(stream.accumulator, payload, stream.processor);
  if (locked) {
    if (decoded) detector.set_last_parsed_ms_if_locked(*locked, environment_.wall_clock());
    return;
  }
  // With a limit of 12, a count of 11 returns and 12 goes on. The detector is asked afresh, as
  // another thread may have locked a port since this packet's reading.
  if (count < kLockAfterMarkerPackets || detector.locked_port()) return;
  detector.try_lock_candidate(packet.src_port, packet.dst_port, packet.device);
  // The attempt may leave the port unlocked; streams and counts then stay, and a later candidate
  // can try again. On success the other connections' streams are dropped, while this one keeps
  // what it was already fed.
  if (detector.locked_port()) {
    streams_.keep_only(key);
    pair_counts_.clear();
  }
}

// Clears everything tied to a connection: the lock, the ping state, the streams and the pair
// counts. Window state and device statistics stay, as they describe the surroundings and not the
// connection.
void CaptureDispatcher::full_reset() {
  context_.detector->clear_port_lock();
  context_.ping_tracker->reset_ping_state();
  streams_.clear();
  pair_counts_.clear();
}

void capture_dispatcher_task(CaptureContext context, capture::PacketReceiver receiver) {
  capture_dispatcher_task(std::move(context), std::move(receiver),
                          default_dispatcher_environment());
}

void capture_dispatcher_task(CaptureContext context, capture::PacketReceiver receiver,
                             DispatcherEnvironment environment) {
  // The dispatcher is local to the task, so its streams and counts end when run returns.
  CaptureDispatcher dispatcher(std::move(context), std::move(environment));
  dispatcher.run(receiver);
}

}  // namespace korvane::live
