#pragma once
// The capture road of the application's set-up: the combat-port detector and ping tracker,
// the packet queue, the capture threads and the dispatcher that consumes the queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "capture/combat_port_detector.h"
#include "capture/packet_queue.h"
#include "capture/pcap_capturer.h"
#include "capture/ping_tracker.h"
#include "i18n/lookup.h"
#include "live/capture_dispatcher.h"
#include "store/data_storage.h"

namespace korvane::live {

inline constexpr std::string_view kSetupTarget = "korvane_dps_meter_lib::app";
inline constexpr std::string_view kNpcapMissingMessage =
    "Npcap is not installed — packet capture disabled";

// What the rest of set-up has made before the capture road.
struct CaptureSetupInput {
  std::shared_ptr<store::DataStorage> store;
  i18n::SkillNames skill_names;
  i18n::NpcTable npc_table;
  std::unordered_set<std::uint32_t> dot_skill_ids;
  // The application state's flag; the dispatcher drops every packet while it is set.
  std::shared_ptr<std::atomic<bool>> capture_suspended;
  // The application's own detector and ping tracker; new ones when none are given.
  std::shared_ptr<capture::CombatPortDetector> capture_control;
  std::shared_ptr<capture::PingTracker> capture_stats;
};

// The outside world of the capture road, replaceable in tests and tools.
struct CaptureSetupHooks {
  std::function<bool()> npcap_available;
  // The error line when npcap_available answers false.
  std::string unavailable_message{kNpcapMissingMessage};
  std::function<void(const capture::RunningFlag&, const capture::PacketSender&)> start_capture;
  // Runs the dispatcher's task (which ends once the queue closes) in the background.
  std::function<void(std::function<void()> task)> spawn_dispatcher;
  live::DispatcherEnvironment dispatcher_environment;
};

// The capture library probe, start_capture, a thread of its own for the dispatcher and the
// default dispatcher environment.
CaptureSetupHooks default_capture_setup_hooks();

// What the application state keeps of the capture road.
struct CaptureRoad {
  std::shared_ptr<capture::CombatPortDetector> capture_control;
  std::shared_ptr<capture::PingTracker> capture_stats;
  // The capture library is missing: capture stays off and the pages are to be told.
  bool npcap_missing = false;
};

CaptureRoad setup_capture(CaptureSetupInput input);
CaptureRoad setup_capture(CaptureSetupInput input, CaptureSetupHooks hooks);

}  // namespace korvane::live
