#pragma once
// The in-memory record of the packets taken from the combat connection during about the
// last hour, from which a fight's evidence is cut after the fight. One mutex guards it.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace korvane::capture {

struct JournalEntry {
  std::string label;  // "Client:" and the source port
  std::vector<std::uint8_t> bytes;
  std::int64_t time_ms = 0;

  bool operator==(const JournalEntry&) const = default;
};

struct JournalLimits {
  std::int64_t max_age_ms = 3'975'000;    // 66 min 15 s behind the newest entry
  std::uint64_t max_bytes = 100'663'296;  // 96 MiB of payload
};

class PacketJournal {
 public:
  using Clock = std::function<std::int64_t()>;

  // Stamped with now_ms (the thread's replay clock when set).
  PacketJournal();
  PacketJournal(Clock clock, JournalLimits limits);

  // Appends a copy of the payload, then evicts from the front what is too old or too much.
  void append(std::uint16_t src_port, std::span<const std::uint8_t> payload);
  // Every entry, oldest first.
  std::vector<JournalEntry> copy_entries() const;
  std::uint64_t total_bytes() const;

 private:
  mutable std::mutex mutex_;
  std::deque<JournalEntry> entries_;
  std::uint64_t total_bytes_ = 0;
  Clock clock_;
  JournalLimits limits_;
};

// The process-wide journal.
PacketJournal& packet_journal();
void journal_packet(std::uint16_t src_port, std::span<const std::uint8_t> payload);
std::vector<JournalEntry> with_packet_journal();

}  // namespace korvane::capture
