#pragma once
// The shared handles the capture dispatcher works with, built once by set-up.

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "capture/combat_port_detector.h"
#include "capture/ping_tracker.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"

namespace korvane::live {

struct CaptureContext {
  std::shared_ptr<store::DataStorage> store;
  // Handed to every new stream processor, in this order.
  i18n::SkillNames skill_names;
  i18n::NpcTable npc_table;
  std::shared_ptr<capture::CombatPortDetector> detector;
  std::shared_ptr<capture::PingTracker> ping_tracker;
  // Copied into every new stream processor.
  std::unordered_set<std::uint32_t> dot_skill_ids;
  // While set, every packet is dropped unseen.
  std::shared_ptr<std::atomic<bool>> capture_suspended;
};

// Shares the five objects; the DOT set starts empty and the suspended flag cleared. Set-up
// replaces both before the dispatcher starts.
CaptureContext new_capture_context(std::shared_ptr<store::DataStorage> store,
                                   i18n::SkillNames skill_names, i18n::NpcTable npc_table,
                                   std::shared_ptr<capture::CombatPortDetector> detector,
                                   std::shared_ptr<capture::PingTracker> ping_tracker);

}  // namespace korvane::live
