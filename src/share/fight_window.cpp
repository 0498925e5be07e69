/*
 * Computes a fight's end as a 64-bit sum that clamps instead of wrapping.
 */
#include "share/fight_window.h"

#include <limits>

namespace korvane::share {

std::int64_t fight_end_ms(const records::FightRecord& record) {
  std::int64_t end;
  if (__builtin_add_overflow(record.start_time_ms, record.duration_ms, &end)) {
    // The sum overflows in the direction of the duration's sign: the largest start plus 1 gives
    // max.
    return record.duration_ms < 0 ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
  }
  return end;
}

}  // namespace korvane::share
