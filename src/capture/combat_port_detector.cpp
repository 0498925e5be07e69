/*
 * Chooses one TCP port to lock onto from the source ports noted as candidates. note_candidate_port
 * collects them and starts a delay; try_lock_candidate matches a packet's ports against them and
 * locks once the delay is over or the device names loopback. clear_port_lock starts the cycle
 * again. Lock and clear messages are logged after the mutex is released.
 */
#include "capture/combat_port_detector.h"

#include <utility>

#include "base/unicode_text.h"
#include "capture/captured_packet.h"
#include "logging/logger.h"

namespace korvane::capture {
namespace {

constexpr std::int64_t kLockDelayMs = 2'500;

spdlog::logger& detector_log() {
  static auto& log = logging::logger_for(kCombatPortDetectorTarget);
  return log;
}

bool mentions_loopback(const std::string& device) {
  return base::to_lower_unicode(device).find("loopback") != std::string::npos;
}

}  // namespace

std::optional<std::string> normalize_device(std::optional<std::string_view> device) {
  if (!device) return std::nullopt;
  const std::string_view text = base::trim_unicode_whitespace(*device);
  if (text.empty()) return std::nullopt;
  // Copies the trimmed view, so the result does not depend on the caller's buffer.
  return std::string(text);
}

bool lock_combat_port(CombatPortState& state, std::uint16_t port,
                      std::optional<std::string> device) {
  if (state.locked_port) return false;
  state.locked_port = port;
  state.locked_device = std::move(device);
  state.candidates.clear();
  return true;
}

CombatPortDetector::CombatPortDetector()
    : CombatPortDetector([] { return static_cast<std::int64_t>(unix_time_ms()); }) {}

// The clock is called with mutex_ held, so it must not call back into this detector: std::mutex is
// not recursive.
CombatPortDetector::CombatPortDetector(Clock wall_clock) : wall_clock_(std::move(wall_clock)) {}

void CombatPortDetector::try_lock_candidate(std::uint16_t src_port, std::uint16_t dst_port,
                                            std::optional<std::string_view> device) {
  std::optional<std::uint16_t> locked;
  {
    std::lock_guard lock(mutex_);
    if (state_.locked_port || state_.candidates.empty()) return;
    auto candidate = state_.candidates.find(src_port);
    // The source port wins when both ports are candidates.
    if (candidate == state_.candidates.end()) candidate = state_.candidates.find(dst_port);
    if (candidate == state_.candidates.end()) return;
    // Port and label are copied out of the map because lock_combat_port clears it, which
    // invalidates the iterator.
    const std::uint16_t port = candidate->first;
    std::optional<std::string> chosen = normalize_device(device);
    // A packet without a usable label falls back to the one noted with the candidate.
    if (!chosen) chosen = candidate->second;

    // Loopback traffic is the game's own proxy or a local server: no need to wait for a
    // second opinion from other connections.
    const bool at_once = chosen && mentions_loopback(*chosen);
    // With the first candidate at 10 000 ms, a try at 12 499 returns and one at 12 500 locks.
    if (!at_once && state_.first_candidate_ms != 0 &&
        wall_clock_() - state_.first_candidate_ms < kLockDelayMs) {
      return;
    }
    if (lock_combat_port(state_, port, std::move(chosen))) locked = port;
  }
  if (locked) detector_log().info("Combat port locked: {}", *locked);
}

void CombatPortDetector::note_candidate_port(std::uint16_t src_port, std::uint16_t, std::uint16_t,
                                             std::optional<std::string_view> device) {
  std::lock_guard lock(mutex_);
  if (state_.locked_port) return;
  // Only the first candidate starts the delay; later ones do not restart it.
  if (state_.first_candidate_ms == 0) state_.first_candidate_ms = wall_clock_();
  // try_emplace keeps the first label: a port noted on eth0 and later on wlan0 stays with eth0.
  state_.candidates.try_emplace(src_port, normalize_device(device));
}

void CombatPortDetector::set_preferred_device(std::optional<std::string_view> device) {
  std::lock_guard lock(mutex_);
  state_.preferred_device = normalize_device(device);
}

void CombatPortDetector::clear_port_lock() {
  bool was_locked = false;
  {
    std::lock_guard lock(mutex_);
    // Read before the reset, so clearing an unlocked detector logs nothing.
    was_locked = state_.locked_port.has_value();
    state_.locked_port.reset();
    state_.locked_device.reset();
    state_.candidates.clear();
    state_.first_candidate_ms = 0;
    state_.last_parsed_ms = 0;
  }
  if (was_locked) detector_log().info("Combat port lock cleared");
}

void CombatPortDetector::set_last_parsed_ms(std::int64_t time_ms) {
  std::lock_guard lock(mutex_);
  state_.last_parsed_ms = time_ms;
}

void CombatPortDetector::set_last_parsed_ms_if_locked(std::uint16_t port, std::int64_t time_ms) {
  std::lock_guard lock(mutex_);
  // An empty optional equals no port, not even 0, so nothing is stored while unlocked.
  if (state_.locked_port == port) state_.last_parsed_ms = time_ms;
}

// Each getter takes the mutex on its own, so values from two calls may straddle a change;
// lock_view and state read theirs together.
std::optional<std::uint16_t> CombatPortDetector::locked_port() const {
  std::lock_guard lock(mutex_);
  return state_.locked_port;
}

std::optional<std::string> CombatPortDetector::locked_device() const {
  std::lock_guard lock(mutex_);
  return state_.locked_device;
}

std::optional<std::string> CombatPortDetector::preferred_device() const {
  std::lock_guard lock(mutex_);
  return state_.preferred_device;
}

std::int64_t CombatPortDetector::last_parsed_ms() const {
  std::lock_guard lock(mutex_);
  return state_.last_parsed_ms;
}

CombatPortState CombatPortDetector::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

PortLockView CombatPortDetector::lock_view() const {
  std::lock_guard lock(mutex_);
  // The braces fill PortLockView by position. Both device labels have the same type, so swapping
  // them would still compile.
  return {state_.locked_port, state_.locked_device, state_.preferred_device, state_.last_parsed_ms};
}

}  // namespace korvane::capture
