/*
 * Finds the IPv4 header in a captured frame, checks the IPv4 and TCP header lengths, and copies
 * the payload with its addresses, ports and sequence numbers into a CapturedPacket. ipv4_offset
 * first takes the position the link type implies and accepts it only if the byte there has version
 * nibble 4; otherwise the fallback rules judge by the bytes alone. parse_tcp_segment builds on
 * that offset and returns an empty optional for a frame it rejects. The helpers index without full
 * bounds checks of their own, so the size tests in those two functions must run first.
 */
#include "capture/pcap_segment.h"

#include <fmt/format.h>

namespace korvane::capture {
namespace {

constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::uint16_t kEtherTypeVlan = 0x8100;
constexpr std::uint16_t kEtherTypeQinQ = 0x88A8;
constexpr std::uint8_t kProtocolTcp = 6;

// Callers test the bounds first.
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  // Network byte order puts the high byte first, so the bytes 08 00 read as 0x0800.
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  // Each byte is widened to unsigned 32 bits first, because a plain int shifted left by 24 could
  // reach its sign bit.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

bool is_vlan_tag(std::uint16_t type) {
  return type == kEtherTypeVlan || type == kEtherTypeQinQ;
}

bool high_nibble_is_4(std::uint8_t byte) {
  return (byte >> 4) == 4;
}

std::optional<std::size_t> fallback_last_rule(std::span<const std::uint8_t> b) {
  if (high_nibble_is_4(b[0])) return 0;
  return std::nullopt;
}

// For frames whose link header did not fit their link type.
std::optional<std::size_t> fallback_offset(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  if (n >= 14 && be16(b, 12) == kEtherTypeIpv4) return 14;
  // A leading 02 00 00 00 is address family 2 in little-endian order, a 4-byte header. Any other
  // frame that starts with 2 is given up, since its first nibble cannot be 4.
  if (n >= 14 && b[0] == 2) {
    if (b[1] == 0 && b[2] == 0 && b[3] == 0) return 4;
    return std::nullopt;
  }
  return fallback_last_rule(b);
}

std::optional<std::size_t> ethernet_offset(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  std::size_t type_at = 12;
  std::uint16_t type = be16(b, type_at);
  // Each VLAN tag adds 4 bytes, so the type moves from 12 to 16 and then to 20, and the IPv4
  // header starts at 14, 18 or 22. A third tag is not followed: its type fails the IPv4 test
  // below.
  if (is_vlan_tag(type)) {
    if (n < 18) return std::nullopt;
    type_at = 16;
    type = be16(b, type_at);
    if (is_vlan_tag(type)) {
      type_at = 20;
      if (type_at + 2 > n) return std::nullopt;
      type = be16(b, type_at);
    }
  }
  if (type != kEtherTypeIpv4) return std::nullopt;
  return type_at + 2;
}

// The offset the link type itself gives, before the IPv4 version check.
std::optional<std::size_t> link_header_offset(std::span<const std::uint8_t> b, int link_type) {
  const std::size_t n = b.size();
  switch (link_type) {
    case kLinkNull: {
      const std::uint32_t family = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                                   (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
      if (family == 2) return 4;
      return std::nullopt;
    }
    case kLinkEthernet:
      return ethernet_offset(b);
    case kLinkRaw:
    case kLinkRawAlt:
    case kLinkRawIp:
    case kLinkIpv4:
      return 0;
    case kLinkLinuxCooked:
      if (n >= 16 && be16(b, 14) == kEtherTypeIpv4) return 16;
      return std::nullopt;
    case kLinkLinuxCookedV2:
      // The v2 header begins with the protocol type and is 20 bytes long. Its length is not tested
      // here; ipv4_offset checks that the offset lies inside the frame.
      if (be16(b, 0) == kEtherTypeIpv4) return 20;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::string dotted(std::span<const std::uint8_t> b, std::size_t at) {
  return fmt::format("{}.{}.{}.{}", b[at], b[at + 1], b[at + 2], b[at + 3]);
}

}  // namespace

std::optional<std::size_t> ipv4_offset(std::span<const std::uint8_t> frame, int link_type) {
  if (frame.size() < 4) return std::nullopt;
  // A frame too short for an Ethernet header can only be a bare IPv4 packet.
  if (link_type == kLinkEthernet && frame.size() < 14) return fallback_last_rule(frame);
  std::optional<std::size_t> offset = link_header_offset(frame, link_type);
  // A missing offset or a wrong version nibble is not final, as the fallback may still find the
  // header elsewhere.
  if (offset && *offset < frame.size() && high_nibble_is_4(frame[*offset])) return offset;
  return fallback_offset(frame);
}

std::optional<CapturedPacket> parse_tcp_segment(std::span<const std::uint8_t> frame, int link_type,
                                                std::string_view device) {
  const std::optional<std::size_t> ip_at = ipv4_offset(frame, link_type);
  if (!ip_at) return std::nullopt;
  const std::size_t o = *ip_at;
  const std::size_t n = frame.size();
  // The version is tested again because the fallback can return 14 or 4 without looking at the
  // byte there.
  if (n < o + 20 || !high_nibble_is_4(frame[o]) || frame[o + 9] != kProtocolTcp) {
    return std::nullopt;
  }
  // Header lengths below the 20-byte minimum would read header bytes as payload.
  const std::size_t ip_header_len = 4 * static_cast<std::size_t>(frame[o] & 0x0F);
  if (ip_header_len < 20) return std::nullopt;
  const std::size_t t = o + ip_header_len;
  if (n < t + 20) return std::nullopt;
  const std::size_t tcp_header_len = 4 * static_cast<std::size_t>(frame[t + 12] >> 4);
  if (tcp_header_len < 20) return std::nullopt;
  const std::size_t p = t + tcp_header_len;

  // The IPv4 total length ends the payload when it is consistent, so that link-layer padding
  // behind a short segment never enters the byte stream.
  const std::size_t total_len = be16(frame, o + 2);
  std::size_t end = n;
  // With o = 14, p = 54 and a total length of 41, a 60-byte frame ends at 55: one payload byte
  // stays and five padding bytes go. A total length of 0, or one past the captured bytes, leaves
  // the end at n.
  if (total_len >= p - o && o + total_len <= n) end = o + total_len;
  // Drops segments without payload, such as bare ACKs, and also a TCP header length that runs past
  // the captured bytes.
  if (p >= end) return std::nullopt;

  CapturedPacket packet;
  packet.payload.assign(frame.begin() + static_cast<std::ptrdiff_t>(p),
                        frame.begin() + static_cast<std::ptrdiff_t>(end));
  packet.device = std::string(device);
  packet.src_ip = dotted(frame, o + 12);
  packet.dst_ip = dotted(frame, o + 16);
  packet.timestamp_ms = unix_time_ms();
  packet.src_port = be16(frame, t);
  packet.dst_port = be16(frame, t + 2);
  packet.seq = be32(frame, t + 4);
  packet.ack = be32(frame, t + 8);
  return packet;
}

}  // namespace korvane::capture
