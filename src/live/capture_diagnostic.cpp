/*
 * Collects packet counts per capture device and words them as a single log line. The dispatcher
 * counts packets while no port is locked, then passes the map in for formatting and clears it
 * itself.
 */
#include "live/capture_diagnostic.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstddef>

#include "live/capture_markers.h"

namespace korvane::live {
namespace {

constexpr std::size_t kSourcesShown = 8;

}  // namespace

void count_source_packet(SourceStatsMap& source_stats, const capture::CapturedPacket& packet) {
  // The first packet of a device creates its entry with both counts at zero.
  SourceStats& stats = source_stats[packet.device.value_or("?")];
  ++stats.packets;
  if (has_game_markers(packet.payload)) ++stats.with_markers;
}

std::string format_unlocked_diagnostic(const SourceStatsMap& source_stats,
                                       std::uint64_t ignored_packets, bool window_found,
                                       const std::vector<std::string>& lookalikes) {
  std::string text =
      fmt::format("Not locked yet (last {} s): AION2 window {}",
                  kUnlockedDiagnosticIntervalMs / 1000, window_found ? "found" : "NOT found");
  if (ignored_packets > 0) text += fmt::format(", {} packets ignored for that", ignored_packets);
  if (!window_found) {
    if (lookalikes.empty()) {
      text += " (no window or program mentions \"aion\")";
    } else {
      text += fmt::format(" (look-alikes: {})", fmt::join(lookalikes, " | "));
    }
  }
  // Pointers are sorted because a map cannot be reordered. They start in label order and the sort
  // is stable, so ties stay alphabetical: eth0 5, lo 9, wlan0 5 comes out as lo, eth0, wlan0.
  std::vector<const SourceStatsMap::value_type*> sources;
  sources.reserve(source_stats.size());
  for (const auto& entry : source_stats) sources.push_back(&entry);
  std::stable_sort(sources.begin(), sources.end(), [](const auto* a, const auto* b) {
    return a->second.packets > b->second.packets;
  });
  // Cut after sorting, so the busiest devices are the ones kept.
  if (sources.size() > kSourcesShown) sources.resize(kSourcesShown);
  for (const auto* source : sources) {
    text += fmt::format("; {}: {} packets, {} with game markers", source->first,
                        source->second.packets, source->second.with_markers);
  }
  return text;
}

}  // namespace korvane::live
