/*
 * Bundles the handles given by set-up into one CaptureContext, moving them in, and adds a fresh
 * suspend flag.
 */
#include "live/capture_context.h"

#include <utility>

namespace korvane::live {

CaptureContext new_capture_context(std::shared_ptr<store::DataStorage> store,
                                   i18n::SkillNames skill_names, i18n::NpcTable npc_table,
                                   std::shared_ptr<capture::CombatPortDetector> detector,
                                   std::shared_ptr<capture::PingTracker> ping_tracker) {
  CaptureContext context;
  context.store = std::move(store);
  context.skill_names = std::move(skill_names);
  context.npc_table = std::move(npc_table);
  context.detector = std::move(detector);
  context.ping_tracker = std::move(ping_tracker);
  // The default member is a null pointer, so the flag is allocated here; copies of the context
  // then share this one flag.
  context.capture_suspended = std::make_shared<std::atomic<bool>>(false);
  return context;
}

}  // namespace korvane::live
