// Packets per second through the packet queue: three producer threads, as capture threads
// are, and one consumer, as the dispatcher is. Producers retry when the queue is full, so
// the figure is the queue's transfer rate, not a drop rate.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "capture/packet_queue.h"

namespace {

using korvane::capture::CapturedPacket;
using korvane::capture::make_packet_queue;
using korvane::capture::PacketSender;

constexpr int kProducers = 3;

CapturedPacket sample_packet(std::size_t payload_size) {
  CapturedPacket packet;
  packet.payload.assign(payload_size, 0x36);
  packet.device = "Intel Ethernet";
  packet.src_ip = "10.0.0.7";
  packet.dst_ip = "192.168.1.10";
  packet.src_port = 7777;
  packet.dst_port = 50000;
  return packet;
}

void BM_ThreeProducersOneConsumer(benchmark::State& state) {
  const auto per_producer = static_cast<std::int64_t>(state.range(0));
  const auto payload_size = static_cast<std::size_t>(state.range(1));
  const CapturedPacket prototype = sample_packet(payload_size);
  std::int64_t full = 0;
  for (auto _ : state) {
    auto [sender, receiver] = make_packet_queue();
    std::atomic<std::int64_t> refused{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, s = PacketSender(sender)]() mutable {
        std::int64_t local_refused = 0;
        for (std::int64_t i = 0; i < per_producer; ++i) {
          CapturedPacket packet = prototype;  // a capture thread builds each packet anew
          while (!s.try_send(std::move(packet))) {
            ++local_refused;
            std::this_thread::yield();
          }
        }
        refused += local_refused;
      });
    }
    { PacketSender dropped = std::move(sender); }
    std::int64_t received = 0;
    while (auto packet = receiver.receive()) {
      benchmark::DoNotOptimize(packet->payload.data());
      ++received;
    }
    for (auto& t : producers) t.join();
    if (received != per_producer * kProducers) state.SkipWithError("packets lost");
    full += refused.load();
  }
  state.SetItemsProcessed(state.iterations() * per_producer * kProducers);
  state.counters["full_retries"] =
      benchmark::Counter(static_cast<double>(full), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ThreeProducersOneConsumer)
    ->Args({100'000, 100})
    ->Args({100'000, 1'400})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
