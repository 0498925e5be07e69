/*
 * Builds the packet queue, gives its sending end to the capture hook and moves its receiving end
 * into a background dispatcher task. The detector and ping tracker go both into that task's
 * context and into the returned CaptureRoad. Without the capture library the same path runs, only
 * the capture start is left out.
 */
#include "live/capture_setup.h"

#include <system_error>
#include <thread>
#include <utility>

#include "live/capture_context.h"
#include "logging/logger.h"
#include "platform/stop_signal.h"

namespace korvane::live {
namespace {

spdlog::logger& setup_log() {
  static auto& log = logging::logger_for(kSetupTarget);
  return log;
}

// The thread is detached and nobody joins it, so the task must own everything it uses. When no
// thread can be started, the error is only logged and the caller is not told.
void spawn_detached(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error& error) {
    setup_log().error("Could not start the capture dispatcher: {}", error.what());
  }
}

}  // namespace

CaptureSetupHooks default_capture_setup_hooks() {
  CaptureSetupHooks hooks;
  hooks.npcap_available = [] { return capture::npcap_available(); };
  hooks.start_capture = [](const capture::RunningFlag& running,
                           const capture::PacketSender& sender) {
    capture::start_capture(running, sender);
  };
  hooks.spawn_dispatcher = spawn_detached;
  hooks.dispatcher_environment = live::default_dispatcher_environment();
  return hooks;
}

CaptureRoad setup_capture(CaptureSetupInput input) {
  return setup_capture(std::move(input), default_capture_setup_hooks());
}

CaptureRoad setup_capture(CaptureSetupInput input, CaptureSetupHooks hooks) {
  CaptureRoad road;
  road.capture_stats = input.capture_stats ? std::move(input.capture_stats)
                                           : std::make_shared<capture::PingTracker>();
  road.capture_control = input.capture_control ? std::move(input.capture_control)
                                               : std::make_shared<capture::CombatPortDetector>();

  const bool available = hooks.npcap_available();
  if (!available) {
    setup_log().error("{}", hooks.unavailable_message);
    road.npcap_missing = true;
  }

  auto [sender, receiver] = capture::make_packet_queue(capture::kPacketQueueCapacity);
  capture::RunningFlag running = std::make_shared<platform::StopSignal>();
  if (available) hooks.start_capture(running, sender);

  // The detector and tracker are copied here, not moved, because road still has to return them.
  live::CaptureContext context = live::new_capture_context(
      std::move(input.store), std::move(input.skill_names), std::move(input.npc_table),
      road.capture_control, road.capture_stats);
  context.dot_skill_ids = std::move(input.dot_skill_ids);
  // Without a flag from the caller the context keeps its own; assigning unconditionally would put
  // a null pointer there.
  if (input.capture_suspended) context.capture_suspended = std::move(input.capture_suspended);

  // std::function needs a copyable task; the receiver travels in a shared box.
  auto shared_receiver = std::make_shared<capture::PacketReceiver>(std::move(receiver));
  // The lambda is mutable because its body moves the context and environment on into the
  // dispatcher, so the task is good for a single run.
  hooks.spawn_dispatcher([context = std::move(context), shared_receiver,
                          environment = std::move(hooks.dispatcher_environment)]() mutable {
    live::CaptureDispatcher dispatcher(std::move(context), std::move(environment));
    dispatcher.run(*shared_receiver);
  });
  // The capture threads now hold the only senders, so the queue closes when they end (at
  // once without the capture library).
  return road;
}

}  // namespace korvane::live
