#pragma once
// New damage events: each takes the next process-wide sequence number (1 for the first) and
// the current time (the thread's replay clock while a replay runs, else the system clock).

#include <cstdint>

#include "store/damage_event.h"

namespace korvane::decode {

store::DamageEvent new_damage_event();

}  // namespace korvane::decode
