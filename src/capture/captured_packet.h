#pragma once
// One captured TCP segment with payload: the element of the packet queue.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::capture {

struct CapturedPacket {
  std::vector<std::uint8_t> payload;  // never empty
  std::optional<std::string> device;  // label of the capturing device
  std::string src_ip;                 // dotted decimal
  std::string dst_ip;
  std::uint64_t timestamp_ms = 0;  // capture time, ms since 1970
  std::uint32_t seq = 0;
  std::uint32_t ack = 0;
  std::uint16_t src_port = 0;
  std::uint16_t dst_port = 0;

  bool operator==(const CapturedPacket&) const = default;
};

// Wall-clock milliseconds since 1970; 0 when the clock reads earlier than 1970.
std::uint64_t unix_time_ms();

}  // namespace korvane::capture
