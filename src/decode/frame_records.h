#pragma once
// The records the frame handlers decode by code, field by field: summon ownership (04 8D),
// maximum HP (1B 92), the entity list (06 38), deaths (41 36, 42 36), zone changes (23 36 00)
// and damage or healing over time (05 38). Each is a row of the record registry
// (decode/record_registry.h); bytes is the whole frame and body the position after its code.

#include <cstddef>

#include "wire/framing.h"

namespace korvane::decode {

class FrameContext;

bool ownership_record(FrameContext& context, wire::ByteView frame, std::size_t body);
bool max_hp_record(FrameContext& context, wire::ByteView frame, std::size_t body);
bool entity_list_record(FrameContext& context, wire::ByteView frame, std::size_t body);
bool death_record(FrameContext& context, wire::ByteView frame, std::size_t body);
bool zone_change_record(FrameContext& context, wire::ByteView frame, std::size_t body);
bool over_time_record(FrameContext& context, wire::ByteView frame, std::size_t body);

}  // namespace korvane::decode
