// The real capture on the loopback device feeding the capture dispatcher: a local server
// sends game frames to its client, and the dispatcher locks onto the server's port and fills
// the store. Needs permission to capture (root or CAP_NET_RAW); skips itself without it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "capture/pcap_capturer.h"
#include "live/capture_dispatcher.h"
#include "live/capture_dispatcher_rig.h"
#include "support/frames.h"
#include "support/loopback_tcp.h"

namespace korvane::live {
namespace {

using testing::Bytes;

TEST(CaptureDispatchLive, LocksOntoALoopbackServerAndFillsTheStore) {
  auto loaded = capture::load_wpcap();
  if (!loaded.ok()) GTEST_SKIP() << loaded.error();
  auto probe = capture::open_capture(*loaded.value(), "lo");
  if (!probe.ok()) GTEST_SKIP() << "cannot capture on lo: " << probe.error();
  loaded.value()->close(probe.value());

  testing::LoopbackConnection connection;
  ASSERT_TRUE(connection.ok());

  // "lo" does not read as loopback to the detector, so it waits 2.5 s of its clock after the
  // first candidate: a clock that moves 100 ms at every reading gets there without waiting.
  auto clock = std::make_shared<std::atomic<std::int64_t>>(dispatcher_test::kT0);
  auto step = [clock] { return clock->fetch_add(100) + 100; };
  auto store = store::new_data_storage();
  auto detector = std::make_shared<capture::CombatPortDetector>(step);
  auto ping = std::make_shared<capture::PingTracker>(capture::PerfClock(), step);
  CaptureContext context =
      new_capture_context(store, i18n::SkillNames{}, i18n::NpcTable{}, detector, ping);
  DispatcherEnvironment environment;
  environment.wall_clock = step;
  environment.windows = std::make_shared<dispatcher_test::FakeWindows>();
  std::vector<std::uint16_t> journaled;
  environment.journal = [&](std::uint16_t port, std::span<const std::uint8_t>) {
    journaled.push_back(port);
  };
  CaptureDispatcher dispatcher(std::move(context), std::move(environment));

  auto [sender, receiver] = capture::make_packet_queue();
  platform::StopSignal running;
  running.start();
  std::thread capture([&api = *loaded.value(), &sender = sender, &running] {
    capture::capture_device_loop(api, "lo", "lo", sender, running);
  });

  // Keep sending until a frame sent after the lock reaches the store; packets of other
  // loopback traffic pass through the dispatcher as well.
  std::uint32_t entity = 1285;
  std::optional<std::uint32_t> sent_after_lock;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    if (sent_after_lock && store->get_max_hp(static_cast<std::int32_t>(*sent_after_lock))) break;
    const Bytes payload = dispatcher_test::game_payload(++entity, 500);
    ASSERT_TRUE(connection.server_send(payload));
    if (detector->locked_port() && !sent_after_lock) sent_after_lock = entity;
    if (auto packet = receiver.receive_for(std::chrono::milliseconds(200))) {
      dispatcher.handle_packet(*packet);
      dispatcher.drain(receiver);
    }
  }
  running.stop();
  capture.join();

  ASSERT_EQ(detector->locked_port(), connection.server_port());
  EXPECT_EQ(detector->locked_device(), "lo");
  ASSERT_TRUE(sent_after_lock.has_value());
  EXPECT_EQ(store->get_max_hp(static_cast<std::int32_t>(*sent_after_lock)), 500);
  EXPECT_GT(detector->last_parsed_ms(), 0) << "decoded data counts as progress";
  EXPECT_EQ(dispatcher.streams().size(), 1u);
  ASSERT_FALSE(journaled.empty());
  EXPECT_EQ(journaled.back(), connection.server_port());
}

}  // namespace
}  // namespace korvane::live
