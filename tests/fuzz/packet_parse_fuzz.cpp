// parse_tcp_segment over arbitrary frames: the first two bytes pick the link type.
#include <cstddef>
#include <cstdint>
#include <span>

#include "capture/pcap_segment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr int kLinkTypes[] = {0, 1, 12, 14, 101, 228, 113, 276, 9};
  // The remainder keeps the index inside the table: a first byte of 11 gives index 2, link type
  // 12.
  const int link_type = kLinkTypes[data[0] % (sizeof(kLinkTypes) / sizeof(kLinkTypes[0]))];
  std::span<const std::uint8_t> frame(data + 2, size - 2);
  auto packet = korvane::capture::parse_tcp_segment(frame, link_type, "fuzz");
  // No packet is a valid answer; a returned one needs a payload no longer than the frame.
  if (packet && (packet->payload.empty() || packet->payload.size() > frame.size())) {
    __builtin_trap();
  }
  return 0;
}
