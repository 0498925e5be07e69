#pragma once
// The few libpcap types the capture code touches, declared here so that no pcap header is
// needed: the library is bound at run time. Layouts follow libpcap's public ABI.

#include <cstdint>

namespace korvane::platform {

// pcap_t: only ever handled by pointer.
struct PcapHandle;

// struct pcap_addr; the socket addresses are not read, only their presence.
struct PcapAddress {
  PcapAddress* next;
  void* addr;
  void* netmask;
  void* broadaddr;
  void* dstaddr;
};

// struct pcap_if (pcap_if_t).
struct PcapInterface {
  PcapInterface* next;
  char* name;
  char* description;
  PcapAddress* addresses;
  std::uint32_t flags;
};

// struct timeval of the running platform: two longs on both LP64 Linux and LLP64 Windows.
struct PcapTimeval {
  long tv_sec;
  long tv_usec;
};

// struct pcap_pkthdr.
struct PcapPacketHeader {
  PcapTimeval ts;
  std::uint32_t caplen;
  std::uint32_t len;
};

inline constexpr std::uint32_t kPcapIfLoopback = 0x00000001;
inline constexpr std::uint32_t kPcapIfUp = 0x00000002;
inline constexpr int kPcapErrorBufferSize = 256;

}  // namespace korvane::platform
