#pragma once
// The one bounds-checked reader every decoder walks its bytes with: varints, little-endian
// integers, bytes, texts and skips, forwards and (for the byte before) backwards.
//
// One failure rule: a read that cannot be made returns nothing, leaves the position where it
// was and fails the cursor, so every later read fails too and a decoder can read a run of
// fields and test once (ok()). A field that may be absent is read with a try_ reader, which
// returns nothing and leaves the cursor as it was, not failed. A cursor is a small value, so
// a longer probe works on a copy.
//
// One bit-31 rule: varint31 reads a varint whose value fits in 31 bits; one that needs bit 31
// (only a fifth byte reaches it) is not read, like a short one. A caller that must pass over
// such a varint reads it with varint and tests fits_31_bits itself.
//
// Inside, the cursor is a pointer and a limit: a failure pulls the limit back to the
// position, so a read tests one length and nothing else.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace korvane::wire {

// The varint at `at`, with `available` bytes there, into value: its length in bytes, or 0 when
// it runs past the end or a fifth byte has its high bit set (value is then left undefined).
// A fifth byte contributes its bits shifted by 28. Written out byte by byte: most varints are
// one or two bytes, and a loop costs more.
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

// True when a varint's value lies in the signed 31-bit range.
constexpr bool fits_31_bits(std::uint32_t value) {
  return (value & 0x8000'0000u) == 0;
}

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes, std::size_t position = 0)
      : begin_(bytes.data()), at_(bytes.data()), limit_(bytes.data() + bytes.size()), end_(limit_) {
    // One test decides both where the cursor starts and whether it failed.
    if (position <= bytes.size()) [[likely]] {
      at_ += position;
    } else {
      // A start past the end fails at once and reports where it was asked to start.
      at_ = limit_;
      past_end_ = position - bytes.size();
      fail_here();
    }
  }

  // False once any read has failed.
  bool ok() const { return !failed_; }
  std::size_t position() const { return static_cast<std::size_t>(at_ - begin_) + past_end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(limit_ - at_); }
  bool at_end() const { return at_ == limit_; }
  std::span<const std::uint8_t> bytes() const {
    return {begin_, static_cast<std::size_t>(end_ - begin_)};
  }

  // The byte `ahead` bytes on, without moving and without failing; absent past the end.
  std::optional<std::uint8_t> peek(std::size_t ahead = 0) const {
    if (ahead >= remaining()) return std::nullopt;
    return at_[ahead];
  }
  // The byte `back` bytes before the position (1: the one just before), without moving and
  // without failing; absent before the start and on a failed cursor.
  std::optional<std::uint8_t> behind(std::size_t back) const {
    if (failed_ || back == 0 || back > static_cast<std::size_t>(at_ - begin_)) return std::nullopt;
    return at_[-static_cast<std::ptrdiff_t>(back)];
  }
  // True when the next bytes are first, second.
  bool next_is(std::uint8_t first, std::uint8_t second) const {
    return remaining() >= 2 && at_[0] == first && at_[1] == second;
  }
  bool next_is(std::uint8_t first, std::uint8_t second, std::uint8_t third) const {
    return remaining() >= 3 && at_[0] == first && at_[1] == second && at_[2] == third;
  }
  // True when the next bytes are pattern.
  bool next_is(std::span<const std::uint8_t> pattern) const {
    if (pattern.size() > remaining()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (at_[i] != pattern[i]) return false;
    }
    return true;
  }

  // A LEB128 varint of at most five bytes. Fails when it runs past the end or a fifth byte has
  // its high bit set.
  [[gnu::always_inline]] std::optional<std::uint32_t> varint() {
    std::uint32_t value = 0;
    if (!varint(value)) return std::nullopt;
    return value;
  }
  // A varint whose value fits in 31 bits; one needing bit 31 fails like a short one.
  [[gnu::always_inline]] std::optional<std::uint32_t> varint31() {
    std::uint32_t value = 0;
    if (!varint31(value)) return std::nullopt;
    return value;
  }
  // A field that may be absent: the varint (or 31-bit varint) when one is there, else
  // nothing, with the cursor left as it was and not failed.
  [[gnu::always_inline]] std::optional<std::uint32_t> try_varint() {
    std::uint32_t value = 0;
    if (!try_varint(value)) return std::nullopt;
    return value;
  }
  [[gnu::always_inline]] std::optional<std::uint32_t> try_varint31() {
    std::uint32_t value = 0;
    if (!try_varint31(value)) return std::nullopt;
    return value;
  }

  std::optional<std::uint8_t> u8() { return fixed<std::uint8_t>(); }
  std::optional<std::uint16_t> le16() { return fixed<std::uint16_t>(); }
  std::optional<std::uint32_t> le32() { return fixed<std::uint32_t>(); }
  std::optional<std::uint64_t> le64() { return fixed<std::uint64_t>(); }

  // The same reads into a variable, under the same rules: true when read, else false, and the
  // variable then holds nothing to use. For a decoder that tests each field as it reads it, the
  // value stays in a register where an optional would be kept in memory.
  [[gnu::always_inline]] bool varint(std::uint32_t& value) {
    if (take_varint(value)) [[likely]]
      return true;
    fail_here();
    return false;
  }
  [[gnu::always_inline]] bool varint31(std::uint32_t& value) {
    if (take_varint31(value)) [[likely]]
      return true;
    fail_here();
    return false;
  }
  [[gnu::always_inline]] bool try_varint(std::uint32_t& value) { return take_varint(value); }
  [[gnu::always_inline]] bool try_varint31(std::uint32_t& value) { return take_varint31(value); }
  bool u8(std::uint8_t& value) { return fixed(value); }
  bool le16(std::uint16_t& value) { return fixed(value); }
  bool le32(std::uint32_t& value) { return fixed(value); }
  bool le64(std::uint64_t& value) { return fixed(value); }
  // The next length bytes as text (not checked in any way), moving past them.
  std::optional<std::string_view> text(std::size_t length) {
    if (length > remaining()) {
      fail_here();
      return std::nullopt;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(at_), length);
    at_ += length;
    return bytes;
  }

  // Goes back (or on) to a position within the bytes, such as one taken from position() before
  // reads that did not fail the cursor. A failed cursor stays failed.
  void move_to(std::size_t position) {
    if (position > static_cast<std::size_t>(end_ - begin_)) return;
    at_ = begin_ + position;
    past_end_ = 0;
    if (failed_) limit_ = at_;
  }

  // Moves count bytes on; fails when fewer remain.
  bool skip(std::size_t count) {
    if (count > remaining()) [[unlikely]] {
      fail_here();
      return false;
    }
    at_ += count;
    return true;
  }

 private:
  // Nothing is left to read: every later read fails on its length test alone.
  void fail_here() {
    failed_ = true;
    limit_ = at_;
  }

  // Reads a varint into value and moves past it; false (position unchanged) when it cannot.
  [[gnu::always_inline]] bool take_varint(std::uint32_t& value) {
    const std::size_t length = varint_at(at_, remaining(), value);
    at_ += length;
    return length != 0;
  }
  [[gnu::always_inline]] bool take_varint31(std::uint32_t& value) {
    std::uint32_t read = 0;
    const std::size_t length = varint_at(at_, remaining(), read);
    if (length == 0 || !fits_31_bits(read)) return false;
    at_ += length;
    value = read;
    return true;
  }

  // Little-endian: one load where the machine is little-endian too.
  template <typename T>
  [[gnu::always_inline]] bool fixed(T& value) {
    if (sizeof(T) > remaining()) [[unlikely]] {
      fail_here();
      return false;
    }
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&value, at_, sizeof(T));
    } else {
      value = 0;
      for (std::size_t i = sizeof(T); i-- > 0;) {
        value = static_cast<T>((static_cast<std::uint64_t>(value) << 8) | at_[i]);
      }
    }
    at_ += sizeof(T);
    return true;
  }
  template <typename T>
  std::optional<T> fixed() {
    T value = 0;
    if (!fixed(value)) return std::nullopt;
    return value;
  }

  const std::uint8_t* begin_;
  const std::uint8_t* at_;
  // Where reads stop: the end of the bytes, or the position of the first failed read.
  const std::uint8_t* limit_;
  const std::uint8_t* end_;
  // How far past the end a cursor was asked to start (it failed then).
  std::size_t past_end_ = 0;
  bool failed_ = false;
};

}  // namespace korvane::wire
