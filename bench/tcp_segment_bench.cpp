// Packets per second of parse_tcp_segment over typical captured frames.
#include <benchmark/benchmark.h>

#include "capture/link_frames.h"
#include "capture/pcap_segment.h"

namespace {

using korvane::testing::Bytes;

// Parentheses choose the constructor that takes a size and a fill value; braces would be read as a
// list of two bytes.
Bytes payload(std::size_t size) {
  return Bytes(size, 0x36);
}

// The caller builds the frame once, so only parsing is timed. The byte rate counts the whole frame
// with its headers, not just the TCP payload.
void run(benchmark::State& state, const Bytes& frame, int link_type) {
  for (auto _ : state) {
    auto packet = korvane::capture::parse_tcp_segment(frame, link_type, "Intel Ethernet");
    benchmark::DoNotOptimize(packet);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

void BM_Ethernet_SmallSegment(benchmark::State& state) {
  run(state, korvane::testing::ethernet(korvane::testing::ipv4_tcp({.payload = payload(64)})), 1);
}
// 1460 bytes is what a 1500-byte MTU leaves after 20 bytes each of IPv4 and TCP header.
void BM_Ethernet_FullSegment(benchmark::State& state) {
  run(state, korvane::testing::ethernet(korvane::testing::ipv4_tcp({.payload = payload(1460)})), 1);
}
// Two VLAN tags, outer 0x88A8 and inner 0x8100, stand before the IPv4 header, so the parser has to
// step over both.
void BM_QinQ_SmallSegment(benchmark::State& state) {
  run(state,
      korvane::testing::ethernet(korvane::testing::ipv4_tcp({.payload = payload(64)}),
                                 {0x88A8, 0x8100}),
      1);
}
// Link type 113 is the Linux cooked header; the Ethernet cases pass 1.
void BM_LinuxCooked_SmallSegment(benchmark::State& state) {
  run(state, korvane::testing::linux_cooked(korvane::testing::ipv4_tcp({.payload = payload(64)})),
      113);
}
// The segment has no payload, so this is the cost of a packet that brings no stream data.
void BM_Ethernet_PureAck(benchmark::State& state) {
  run(state, korvane::testing::ethernet(korvane::testing::ipv4_tcp({}), {}, 0x0800, 60), 1);
}

BENCHMARK(BM_Ethernet_SmallSegment);
BENCHMARK(BM_Ethernet_FullSegment);
BENCHMARK(BM_QinQ_SmallSegment);
BENCHMARK(BM_LinuxCooked_SmallSegment);
BENCHMARK(BM_Ethernet_PureAck);

}  // namespace

BENCHMARK_MAIN();
