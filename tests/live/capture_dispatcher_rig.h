#pragma once
// A capture dispatcher fed through the real packet queue, with a clock, a game-window probe,
// a raw log and a journal that the test controls.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/combat_port_detector.h"
#include "capture/packet_queue.h"
#include "capture/ping_tracker.h"
#include "decode/record_builders.h"
#include "live/capture_dispatcher.h"
#include "platform/window_detector.h"
#include "store/data_storage.h"
#include "support/frames.h"

namespace korvane::live::dispatcher_test {

using capture::CapturedPacket;
using testing::Bytes;

inline constexpr std::int64_t kT0 = 1'700'000'000'000;
inline constexpr std::uint16_t kServerPort = 7777;
inline constexpr std::uint16_t kClientPort = 50'000;
// Labels that mention the loopback lock at once; others wait for the detector's delay.
inline constexpr const char* kLoopback = "Loopback Pseudo-Interface 1";

class FakeWindows final : public platform::GameWindowDetector {
 public:
  std::optional<std::string> title = "AION2 (test)";
  std::vector<std::string> lookalikes;
  int finds = 0;

  std::optional<std::string> find_game_window() override {
    ++finds;
    return title;
  }
  bool is_game_foreground() override { return title.has_value(); }
  std::vector<std::string> list_game_lookalikes() override { return lookalikes; }
};

// A frame that carries the 06 00 36 marker and decodes to nothing.
inline Bytes marker_frame() {
  return testing::frame(0x1234, testing::hex("06 00 36"));
}

// A marker frame, then a max-HP record the store keeps.
inline Bytes game_payload(std::uint32_t entity = 1285, std::uint32_t hp = 500) {
  return testing::concat({marker_frame(), testing::max_hp_frame(entity, hp)});
}

// A max-HP frame for 1285 whose body ends in three markers, cut into three payloads that
// each hold one of them: only a stream that sees all three in order records the HP.
inline std::vector<Bytes> split_hp_frame() {
  const Bytes marker = testing::hex("06 00 36");
  const Bytes whole =
      testing::frame(0x1B92, testing::concat({testing::varint(1285), testing::varint(5),
                                              testing::varint(500), marker, marker, marker}));
  const std::size_t last = whole.size() - 3;
  return {Bytes(whole.begin(), whole.begin() + last - 3),
          Bytes(whole.begin() + last - 3, whole.begin() + last),
          Bytes(whole.begin() + last, whole.end())};
}

inline CapturedPacket packet(std::uint16_t src, std::uint16_t dst, Bytes payload,
                             std::optional<std::string> device = kLoopback,
                             std::string src_ip = "10.0.0.1") {
  CapturedPacket p;
  p.payload = std::move(payload);
  p.device = std::move(device);
  p.src_ip = std::move(src_ip);
  p.dst_ip = "10.0.0.2";
  p.src_port = src;
  p.dst_port = dst;
  p.timestamp_ms = static_cast<std::uint64_t>(kT0);
  return p;
}

inline CapturedPacket from_server(Bytes payload, std::optional<std::string> device = kLoopback) {
  return packet(kServerPort, kClientPort, std::move(payload), std::move(device));
}

struct TapEntry {
  std::uint16_t src_port = 0;
  Bytes payload;
  bool operator==(const TapEntry&) const = default;
};

class DispatcherRig {
 public:
  DispatcherRig()
      : queue_(capture::make_packet_queue()),
        context_(new_capture_context(store, i18n::SkillNames{}, i18n::NpcTable{}, detector, ping)),
        dispatcher_(std::nullopt) {}

  // Builds the dispatcher; the context may be changed until then.
  CaptureDispatcher& dispatcher() {
    if (!dispatcher_) {
      DispatcherEnvironment environment;
      environment.wall_clock = [this] { return clock; };
      environment.windows = windows;
      environment.raw_log = [this](std::uint16_t port, std::span<const std::uint8_t> bytes) {
        raw.push_back({port, Bytes(bytes.begin(), bytes.end())});
        if (while_taking) while_taking();
      };
      environment.journal = [this](std::uint16_t port, std::span<const std::uint8_t> bytes) {
        journal.push_back({port, Bytes(bytes.begin(), bytes.end())});
      };
      dispatcher_.emplace(context_, std::move(environment));
    }
    return *dispatcher_;
  }
  CaptureContext& context() { return context_; }

  // Puts the packet through the queue and lets the dispatcher handle it at time t.
  bool send_at(std::int64_t t, CapturedPacket p) {
    CaptureDispatcher& d = dispatcher();
    clock = t;
    const bool queued = queue_.first.try_send(std::move(p));
    d.drain(queue_.second);
    return queued;
  }

  // Marker packets from the server every `gap` ms from t; returns the time of the last.
  std::int64_t send_markers(std::int64_t t, int count, std::int64_t gap,
                            std::uint16_t src = kServerPort, std::uint16_t dst = kClientPort,
                            std::optional<std::string> device = kLoopback) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) t += gap;
      send_at(t, packet(src, dst, testing::concat({marker_frame()}), device));
    }
    return t;
  }

  // Locks onto the server port over the loopback label; returns the time of the lock.
  std::int64_t lock(std::int64_t t = kT0) {
    return send_markers(t, static_cast<int>(kLockAfterMarkerPackets), 100);
  }

  std::int64_t clock = kT0;
  std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
  std::shared_ptr<store::DataStorage> store = store::new_data_storage();
  std::shared_ptr<capture::CombatPortDetector> detector =
      std::make_shared<capture::CombatPortDetector>([this] { return clock; });
  std::shared_ptr<capture::PingTracker> ping =
      std::make_shared<capture::PingTracker>(capture::PerfClock(), [this] { return clock; });
  std::vector<TapEntry> raw;
  std::vector<TapEntry> journal;
  // Runs as a packet is taken, before it is decoded (from the raw log).
  std::function<void()> while_taking;

 private:
  std::pair<capture::PacketSender, capture::PacketReceiver> queue_;
  CaptureContext context_;
  std::optional<CaptureDispatcher> dispatcher_;
};

// 05 23 0C 0F: the client asks for a stamp.
inline CapturedPacket ping_request(std::int64_t t) {
  CapturedPacket p = packet(kClientPort, kServerPort, testing::hex("05 23 0C 0F"));
  p.timestamp_ms = static_cast<std::uint64_t>(t);
  return p;
}

// 03 36 00 00 and the server's 8-byte stamp.
inline CapturedPacket ping_stamp(std::int64_t t, std::int64_t server_ms) {
  CapturedPacket p = from_server(testing::concat(
      {testing::hex("03 36 00 00"), testing::le64(static_cast<std::uint64_t>(server_ms))}));
  p.timestamp_ms = static_cast<std::uint64_t>(t);
  return p;
}

}  // namespace korvane::live::dispatcher_test
