#pragma once
// A reader for a decoder that ends its record at the first read that cannot be made, so it
// needs no failed state: a pointer and an end. Every read tests the length first; one that
// cannot be made returns false and leaves the position as it was, which also serves fields
// that may be absent. Positions are pointers into the bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/byte_cursor.h"

namespace korvane::decode::detail {

class RecordCursor {
 public:
  explicit RecordCursor(std::span<const std::uint8_t> bytes, std::size_t position = 0)
      : at_(bytes.data() + position), end_(bytes.data() + bytes.size()) {}

  const std::uint8_t* position() const { return at_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }
  bool at_end() const { return at_ == end_; }

  // The byte `ahead` bytes on, without moving; false past the end.
  bool peek(std::size_t ahead, std::uint8_t& byte) const {
    if (ahead >= remaining()) return false;
    byte = at_[ahead];
    return true;
  }
  // True when the next bytes are first, second.
  bool next_is(std::uint8_t first, std::uint8_t second) const {
    return remaining() >= 2 && at_[0] == first && at_[1] == second;
  }

  // A varint as ByteCursor::varint reads it.
  [[gnu::always_inline]] bool varint(std::uint32_t& value) {
    const std::size_t length = varint_at(at_, remaining(), value);
    at_ += length;
    return length != 0;
  }
  // A varint whose value fits in 31 bits; one needing bit 31 is not read.
  [[gnu::always_inline]] bool varint31(std::uint32_t& value) {
    std::uint32_t read = 0;
    const std::size_t length = varint_at(at_, remaining(), read);
    if (length == 0 || (read & 0x8000'0000u) != 0) return false;
    at_ += length;
    value = read;
    return true;
  }
  bool le32(std::uint32_t& value) {
    if (remaining() < 4) return false;
    value = static_cast<std::uint32_t>(at_[0]) | static_cast<std::uint32_t>(at_[1]) << 8 |
            static_cast<std::uint32_t>(at_[2]) << 16 | static_cast<std::uint32_t>(at_[3]) << 24;
    at_ += 4;
    return true;
  }
  // Moves count bytes on; false when fewer remain.
  bool skip(std::size_t count) {
    if (count > remaining()) return false;
    at_ += count;
    return true;
  }
  // Goes back (or on) to a position taken from position().
  void move_to(const std::uint8_t* position) { at_ = position; }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

}  // namespace korvane::decode::detail
