/*
 * Renders a frame's kept bytes, from offset up to its end, as hex text on request.
 */
#include "store/damage_event.h"

namespace korvane::store {

std::string FrameText::text() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = embedded ? "FF 01 " : "";
  const std::size_t stop = text_end();
  if (offset >= stop) return out;
  // Three characters per byte: 4 bytes reserve 12 and use 11.
  out.reserve(out.size() + 3 * (stop - offset));
  for (std::size_t i = offset; i < stop; ++i) {
    if (i != offset) out += ' ';
    out += kDigits[(*frame)[i] >> 4];
    out += kDigits[(*frame)[i] & 0x0F];
  }
  return out;
}

}  // namespace korvane::store
