#include "decode/packet_accumulator.h"

#include "logging/logger.h"

namespace korvane::decode {

void PacketAccumulator::consume(std::size_t count) {
  if (count >= size()) {
    buffer_.clear();
    head_ = 0;
    return;
  }
  head_ += count;
}

void accumulator_push(PacketAccumulator& accumulator, std::span<const std::uint8_t> bytes) {
  static auto& log = logging::logger_for(kPacketAccumulatorTarget);
  std::vector<std::uint8_t>& buffer = accumulator.buffer_;
  if (accumulator.size() > kAccumulatorLimit) {
    log.error("PacketAccumulator buffer exceeded limit, resetting");
    buffer.clear();
    accumulator.head_ = 0;
  } else if (accumulator.head_ > 0 && accumulator.head_ >= accumulator.size()) {
    // Once the consumed front outweighs what is left, moving the rest costs less than it
    // wastes; each byte is moved at most a bounded number of times.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(accumulator.head_));
    accumulator.head_ = 0;
  }
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

}  // namespace korvane::decode
