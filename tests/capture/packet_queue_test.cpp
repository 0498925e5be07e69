/*
 * Checks the bounded queue between capture threads and one consumer: order, capacity, blocking and
 * shutdown. A sender never waits; try_send returns false when the queue is full or the receiver
 * has gone, and the tests retry where a packet must arrive. The consumer sees the end only after
 * the last sender is destroyed and the queued packets are taken. Shutdown therefore follows from
 * object lifetimes, which the tests control with moves and inner blocks.
 */
#include "capture/packet_queue.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace korvane::capture {
namespace {

// The port serves as the packet's identity in these tests.
CapturedPacket packet(std::uint16_t port) {
  CapturedPacket p;
  p.payload = {1};
  p.src_port = port;
  return p;
}

TEST(PacketQueue, KeepsOrderAndDropsWhatDoesNotFit) {
  auto [sender, receiver] = make_packet_queue(3);
  std::vector<bool> accepted;
  for (std::uint16_t port = 1; port <= 5; ++port) accepted.push_back(sender.try_send(packet(port)));
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, false}));
  std::vector<std::uint16_t> ports;
  while (auto p = receiver.try_receive()) ports.push_back(p->src_port);
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{1, 2, 3}));
  // Room again once the consumer took them.
  EXPECT_TRUE(sender.try_send(packet(6)));
}

TEST(PacketQueue, HoldsFourThousandNinetySixPacketsByDefault) {
  auto [sender, receiver] = make_packet_queue();
  std::size_t accepted = 0;
  // Nothing is consumed meanwhile, so each true adds 1 until the queue is full: 4096 are accepted
  // and the other 904 refused.
  for (int i = 0; i < 5000; ++i) accepted += sender.try_send(packet(1));
  EXPECT_EQ(accepted, 4096u);
}

TEST(PacketQueue, ClosesForTheConsumerWhenTheLastSenderGoes) {
  auto [sender, receiver] = make_packet_queue();
  {
    // The move leaves the outer sender without a share in the queue, so the queue loses its last
    // producer when copy and moved go at the end of this block.
    PacketSender copy = sender;
    PacketSender moved = std::move(sender);
    EXPECT_TRUE(copy.try_send(packet(1)));
    EXPECT_FALSE(receiver.closed());
  }
  // Queued packets are still delivered before the end.
  EXPECT_FALSE(receiver.closed());
  EXPECT_EQ(receiver.receive()->src_port, 1);
  EXPECT_TRUE(receiver.closed());
  EXPECT_FALSE(receiver.receive().has_value());
}

TEST(PacketQueue, ClosesForProducersWhenTheReceiverGoes) {
  auto [sender, receiver] = make_packet_queue();
  { PacketReceiver gone = std::move(receiver); }
  EXPECT_FALSE(sender.try_send(packet(1)));
}

TEST(PacketQueue, ABlockedConsumerWakesForAPacketAndForTheEnd) {
  auto [sender, receiver] = make_packet_queue();
  std::vector<std::uint16_t> seen;
  bool ended = false;
  std::thread consumer([&receiver = receiver, &seen, &ended] {
    while (auto p = receiver.receive()) seen.push_back(p->src_port);
    ended = true;
  });
  {
    // Moving the sender into this block destroys it before the join. If it lived on, the consumer
    // would stay blocked in receive and the join would never return.
    PacketSender producer = std::move(sender);
    for (std::uint16_t port = 1; port <= 3; ++port) {
      while (!producer.try_send(packet(port))) std::this_thread::yield();
    }
  }
  consumer.join();
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{1, 2, 3}));
  EXPECT_TRUE(ended);
}

TEST(PacketQueue, ReceiveForGivesUpWhenNothingComes) {
  auto [sender, receiver] = make_packet_queue();
  // An empty result here means the time ran out, not that the queue closed, so a consumer has to
  // ask closed() to tell the two apart.
  EXPECT_FALSE(receiver.receive_for(std::chrono::milliseconds(1)).has_value());
  EXPECT_FALSE(receiver.closed());
  ASSERT_TRUE(sender.try_send(packet(9)));
  EXPECT_EQ(receiver.receive_for(std::chrono::milliseconds(1))->src_port, 9);
}

TEST(PacketQueue, EveryPacketOfSeveralProducersArrivesOnce) {
  // With room for 64 packets and 6000 to send, producers can meet a full queue and have to retry.
  auto [sender, receiver] = make_packet_queue(64);
  constexpr int kPerProducer = 2000;
  std::vector<std::thread> producers;
  for (int id = 0; id < 3; ++id) {
    // Each thread owns a sender copy inside its closure, so the copy goes away when the thread is
    // done.
    producers.emplace_back([id, s = PacketSender(sender)]() mutable {
      for (int i = 0; i < kPerProducer; ++i) {
        CapturedPacket p = packet(static_cast<std::uint16_t>(id));
        p.seq = static_cast<std::uint32_t>(i);
        while (!s.try_send(CapturedPacket(p))) std::this_thread::yield();
      }
    });
  }
  { PacketSender dropped = std::move(sender); }
  // Next expected sequence number for each producer, indexed by the port that carries its id. A
  // lost, repeated or reordered packet breaks the count.
  std::vector<std::uint32_t> next(3, 0);
  std::size_t total = 0;
  // The original sender is already gone, so this loop ends once the three producers have finished
  // and the queue is empty. The joins can come after it because the producers need a consumer to
  // make progress.
  while (auto p = receiver.receive()) {
    // Each producer's packets keep their order.
    EXPECT_EQ(p->seq, next[p->src_port]++);
    ++total;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(total, 3u * kPerProducer);
}

}  // namespace
}  // namespace korvane::capture
