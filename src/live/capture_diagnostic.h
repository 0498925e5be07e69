#pragma once
// What the dispatcher tells the log every 30 s while no combat port is locked: whether the
// game window is there and which devices delivered how much traffic.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capture/captured_packet.h"

namespace korvane::live {

struct SourceStats {
  std::uint64_t packets = 0;
  std::uint64_t with_markers = 0;
  bool operator==(const SourceStats&) const = default;
};

// Keyed by device label, "?" for a packet without one.
using SourceStatsMap = std::map<std::string, SourceStats>;

inline constexpr std::int64_t kUnlockedDiagnosticIntervalMs = 30'000;

void count_source_packet(SourceStatsMap& source_stats, const capture::CapturedPacket& packet);

// lookalikes is consulted only when no window is found.
std::string format_unlocked_diagnostic(const SourceStatsMap& source_stats,
                                       std::uint64_t ignored_packets, bool window_found,
                                       const std::vector<std::string>& lookalikes);

}  // namespace korvane::live
