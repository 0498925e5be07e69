#pragma once
// Which TCP port carries the game's combat connection: candidates seen with game markers,
// the lock taken on one of them, the device the user prefers, and when the locked
// connection last showed life. One mutex guards it all.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::capture {

inline constexpr std::string_view kCombatPortDetectorTarget =
    "korvane_dps_meter_lib::capture::combat_port_detector";

struct CombatPortState {
  std::optional<std::uint16_t> locked_port;
  std::optional<std::string> locked_device;
  std::optional<std::string> preferred_device;
  // Source port → the device label it was first seen on.
  std::map<std::uint16_t, std::optional<std::string>> candidates;
  std::int64_t first_candidate_ms = 0;  // 0: none since the last lock or clear
  std::int64_t last_parsed_ms = 0;      // 0: none

  bool operator==(const CombatPortState&) const = default;
};

// What the capture dispatcher goes by for one packet, read under one hold of the mutex.
struct PortLockView {
  std::optional<std::uint16_t> locked_port;
  std::optional<std::string> locked_device;
  std::optional<std::string> preferred_device;
  std::int64_t last_parsed_ms = 0;
};

// Locks onto port unless a port is locked already; true when it did. Runs inside the
// caller's critical section; the caller logs the lock once the mutex is released.
bool lock_combat_port(CombatPortState& state, std::uint16_t port,
                      std::optional<std::string> device);

// A device label handed in: trimmed, and absent when nothing is left.
std::optional<std::string> normalize_device(std::optional<std::string_view> device);

class CombatPortDetector {
 public:
  // Wall-clock milliseconds since 1970.
  using Clock = std::function<std::int64_t()>;

  CombatPortDetector();
  explicit CombatPortDetector(Clock wall_clock);

  // Locks onto whichever of the two ports is a candidate: at once on a loopback device,
  // otherwise only from 2 500 ms after the first candidate.
  void try_lock_candidate(std::uint16_t src_port, std::uint16_t dst_port,
                          std::optional<std::string_view> device);
  // Remembers the source port of a marker packet while unlocked; low and high name the
  // connection. Ignored while locked.
  void note_candidate_port(std::uint16_t src_port, std::uint16_t low_port, std::uint16_t high_port,
                           std::optional<std::string_view> device);
  void set_preferred_device(std::optional<std::string_view> device);
  // Back to unlocked with no candidates; the preferred device stays.
  void clear_port_lock();
  void set_last_parsed_ms(std::int64_t time_ms);
  // The same only while locked on port: progress seen on a connection whose lock was cleared
  // meanwhile (by a command, on another thread) is no later lock's.
  void set_last_parsed_ms_if_locked(std::uint16_t port, std::int64_t time_ms);

  std::optional<std::uint16_t> locked_port() const;
  std::optional<std::string> locked_device() const;
  std::optional<std::string> preferred_device() const;
  std::int64_t last_parsed_ms() const;
  CombatPortState state() const;
  PortLockView lock_view() const;

 private:
  mutable std::mutex mutex_;
  CombatPortState state_;
  Clock wall_clock_;
};

}  // namespace korvane::capture
