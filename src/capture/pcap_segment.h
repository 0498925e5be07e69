#pragma once
// Turns one captured link-layer frame into a CapturedPacket when it carries an IPv4/TCP
// segment with payload.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "capture/captured_packet.h"

namespace korvane::capture {

// Link types (DLT_*) with their own header rules; any other value goes to the fallback.
inline constexpr int kLinkNull = 0;
inline constexpr int kLinkEthernet = 1;
inline constexpr int kLinkRaw = 12;
inline constexpr int kLinkRawAlt = 14;
inline constexpr int kLinkRawIp = 101;
inline constexpr int kLinkIpv4 = 228;
inline constexpr int kLinkLinuxCooked = 113;
inline constexpr int kLinkLinuxCookedV2 = 276;

// frame holds the captured bytes (the captured length, not the length on the wire). The
// result is stamped with unix_time_ms() and carries device as its label.
std::optional<CapturedPacket> parse_tcp_segment(std::span<const std::uint8_t> frame, int link_type,
                                                std::string_view device);

// Where the IPv4 header of the frame starts, by link type and then the fallback rules;
// absent when the frame is surely not IPv4.
std::optional<std::size_t> ipv4_offset(std::span<const std::uint8_t> frame, int link_type);

}  // namespace korvane::capture
