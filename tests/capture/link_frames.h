#pragma once
// Builders for link-layer frames carrying IPv4/TCP, so a capture fixture reads as a few
// lines: ethernet(ipv4_tcp({.src_port = 5000, .payload = bytes("hi")})).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

struct Ipv4Tcp {
  std::uint8_t src_ip[4] = {192, 168, 1, 10};
  std::uint8_t dst_ip[4] = {10, 0, 0, 7};
  std::uint16_t src_port = 50000;
  std::uint16_t dst_port = 7777;
  std::uint32_t seq = 0x01020304;
  std::uint32_t ack = 0xA0B0C0D0;
  Bytes payload{};
  Bytes ip_options{};   // a multiple of 4 bytes
  Bytes tcp_options{};  // a multiple of 4 bytes
  std::uint8_t protocol = 6;
  std::uint8_t version = 4;
  std::uint16_t flags_fragment = 0x4000;        // don't fragment
  std::optional<std::uint8_t> ihl{};            // header length in words, else from the options
  std::optional<std::uint8_t> data_offset{};    // TCP header length in words, else from the options
  std::optional<std::uint16_t> total_length{};  // else the true length
};

inline void put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

inline void put32(Bytes& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value >> 16));
  put16(out, static_cast<std::uint16_t>(value));
}

inline Bytes ipv4_tcp(const Ipv4Tcp& s) {
  const std::size_t ip_len = 20 + s.ip_options.size();
  const std::size_t tcp_len = 20 + s.tcp_options.size();
  const std::size_t total = ip_len + tcp_len + s.payload.size();
  const std::uint8_t ihl = s.ihl.value_or(static_cast<std::uint8_t>(ip_len / 4));
  const std::uint8_t offset = s.data_offset.value_or(static_cast<std::uint8_t>(tcp_len / 4));
  Bytes out;
  out.push_back(static_cast<std::uint8_t>((s.version << 4) | (ihl & 0x0F)));
  out.push_back(0);
  put16(out, s.total_length.value_or(static_cast<std::uint16_t>(total)));
  put16(out, 0x1234);  // identification
  put16(out, s.flags_fragment);
  out.push_back(64);  // ttl
  out.push_back(s.protocol);
  put16(out, 0);  // checksum, not verified by capture
  out.insert(out.end(), s.src_ip, s.src_ip + 4);
  out.insert(out.end(), s.dst_ip, s.dst_ip + 4);
  out.insert(out.end(), s.ip_options.begin(), s.ip_options.end());
  put16(out, s.src_port);
  put16(out, s.dst_port);
  put32(out, s.seq);
  put32(out, s.ack);
  out.push_back(static_cast<std::uint8_t>(offset << 4));
  out.push_back(0x18);  // PSH ACK
  put16(out, 65535);    // window
  put16(out, 0);        // checksum
  put16(out, 0);        // urgent pointer
  out.insert(out.end(), s.tcp_options.begin(), s.tcp_options.end());
  out.insert(out.end(), s.payload.begin(), s.payload.end());
  return out;
}

// Ethernet II, optionally with VLAN tags (their tag protocol ids, outermost first), padded
// with zero bytes to pad_to like a short frame on the wire.
inline Bytes ethernet(const Bytes& ip, std::initializer_list<std::uint16_t> tags = {},
                      std::uint16_t ether_type = 0x0800, std::size_t pad_to = 0) {
  Bytes out = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2};
  for (std::uint16_t tag : tags) {
    put16(out, tag);
    put16(out, 0x0064);  // VLAN 100
  }
  put16(out, ether_type);
  out.insert(out.end(), ip.begin(), ip.end());
  if (out.size() < pad_to) out.resize(pad_to, 0);
  return out;
}

// BSD loopback (DLT_NULL): the address family as a host-order (little-endian) 32-bit value.
inline Bytes bsd_loopback(const Bytes& ip, std::uint32_t family = 2) {
  Bytes out = {static_cast<std::uint8_t>(family), static_cast<std::uint8_t>(family >> 8),
               static_cast<std::uint8_t>(family >> 16), static_cast<std::uint8_t>(family >> 24)};
  out.insert(out.end(), ip.begin(), ip.end());
  return out;
}

// Linux cooked capture v1: packet type, ARPHRD type, address length, 8 address bytes, protocol.
inline Bytes linux_cooked(const Bytes& ip, std::uint16_t protocol = 0x0800) {
  Bytes out = {0, 0, 0, 1, 0, 6, 0x02, 0, 0, 0, 0, 1, 0, 0};
  put16(out, protocol);
  out.insert(out.end(), ip.begin(), ip.end());
  return out;
}

// Linux cooked capture v2: protocol, reserved, interface index, ARPHRD, type, address.
inline Bytes linux_cooked_v2(const Bytes& ip, std::uint16_t protocol = 0x0800) {
  Bytes out;
  put16(out, protocol);
  put16(out, 0);
  put32(out, 1);
  put16(out, 1);
  out.push_back(0);
  out.push_back(6);
  for (int i = 0; i < 8; ++i) out.push_back(0);
  out.insert(out.end(), ip.begin(), ip.end());
  return out;
}

inline Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace korvane::testing
