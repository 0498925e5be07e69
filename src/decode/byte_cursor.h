#pragma once
// A bounds-checked reader walking a record's bytes: varints, little-endian integers and
// skips. Every read tests the length first; a read that cannot be made fails, leaves the
// position where it was, and makes every later read fail too, so a decoder can read a run of
// fields and test once. A field that may be absent is read with a try_ reader, which leaves
// the cursor as it was when the field is not there; a cursor is a small value, so longer
// probes work on a copy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvane::decode {

// The varint at `at`, with `available` bytes there, into value: its length in bytes, or 0 when
// it runs past the end or a fifth byte has its high bit set (value is then left undefined).
// Written out byte by byte: most varints are one or two bytes, and a loop costs more.
[[gnu::always_inline]] inline std::size_t varint_at(const std::uint8_t* at, std::size_t available,
                                                    std::uint32_t& value) {
  if (available == 0) return 0;
  if (at[0] < 0x80) {
    value = at[0];
    return 1;
  }
  if (available < 2) return 0;
  value = static_cast<std::uint32_t>(at[0] & 0x7F) | static_cast<std::uint32_t>(at[1] & 0x7F) << 7;
  if (at[1] < 0x80) return 2;
  if (available < 3) return 0;
  value |= static_cast<std::uint32_t>(at[2] & 0x7F) << 14;
  if (at[2] < 0x80) return 3;
  if (available < 4) return 0;
  value |= static_cast<std::uint32_t>(at[3] & 0x7F) << 21;
  if (at[3] < 0x80) return 4;
  if (available < 5 || at[4] >= 0x80) return 0;
  value |= static_cast<std::uint32_t>(at[4]) << 28;
  return 5;
}

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes, std::size_t position = 0)
      : bytes_(bytes), position_(position), failed_(position > bytes.size()) {}

  // False once any read has failed.
  bool ok() const { return !failed_; }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return failed_ ? 0 : bytes_.size() - position_; }
  bool at_end() const { return remaining() == 0; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // The byte `ahead` bytes on, without moving and without failing; absent past the end.
  std::optional<std::uint8_t> peek(std::size_t ahead = 0) const {
    if (ahead >= remaining()) return std::nullopt;
    return bytes_[position_ + ahead];
  }
  // True when the next bytes are first, second.
  bool next_is(std::uint8_t first, std::uint8_t second) const {
    return remaining() >= 2 && bytes_[position_] == first && bytes_[position_ + 1] == second;
  }

  // A LEB128 varint of at most five bytes, the fifth contributing its bits shifted by 28.
  // Fails when it runs past the end or a fifth byte has its high bit set.
  [[gnu::always_inline]] std::optional<std::uint32_t> varint() {
    std::uint32_t value = 0;
    if (!decode_varint(value)) return fail<std::uint32_t>();
    return value;
  }
  // A varint whose value fits in 31 bits; one needing bit 31 fails like a short one.
  [[gnu::always_inline]] std::optional<std::uint32_t> varint31() {
    const std::size_t start = position_;
    std::uint32_t value = 0;
    if (!decode_varint(value) || (value & 0x8000'0000u) != 0) {
      position_ = start;
      return fail<std::uint32_t>();
    }
    return value;
  }

  // A field that may be absent: the varint (or 31-bit varint) when one is there, else
  // nothing, with the cursor left as it was and not failed.
  std::optional<std::uint32_t> try_varint() {
    std::uint32_t value = 0;
    if (!decode_varint(value)) return std::nullopt;
    return value;
  }
  std::optional<std::uint32_t> try_varint31() {
    const std::size_t start = position_;
    std::uint32_t value = 0;
    if (!decode_varint(value)) return std::nullopt;
    if ((value & 0x8000'0000u) != 0) {
      position_ = start;
      return std::nullopt;
    }
    return value;
  }

  std::optional<std::uint8_t> u8() { return fixed<std::uint8_t>(); }
  std::optional<std::uint16_t> le16() { return fixed<std::uint16_t>(); }
  std::optional<std::uint32_t> le32() { return fixed<std::uint32_t>(); }
  std::optional<std::uint64_t> le64() { return fixed<std::uint64_t>(); }

  // Goes back (or on) to a position within the bytes, such as one taken from position() before
  // reads that did not fail the cursor.
  void move_to(std::size_t position) {
    if (position <= bytes_.size()) position_ = position;
  }

  // Moves count bytes on; fails when fewer remain.
  bool skip(std::size_t count) {
    if (count > remaining()) return fail<bool>().has_value();
    position_ += count;
    return true;
  }

 private:
  template <typename T>
  std::optional<T> fail() {
    failed_ = true;
    return std::nullopt;
  }

  // Reads a varint into value and moves past it; false (position unchanged) when it cannot.
  [[gnu::always_inline]] bool decode_varint(std::uint32_t& value) {
    if (failed_) return false;
    const std::size_t length =
        varint_at(bytes_.data() + position_, bytes_.size() - position_, value);
    position_ += length;
    return length != 0;
  }

  template <typename T>
  std::optional<T> fixed() {
    if (sizeof(T) > remaining()) return fail<T>();
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
      value = static_cast<T>((static_cast<std::uint64_t>(value) << 8) | bytes_[position_ + i]);
    }
    position_ += sizeof(T);
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace korvane::decode
