/*
 * Checks parse_tcp_segment, which takes a captured frame, its link type and a device name and
 * returns a packet with the TCP payload, or nothing. Frames are built from the inside out:
 * ipv4_tcp makes the packet, and a helper such as ethernet or linux_cooked wraps it. One table
 * varies how the IPv4 packet is found behind each link header, the other how header lengths and
 * the IP total length bound the payload. A segment without payload gives no packet.
 */
#include "capture/pcap_segment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/link_frames.h"

namespace korvane::capture {
namespace {

using testing::Bytes;
using testing::bytes;
using testing::Ipv4Tcp;

Bytes game_segment(Bytes payload) {
  return testing::ipv4_tcp({.payload = std::move(payload)});
}

// Expects length to be at most the frame's size, as resize would otherwise append zeros instead of
// cutting.
Bytes truncate(Bytes frame, std::size_t length) {
  frame.resize(length);
  return frame;
}

TEST(ParseTcpSegment, FindsThePayloadForEveryLinkType) {
  const Bytes ip = game_segment(bytes("hello"));
  struct Case {
    std::string name;
    int link_type;
    Bytes frame;
    std::optional<Bytes> payload;  // absent: no packet
  };
  // The Ethernet header takes 14 bytes and each tag 4 more. So 17 bytes end one short of the 18
  // that a single tag needs, and 21 one short of the 22 for two tags. The ARP and IPv6 frames
  // still carry the IPv4 packet, which shows that the type field and not the bytes behind it
  // decides. For the unknown link, family bytes 2, 1, 0, 0 read little-endian give 258, not 2.
  const std::vector<Case> cases = {
      {"ethernet", kLinkEthernet, testing::ethernet(ip), bytes("hello")},
      {"802.1Q", kLinkEthernet, testing::ethernet(ip, {0x8100}), bytes("hello")},
      {"802.1ad alone", kLinkEthernet, testing::ethernet(ip, {0x88A8}), bytes("hello")},
      {"QinQ", kLinkEthernet, testing::ethernet(ip, {0x88A8, 0x8100}), bytes("hello")},
      {"ethernet carrying ARP", kLinkEthernet, testing::ethernet(ip, {}, 0x0806), std::nullopt},
      {"tagged IPv6", kLinkEthernet, testing::ethernet(ip, {0x8100}, 0x86DD), std::nullopt},
      // A tagged frame too short for its tag is judged by the fallback, which finds nothing.
      {"tag cut short", kLinkEthernet, truncate(testing::ethernet(ip, {0x8100}), 17), std::nullopt},
      {"QinQ cut inside the inner type", kLinkEthernet,
       truncate(testing::ethernet(ip, {0x88A8, 0x8100}), 21), std::nullopt},
      // A bare IPv4 packet on an Ethernet device: the fallback takes it from offset 0.
      {"bare IPv4 on ethernet", kLinkEthernet, ip, bytes("hello")},
      {"ethernet type IPv4 but version 6", kLinkEthernet,
       testing::ethernet(testing::ipv4_tcp({.payload = bytes("x"), .version = 6})), std::nullopt},
      {"raw 12", kLinkRaw, ip, bytes("hello")},
      {"raw 14", kLinkRawAlt, ip, bytes("hello")},
      {"raw 101", kLinkRawIp, ip, bytes("hello")},
      {"raw 228", kLinkIpv4, ip, bytes("hello")},
      {"BSD loopback", kLinkNull, testing::bsd_loopback(ip), bytes("hello")},
      {"BSD loopback IPv6 family", kLinkNull, testing::bsd_loopback(ip, 24), std::nullopt},
      // The family is read little-endian: 00 00 00 02 is not family 2, nor does the
      // fallback know the frame.
      {"BSD loopback family in network order", kLinkNull, testing::bsd_loopback(ip, 0x02000000),
       std::nullopt},
      {"Linux cooked", kLinkLinuxCooked, testing::linux_cooked(ip), bytes("hello")},
      {"Linux cooked IPv6", kLinkLinuxCooked, testing::linux_cooked(ip, 0x86DD), std::nullopt},
      {"Linux cooked v2", kLinkLinuxCookedV2, testing::linux_cooked_v2(ip), bytes("hello")},
      {"Linux cooked v2 IPv6", kLinkLinuxCookedV2, testing::linux_cooked_v2(ip, 0x86DD),
       std::nullopt},
      {"unknown link, ethernet-shaped", 9999, testing::ethernet(ip), bytes("hello")},
      {"unknown link, loopback-shaped", 9999, testing::bsd_loopback(ip), bytes("hello")},
      {"unknown link, family 2 with junk", 9999, testing::concat({2, 1, 0, 0}, ip), std::nullopt},
      {"unknown link, bare IPv4", 9999, ip, bytes("hello")},
      {"unknown link, nothing recognisable", 9999, testing::concat({0x99, 0, 0, 0}, ip),
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto packet = parse_tcp_segment(c.frame, c.link_type, "dev");
    ASSERT_EQ(packet.has_value(), c.payload.has_value()) << c.name;
    if (packet) {
      EXPECT_EQ(packet->payload, *c.payload) << c.name;
    }
  }
}

TEST(ParseTcpSegment, CopiesAddressesPortsAndNumbers) {
  // The values are chosen to show sign and width slips: a port above 32767, a sequence number with
  // the high bit set, an address byte of 255. Zero bytes in the payload must not end it.
  const Bytes frame = testing::ethernet(testing::ipv4_tcp({.src_ip = {172, 16, 0, 255},
                                                           .dst_ip = {8, 8, 4, 4},
                                                           .src_port = 443,
                                                           .dst_port = 61000,
                                                           .seq = 0xFFFFFFFE,
                                                           .ack = 7,
                                                           .payload = {0x00, 0x06, 0x00, 0x36}}));
  const std::uint64_t before = unix_time_ms();
  auto packet = parse_tcp_segment(frame, kLinkEthernet, "Intel(R) Ethernet");
  const std::uint64_t after = unix_time_ms();
  ASSERT_TRUE(packet.has_value());
  EXPECT_EQ(packet->src_ip, "172.16.0.255");
  EXPECT_EQ(packet->dst_ip, "8.8.4.4");
  EXPECT_EQ(packet->src_port, 443);
  EXPECT_EQ(packet->dst_port, 61000);
  EXPECT_EQ(packet->seq, 0xFFFFFFFEu);
  EXPECT_EQ(packet->ack, 7u);
  EXPECT_EQ(packet->payload, (Bytes{0x00, 0x06, 0x00, 0x36}));
  EXPECT_EQ(packet->device, "Intel(R) Ethernet");
  EXPECT_GE(packet->timestamp_ms, before);
  EXPECT_LE(packet->timestamp_ms, after);
}

TEST(ParseTcpSegment, HonoursHeaderLengthsAndBounds) {
  struct Case {
    std::string name;
    Bytes frame;  // raw IPv4, link type 101
    std::optional<Bytes> payload;
  };
  const Bytes word = {1, 2, 3, 4};
  // Header lengths count 32-bit words. Four option bytes make a 24-byte IP header, and 40 make 60,
  // the longest the 4-bit field can express; a value of 4 means 16 bytes, below the 20-byte
  // minimum. With two payload bytes and no options the packet is 42 bytes long, so an IP header of
  // 60 overruns it. A total length of 1500 exceeds those 42 bytes and 30 falls inside the 40
  // header bytes; both are ignored and the payload runs to the end of the frame.
  const std::vector<Case> cases = {
      {"IP options", testing::ipv4_tcp({.payload = bytes("ab"), .ip_options = {1, 1, 1, 0}}),
       bytes("ab")},
      {"longest IP header", testing::ipv4_tcp({.payload = bytes("ab"), .ip_options = Bytes(40, 1)}),
       bytes("ab")},
      {"TCP options", testing::ipv4_tcp({.payload = bytes("ab"), .tcp_options = Bytes(12, 1)}),
       bytes("ab")},
      {"pure acknowledgement", testing::ipv4_tcp({}), std::nullopt},
      {"not TCP", testing::ipv4_tcp({.payload = bytes("ab"), .protocol = 17}), std::nullopt},
      {"IPv6 version nibble", testing::ipv4_tcp({.payload = bytes("ab"), .version = 6}),
       std::nullopt},
      {"IP header length below 20 bytes",
       testing::ipv4_tcp({.payload = bytes("abcdefgh"), .ihl = 4}), std::nullopt},
      {"IP header length 0", testing::ipv4_tcp({.payload = bytes("abcdefgh"), .ihl = 0}),
       std::nullopt},
      {"TCP header length below 20 bytes",
       testing::ipv4_tcp({.payload = bytes("abcdefgh"), .data_offset = 4}), std::nullopt},
      {"IP header length past the frame", testing::ipv4_tcp({.payload = bytes("ab"), .ihl = 15}),
       std::nullopt},
      {"TCP header length past the frame",
       testing::ipv4_tcp({.payload = bytes("ab"), .data_offset = 15}), std::nullopt},
      {"IPv4 header cut", truncate(testing::ipv4_tcp({.payload = bytes("ab")}), 19), std::nullopt},
      {"TCP header cut", truncate(testing::ipv4_tcp({.payload = bytes("ab")}), 39), std::nullopt},
      {"three bytes", Bytes{0x45, 0, 0}, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
      // The total length ends the payload only when it is consistent with the frame.
      {"total length shorter than the frame",
       testing::concat(testing::ipv4_tcp({.payload = bytes("ab")}), word), bytes("ab")},
      {"total length longer than the capture",
       testing::ipv4_tcp({.payload = bytes("ab"), .total_length = 1500}), bytes("ab")},
      {"total length inside the headers",
       testing::ipv4_tcp({.payload = bytes("ab"), .total_length = 30}), bytes("ab")},
      {"total length exactly the headers, padded", testing::concat(testing::ipv4_tcp({}), word),
       std::nullopt},
      // Fragment fields are not consulted: a first fragment is read like any segment.
      {"first fragment, more to come",
       testing::ipv4_tcp({.payload = bytes("ab"), .flags_fragment = 0x2000}), bytes("ab")},
  };
  for (const Case& c : cases) {
    auto packet = parse_tcp_segment(c.frame, kLinkRawIp, "dev");
    ASSERT_EQ(packet.has_value(), c.payload.has_value()) << c.name;
    if (packet) {
      EXPECT_EQ(packet->payload, *c.payload) << c.name;
    }
  }
}

// Link-layer padding of a short frame must not enter the game byte stream.
TEST(ParseTcpSegment, PaddingOfAShortEthernetFrameIsNotPayload) {
  // Headers of 14, 20 and 20 bytes plus 2 of payload make 56, so the builder adds 4 bytes of
  // padding to reach 60. The IP total length of 42 is what tells payload and padding apart.
  const Bytes frame = testing::ethernet(game_segment({0x0E, 0x00}), {}, 0x0800, 60);
  ASSERT_EQ(frame.size(), 60u);
  auto packet = parse_tcp_segment(frame, kLinkEthernet, "dev");
  ASSERT_TRUE(packet.has_value());
  EXPECT_EQ(packet->payload, (Bytes{0x0E, 0x00}));

  // Without payload the padding is 6 bytes; taking it as data would turn a bare acknowledgement
  // into a packet.
  const Bytes padded_ack = testing::ethernet(testing::ipv4_tcp({}), {}, 0x0800, 60);
  EXPECT_FALSE(parse_tcp_segment(padded_ack, kLinkEthernet, "dev").has_value());
}

// Every prefix of a valid frame is read without going past its end.
TEST(ParseTcpSegment, EveryPrefixOfAFrameIsSafe) {
  // 14 bytes of Ethernet, 8 of tags, 24 of IP, 20 of TCP and 7 of payload: 73 in all.
  const Bytes frame = testing::ethernet(
      testing::ipv4_tcp({.payload = bytes("payload"), .ip_options = {1, 1, 1, 0}}),
      {0x88A8, 0x8100});
  // The bytes are an Ethernet frame whatever the link type says, so the other types make the
  // parser read headers at offsets that don't fit.
  for (int link_type :
       {kLinkNull, kLinkEthernet, kLinkRawIp, kLinkLinuxCooked, kLinkLinuxCookedV2, 77}) {
    for (std::size_t length = 0; length <= frame.size(); ++length) {
      // Each prefix gets its own vector of exactly that size, so a memory checker can catch a read
      // past the end; a view into the full frame would hide it.
      Bytes prefix(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
      auto packet = parse_tcp_segment(prefix, link_type, "dev");
      if (packet) {
        EXPECT_FALSE(packet->payload.empty());
        // At 70 bytes, for instance, the Ethernet parse finds 4 payload bytes, since the total
        // length reaches beyond the capture and is ignored.
        EXPECT_LE(packet->payload.size(), 7u);
      }
    }
  }
}

}  // namespace
}  // namespace korvane::capture
