/*
 * Recognises packets by fixed byte patterns alone and keeps no state: the TLS test reads only the
 * first three bytes, while the marker test slides over the whole payload.
 */
#include "live/capture_markers.h"

namespace korvane::live {

bool has_game_markers(std::span<const std::uint8_t> payload) {
  // Written as i + 3 because size() - 3 would wrap around for a payload under 3 bytes.
  for (std::size_t i = 0; i + 3 <= payload.size(); ++i) {
    if ((payload[i] == 0x0E || payload[i] == 0x06) && payload[i + 1] == 0x00 &&
        payload[i + 2] == 0x36) {
      return true;
    }
  }
  return false;
}

bool starts_tls_record(std::span<const std::uint8_t> payload) {
  return payload.size() >= 3 && payload[0] >= 0x14 && payload[0] <= 0x17 && payload[1] == 0x03 &&
         payload[2] <= 0x04;
}

bool is_marker_candidate(std::span<const std::uint8_t> payload) {
  return !starts_tls_record(payload) && has_game_markers(payload);
}

}  // namespace korvane::live
