/*
 * Keeps timestamped copies of captured payloads in arrival order, bounded by age and by total
 * bytes. Eviction happens only while appending, so an idle journal holds its old entries until the
 * next packet. The free functions forward to one process-wide journal.
 */
#include "capture/packet_journal.h"

#include <fmt/format.h>

#include <utility>

#include "base/replay_clock.h"

namespace korvane::capture {

PacketJournal::PacketJournal() : PacketJournal(base::now_ms, JournalLimits{}) {}

PacketJournal::PacketJournal(Clock clock, JournalLimits limits)
    : clock_(std::move(clock)), limits_(limits) {}

void PacketJournal::append(std::uint16_t src_port, std::span<const std::uint8_t> payload) {
  // The clock is read and the payload copied before locking, which keeps the mutex for the
  // bookkeeping alone.
  const std::int64_t t = clock_();
  JournalEntry entry{fmt::format("Client:{}", src_port), {payload.begin(), payload.end()}, t};
  std::lock_guard lock(mutex_);
  total_bytes_ += payload.size();
  entries_.push_back(std::move(entry));
  // The newest entry is in before the test: a payload beyond the byte limit evicts itself.
  const __int128 oldest_kept = static_cast<__int128>(t) - limits_.max_age_ms;
  // With the default limits and t = 4'000'000, entries stamped before 25'000 go and one stamped
  // exactly 25'000 stays.
  while (!entries_.empty() &&
         (entries_.front().time_ms < oldest_kept || total_bytes_ > limits_.max_bytes)) {
    total_bytes_ -= entries_.front().bytes.size();
    entries_.pop_front();
  }
}

std::vector<JournalEntry> PacketJournal::copy_entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

std::uint64_t PacketJournal::total_bytes() const {
  std::lock_guard lock(mutex_);
  return total_bytes_;
}

PacketJournal& packet_journal() {
  static PacketJournal journal;
  return journal;
}

void journal_packet(std::uint16_t src_port, std::span<const std::uint8_t> payload) {
  packet_journal().append(src_port, payload);
}

std::vector<JournalEntry> with_packet_journal() {
  return packet_journal().copy_entries();
}

}  // namespace korvane::capture
