#pragma once
// Reading raw packet logs back into packets for a slice rebuild. A packet line is
// "TIME|STREAMKEY|HEX": an RFC 3339 date-time with its UTC offset, the stream key as the log
// wrote it ("Client:<port>"), the payload in hex. Every other line is skipped unreported.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/packet_journal.h"
#include "logging/packet_log_line.h"

namespace korvane::share {

// A logged packet has the journal entry's shape: stream key, payload, time in ms (UTC).
using ReplayPacket = capture::JournalEntry;

// The time stamps of these lines are strict RFC 3339 (logging/packet_log_line.h).
using logging::parse_rfc3339_ms;

// One line (without its line feed) as a packet; none for everything that is not one.
std::optional<ReplayPacket> parse_packet_log_line(std::string_view line);

struct PacketLogRead {
  std::vector<ReplayPacket> packets;  // in line order
  std::optional<std::string> error;   // "<path>: <why>"; no packets then
};

// Streams the file line by line. A file that cannot be read, or that is not valid UTF-8
// anywhere ("stream did not contain valid UTF-8"), gives its error and no packets; so does one
// that is not a regular file or is above kMaxPacketLogBytes, also logged at WARN.
PacketLogRead parse_packet_log_file(const std::filesystem::path& path);

// The folder's packet logs ("packets_*.txt"), the newest name first.
std::vector<std::filesystem::path> packet_logs_newest_first(const std::filesystem::path& folder);

// When the log was opened, from its name "packets_<YYYYMMDD_HHMMSS>[_N].txt" (local time), in
// ms since 1970; none for any other name.
std::optional<std::int64_t> packet_log_opened_ms(const std::filesystem::path& path);

}  // namespace korvane::share
