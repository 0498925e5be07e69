/*
 * Runs capture set-up against recorded hooks and then runs the dispatcher task it produced, to
 * check how the parts were joined. Set-up probes for the library, starts the capture if it is
 * there, and spawns the dispatcher in both cases. The hook only stores the task, so a test can
 * look at the state in between before running it. The task ends when the last packet sender is
 * gone, which makes its return a proof that set-up kept none for itself.
 */
#include "live/capture_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "live/capture_dispatcher_rig.h"
#include "support/log_capture.h"

namespace korvane::live {
namespace {

using live::dispatcher_test::FakeWindows;
using live::dispatcher_test::from_server;
using live::dispatcher_test::game_payload;
using live::dispatcher_test::kServerPort;
using live::dispatcher_test::kT0;
using logging::Level;
using testing::Bytes;

// Used both for the set handed to set-up and for the frame that is sent, so a raised revision
// shows that the set reached the decoder.
constexpr std::uint32_t kDotSkill = 12'345;

// Hooks that record what set-up asks of the outside world, with a capture that delivers
// the given packets and keeps its sender until the test lets go of it.
struct RecordingHooks {
  bool available = true;
  std::vector<capture::CapturedPacket> to_capture;
  std::vector<std::string> calls;
  std::optional<capture::PacketSender> capture_sender;
  capture::RunningFlag running;
  // Starts as true so that the later expectation of false also proves that the start hook ran.
  bool running_at_start = true;
  std::function<void()> task;

  // The hooks point back at this object, so it has to stay alive and in place while they or the
  // stored task are in use.
  CaptureSetupHooks hooks() {
    CaptureSetupHooks h;
    h.npcap_available = [this] {
      calls.push_back("probe");
      return available;
    };
    h.start_capture = [this](const capture::RunningFlag& flag, const capture::PacketSender& s) {
      calls.push_back("start_capture");
      running = flag;
      running_at_start = !flag->stopped();
      // The copy keeps the queue open after set-up returns, as a running capture would. Resetting
      // it is what lets the dispatcher finish.
      capture_sender.emplace(s);
      for (capture::CapturedPacket& p : to_capture) capture_sender->try_send(std::move(p));
    };
    h.spawn_dispatcher = [this](std::function<void()> body) {
      calls.push_back("spawn_dispatcher");
      task = std::move(body);
    };
    // The clock stands still, so queued packets are 0 ms apart and all count towards the lock.
    h.dispatcher_environment.wall_clock = [] { return kT0; };
    h.dispatcher_environment.windows = std::make_shared<FakeWindows>();
    return h;
  }

  // Runs the dispatcher's task; true when it ended because the queue closed.
  bool run_task_to_end() {
    // Calling an empty std::function would throw, so a task that was never spawned is reported as
    // a plain failure.
    if (!task) return false;
    auto done = std::async(std::launch::async, task);
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }
};

CaptureSetupInput input_with(std::shared_ptr<store::DataStorage> store,
                             std::shared_ptr<std::atomic<bool>> suspended) {
  CaptureSetupInput input;
  input.store = std::move(store);
  input.dot_skill_ids = {kDotSkill};
  input.capture_suspended = std::move(suspended);
  return input;
}

// A missing library must not leave the caller with null handles: control and statistics exist, and
// the dispatcher runs on an empty queue that closes at once.
TEST(CaptureSetup, WithoutTheCaptureLibraryTheRoadStillStandsAndEnds) {
  testing::LogCapture logs;
  RecordingHooks recording;
  recording.available = false;
  auto store = store::new_data_storage();
  const CaptureRoad road = setup_capture(
      input_with(store, std::make_shared<std::atomic<bool>>(false)), recording.hooks());
  EXPECT_TRUE(road.npcap_missing);
  EXPECT_TRUE(logs.contains(Level::Error, "Npcap is not installed — packet capture disabled"));
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"probe", "spawn_dispatcher"}));
  ASSERT_TRUE(road.capture_control && road.capture_stats);
  EXPECT_FALSE(road.capture_control->locked_port());
  EXPECT_TRUE(recording.run_task_to_end()) << "no sender is left, so the dispatcher ends";
}

TEST(CaptureSetup, TheDispatcherDecodesWhatTheCaptureDeliversUnderTheSetUpFlagAndDotSet) {
  for (const bool suspended : {false, true}) {
    const std::string name = suspended ? "suspended" : "running";
    testing::LogCapture logs;
    RecordingHooks recording;
    const Bytes dot = testing::over_time_frame(5000, 2, 100, kDotSkill * 100, 800);
    recording.to_capture.push_back(from_server(testing::concat({game_payload(), dot})));
    // With the packet above this makes twelve, the number that locks a port. One fewer would leave
    // the running case unlocked.
    for (int i = 0; i < 11; ++i) recording.to_capture.push_back(from_server(game_payload()));
    auto store = store::new_data_storage();
    auto flag = std::make_shared<std::atomic<bool>>(suspended);
    const CaptureRoad road = setup_capture(input_with(store, flag), recording.hooks());

    EXPECT_FALSE(road.npcap_missing) << name;
    EXPECT_FALSE(logs.contains(Level::Error, "Npcap is not installed — packet capture disabled"));
    EXPECT_EQ(recording.calls,
              (std::vector<std::string>{"probe", "start_capture", "spawn_dispatcher"}))
        << name;
    EXPECT_FALSE(recording.running_at_start) << name << ": the running flag starts cleared";
    // The single reference is the copy held by the recording hooks.
    EXPECT_EQ(recording.running.use_count(), 1) << name << ": set-up kept no reference";

    // Has to come before the task is run, since this is the last sender and the dispatcher would
    // otherwise keep waiting for packets.
    recording.capture_sender.reset();
    ASSERT_TRUE(recording.run_task_to_end()) << name;
    EXPECT_EQ(road.capture_control->locked_port().has_value(), !suspended) << name;
    EXPECT_EQ(store->get_max_hp(1285).has_value(), !suspended) << name;
    // The twelve HP records leave the revision alone, so the 1 comes from the over-time frame.
    EXPECT_EQ(store->revision(), suspended ? 0u : 1u) << name << ": the DOT set was handed on";
    EXPECT_EQ(road.capture_control->locked_port().value_or(0), suspended ? 0 : kServerPort) << name;
  }
}

}  // namespace
}  // namespace korvane::live
