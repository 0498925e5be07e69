#pragma once
// The packet-log line format, "TIMESTAMP|STREAMKEY|HEX_DATA", as every reader of packet logs
// reads it: one split of a line into its fields, one white-space trim, one hex payload
// decoder, one UTF-8 check and the two time-stamp forms the readers accept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::logging {

// The text without Unicode white space at either end.
std::string_view trim_log_text(std::string_view text);

// A packet line's three fields, each as it stands between the separators: none for headers
// ("#..."), blank lines and lines without two separators. The line is trimmed first, the time
// stamp too; the payload is everything after the second separator.
struct PacketLogFields {
  std::string_view time;
  std::string_view key;
  std::string_view payload;
};
std::optional<PacketLogFields> split_packet_log_line(std::string_view line);

// The payload column: white space anywhere is dropped, the rest must be hex digit pairs.
std::optional<std::vector<std::uint8_t>> decode_hex_payload(std::string_view text);
// The same into caller storage (replaced), so a reader reuses one buffer; false when malformed.
bool decode_hex_payload_into(std::string_view text, std::vector<std::uint8_t>& bytes);

// Days since 1970-01-01 in the proleptic Gregorian calendar; none when the arithmetic
// would overflow 64 bits.
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::int64_t month,
                                            std::int64_t day);

// A logged time stamp (already trimmed) as ms since 1970 UTC: either a plain decimal
// integer of ms, or an RFC 3339-like date-time with an optional offset or trailing Z.
std::optional<std::int64_t> parse_log_timestamp(std::string_view text);

// The strict RFC 3339 form: "2025-06-01T14:00:40.123+09:00" (or "t" or a space between date
// and time, any number of fraction digits or none, "Z" for UTC) as ms since 1970, the fraction
// truncated to ms.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text);

// UTF-8 validity across pieces of one text: rejects bad sequences, overlong forms, surrogates
// and values beyond U+10FFFF, carrying an incomplete sequence into the next piece.
class Utf8Validator {
 public:
  bool feed(std::string_view bytes);
  bool finished() const { return pending_ == 0; }

 private:
  void start(std::uint32_t bits, int extra) {
    code_ = bits;
    pending_ = extra;
    length_ = extra;
  }
  bool complete() const;
  std::uint32_t code_ = 0;
  int pending_ = 0;
  int length_ = 0;
};

// True when text as a whole is valid UTF-8.
bool is_utf8_text(std::string_view text);

}  // namespace korvane::logging
