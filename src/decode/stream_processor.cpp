/*
 * Builds the decoder state of one connection by moving the store handle and both name tables into
 * a default-constructed processor, whose other fields keep their initial values.
 */
#include "decode/stream_processor.h"

#include <utility>

namespace korvane::decode {

StreamProcessor new_stream_processor(std::shared_ptr<store::DataStorage> store,
                                     i18n::SkillNames skill_names, i18n::NpcTable npc_table) {
  StreamProcessor processor;
  processor.store = std::move(store);
  processor.skill_names = std::move(skill_names);
  processor.npc_table = std::move(npc_table);
  return processor;
}

}  // namespace korvane::decode
