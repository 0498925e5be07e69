#pragma once
// The bytes of one game connection that the stream processor has not consumed yet. Payloads
// are appended in arrival order; the processor consumes whole frames from the front.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "decode/shared_buffer.h"

namespace korvane::decode {

inline constexpr std::string_view kPacketAccumulatorTarget =
    "korvane_dps_meter_lib::capture::packet_accumulator";
// A buffer holding more than this when a payload arrives is discarded: a stream that never
// yields a complete frame (a lost segment inside a large frame) must not grow without bound.
inline constexpr std::size_t kAccumulatorLimit = 2'097'152;

class PacketAccumulator {
 public:
  // The unconsumed bytes; valid until the next push or consume.
  std::span<const std::uint8_t> bytes() const {
    if (!buffer_) return {};
    return {buffer_->data() + head_, buffer_->size() - head_};
  }
  std::size_t size() const { return buffer_ ? buffer_->size() - head_ : 0; }
  bool empty() const { return size() == 0; }

  // The buffer the unconsumed bytes lie in (null while there are none), for keeping in place
  // of a copy of them: the accumulator never changes a buffer that is kept elsewhere, it moves
  // what it still needs to a new one.
  std::shared_ptr<const std::vector<std::uint8_t>> kept_buffer() const { return buffer_; }

  // Drops the first count bytes (all of them when count is larger). Constant time: the space
  // is reclaimed by a later push.
  void consume(std::size_t count);

 private:
  friend void accumulator_push(PacketAccumulator& accumulator, std::span<const std::uint8_t> bytes);

  // The buffer, to change: a new one holding the unconsumed bytes while another holder
  // keeps the current one.
  std::vector<std::uint8_t>& writable();

  SharedBuffer buffer_;
  std::size_t head_ = 0;  // bytes at the front already consumed
};

// Appends bytes (which must not point into the accumulator). When the accumulator already
// holds more than kAccumulatorLimit bytes, it logs an error and discards them first, so it
// may exceed the limit by the size of one payload.
void accumulator_push(PacketAccumulator& accumulator, std::span<const std::uint8_t> bytes);

}  // namespace korvane::decode
