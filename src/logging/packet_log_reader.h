#pragma once
// Reading raw packet logs ("TIMESTAMP|STREAMKEY|HEX" lines) for replays.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::logging {

// Days since 1970-01-01 in the proleptic Gregorian calendar; none when the arithmetic
// would overflow 64 bits.
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::int64_t month,
                                            std::int64_t day);

// A logged time stamp (already trimmed) as ms since 1970 UTC: either a plain decimal
// integer of ms, or an RFC 3339-like date-time with an optional offset or trailing Z.
std::optional<std::int64_t> parse_log_timestamp(std::string_view text);

// The payload column: white space anywhere is dropped, the rest must be hex digit pairs.
std::optional<std::vector<std::uint8_t>> decode_hex_payload(std::string_view text);
// The same into caller storage (replaced), so a reader reuses one buffer; false when malformed.
bool decode_hex_payload_into(std::string_view text, std::vector<std::uint8_t>& bytes);

// One packet line of a log: none for headers, blank lines and malformed lines.
struct LogLine {
  std::optional<std::int64_t> time_ms;  // none when the time stamp did not parse
  std::vector<std::uint8_t> payload;
};
std::optional<LogLine> parse_log_line(std::string_view line);
// The same into caller storage; false for lines that are not packets.
bool parse_log_line_into(std::string_view line, std::optional<std::int64_t>& time_ms,
                         std::vector<std::uint8_t>& payload);

// Lines longer than this (64 MiB, far beyond any logged payload) are dropped unread.
inline constexpr std::size_t kMaxLogLineLength = std::size_t{64} << 20;
// A log to replay above this is refused: it is streamed, so this bounds only its time; the
// program's own logs roll over at 32 MiB.
inline constexpr std::size_t kMaxReplayLogBytes = std::size_t{1} << 30;

// Streams the log line by line, calling on_packet for each packet line with the time of the
// last good time stamp (none before the first). Only a regular file of at most
// kMaxReplayLogBytes is read ("Not a regular file", "File too large" otherwise, also logged at
// WARN), through one open: it is checked to be UTF-8 text before anything is
// handed on, so a bad file feeds nothing, and exactly the checked bytes are then read.
// Returns the packet count, or the reading error's text.
struct ReadResult {
  std::uint32_t packets = 0;
  std::optional<std::string> error;
};
using PacketSink =
    std::function<void(std::optional<std::int64_t> time_ms, std::span<const std::uint8_t> bytes)>;
ReadResult read_packet_log(const std::filesystem::path& path, const PacketSink& on_packet);

// Whether a log can be replayed at all, looked at before anything is reset for it: a
// regular file (never a FIFO or a device, which could block or never end) within
// kMaxReplayLogBytes, readable, and valid UTF-8 throughout. None when it can, else the reason.
std::optional<std::string> check_packet_log(const std::filesystem::path& path);

}  // namespace korvane::logging
