#include "decode/packet_accumulator.h"

#include "logging/logger.h"

namespace korvane::decode {

std::vector<std::uint8_t>& PacketAccumulator::writable() {
  if (!held_alone(buffer_)) {
    const std::span<const std::uint8_t> left = bytes();
    buffer_ = std::make_shared<std::vector<std::uint8_t>>(left.begin(), left.end());
    head_ = 0;
  }
  return *buffer_;
}

void PacketAccumulator::consume(std::size_t count) {
  if (count >= size()) {
    if (held_alone(buffer_)) {
      buffer_->clear();
    } else {
      buffer_.reset();
    }
    head_ = 0;
    return;
  }
  head_ += count;
}

void accumulator_push(PacketAccumulator& accumulator, std::span<const std::uint8_t> bytes) {
  static auto& log = logging::logger_for(kPacketAccumulatorTarget);
  if (accumulator.size() > kAccumulatorLimit) {
    log.error("PacketAccumulator buffer exceeded limit, resetting");
    accumulator.buffer_.reset();
    accumulator.head_ = 0;
  }
  std::vector<std::uint8_t>& buffer = accumulator.writable();
  if (accumulator.head_ > 0 && accumulator.head_ >= accumulator.size()) {
    // Once the consumed front outweighs what is left, moving the rest costs less than it
    // wastes; each byte is moved at most a bounded number of times.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(accumulator.head_));
    accumulator.head_ = 0;
  }
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

}  // namespace korvane::decode
