#include "decode/lz4_block.h"

#include <bit>
#include <cstring>

namespace korvane::decode {
namespace {

// Positions and lengths are signed 64-bit, so a limit such as "15 bytes before the end" may go
// below zero on a short block and still compare the way the format's rules mean.
using Pos = std::int64_t;

// The short-offset pattern below is built from a little-endian load.
static_assert(std::endian::native == std::endian::little);

constexpr Pos kMinMatch = 4;
// The block format's end rules, as liblz4 applies them: the last 5 bytes of the output are
// literals, and the last match starts at least 12 bytes before the end.
constexpr Pos kLastLiterals = 5;
constexpr Pos kMatchLimit = 12;
// While this much output room is left, copies may run past their end in wide steps.
constexpr Pos kFastRoom = 64;

// A length's extension bytes: each adds to the length, a 255 continues it. Every byte read
// must leave the position at most limit; with check_first, the position must start below it.
inline bool read_length_extension(const std::uint8_t* in, Pos& i, Pos limit, bool check_first,
                                  Pos& length) {
  if (check_first && i >= limit) return false;
  std::uint8_t s;
  do {
    s = in[i++];
    length += s;
    if (i > limit) return false;
  } while (s == 255);
  return true;
}

inline void copy8(std::uint8_t* d, const std::uint8_t* s) {
  std::memcpy(d, s, 8);
}

// A match of length bytes at offset >= 1, with at least 15 bytes of room after its end, as it
// may write up to 15 bytes too many. Overlapping copies repeat the offset's pattern.
inline void copy_match_fast(std::uint8_t* d, Pos offset, Pos length) {
  const std::uint8_t* s = d - offset;
  if (offset >= 16) {
    for (Pos k = 0; k < length; k += 16) std::memcpy(d + k, s + k, 16);
  } else if (offset >= 8) {
    for (Pos k = 0; k < length; k += 8) copy8(d + k, s + k);
  } else {
    // The first 8 bytes: the offset's bytes repeated, built in a register (the bytes read
    // past them are output this match is about to overwrite).
    std::uint64_t x;
    std::memcpy(&x, s, 8);
    const unsigned bits = static_cast<unsigned>(offset) * 8;
    const std::uint64_t p = x & ((std::uint64_t{1} << bits) - 1);
    std::uint64_t pattern;
    switch (offset) {
      case 1:
        pattern = p * 0x0101'0101'0101'0101ull;
        break;
      case 2:
        pattern = p * 0x0001'0001'0001'0001ull;
        break;
      case 3:
        pattern = p | p << 24 | p << 48;
        break;
      case 4:
        pattern = p | p << 32;
        break;
      default:
        pattern = p | p << bits;
        break;  // 5, 6 or 7: one repeat fills the rest
    }
    std::memcpy(d, &pattern, 8);
    // From here a whole number of periods back is at least 8 bytes back.
    const Pos step = offset * ((8 + offset - 1) / offset);
    for (Pos k = 8; k < length; k += 8) copy8(d + k, d + k - step);
  }
}

// The same writing exactly length bytes.
inline void copy_match_exact(std::uint8_t* d, Pos offset, Pos length) {
  const std::uint8_t* s = d - offset;
  if (offset >= length) {
    std::memcpy(d, s, static_cast<std::size_t>(length));
  } else {
    for (Pos k = 0; k < length; ++k) d[k] = s[k];
  }
}

// A refusal, telling how far the block got when the caller asked.
inline std::nullopt_t refuse(Lz4Work* work, Pos i, Pos o) {
  if (work != nullptr) {
    work->read = static_cast<std::size_t>(i);
    work->written = static_cast<std::size_t>(o);
  }
  return std::nullopt;
}

inline Pos read_offset(const std::uint8_t* in, Pos i) {
  return static_cast<Pos>(in[i] | in[i + 1] << 8);
}

// Where the careful loop takes over from the fast one.
enum class Resume { kToken, kLiterals, kMatch };

// The decoder's position: the next input and output bytes, and the sequence in hand when the
// careful loop takes over in the middle of one.
struct Cursor {
  Pos i = 0;
  Pos o = 0;
  Pos length = 0;  // literals (kLiterals) or the whole match (kMatch)
  Pos offset = 0;
  unsigned token = 0;
};

// Near the end: every copy is exact, and the end rules are applied. Runs once per block, out
// of line, so the fast loop keeps its registers to itself.
[[gnu::noinline]] std::optional<std::size_t> careful_loop(const std::uint8_t* in, Pos n,
                                                          std::uint8_t* out, Pos cap, Cursor c,
                                                          Resume at, Lz4Work* refused) {
  Pos i = c.i;
  Pos o = c.o;
  Pos length = c.length;
  Pos offset = c.offset;
  unsigned token = c.token;
  if (at == Resume::kLiterals) goto literal_copy;
  if (at == Resume::kMatch) goto match_copy;
  for (;;) {
    token = in[i++];
    length = token >> 4;
    // Short literals and a short match with input and output room to spare.
    if (length != 15 && i < n - 16 && o <= cap - 32) {
      copy8(out + o, in + i);
      copy8(out + o + 8, in + i + 8);
      i += length;
      o += length;
      offset = read_offset(in, i);
      i += 2;
      if (offset == 0) return refuse(refused, i, o);
      length = token & 0x0F;
      if (length != 15 && offset >= 8 && offset <= o) {
        copy8(out + o, out + o - offset);
        copy8(out + o + 8, out + o - offset + 8);
        std::memcpy(out + o + 16, out + o - offset + 16, 2);
        o += length + kMinMatch;
        continue;
      }
      goto match_length;
    }
    if (length == 15 && !read_length_extension(in, i, n - 15, true, length)) {
      return refuse(refused, i, o);
    }
  literal_copy:
    if (o + length > cap - kMatchLimit || i + length > n - 8) {
      // Only the last sequence may come this close: it must end the block exactly and fit.
      if (i + length != n || o + length > cap) return refuse(refused, i, o);
      std::memcpy(out + o, in + i, static_cast<std::size_t>(length));
      o += length;
      return static_cast<std::size_t>(o);
    }
    // At least 12 bytes of output and 8 of input are left past these literals, so 8-byte
    // steps stay inside both.
    for (Pos k = 0; k < length; k += 8) copy8(out + o + k, in + i + k);
    i += length;
    o += length;
    offset = read_offset(in, i);
    i += 2;
    if (offset == 0) return refuse(refused, i, o);
    length = token & 0x0F;
  match_length:
    if (length == 15 && !read_length_extension(in, i, n - kLastLiterals + 1, false, length)) {
      return refuse(refused, i, o);
    }
    length += kMinMatch;
  match_copy:
    if (offset > o) return refuse(refused, i, o);
    if (o + length > cap - kLastLiterals) return refuse(refused, i, o);
    if (o + length + 15 <= cap) {
      copy_match_fast(out + o, offset, length);
    } else {
      copy_match_exact(out + o, offset, length);
    }
    o += length;
  }
}

}  // namespace

std::optional<std::size_t> decode_lz4_block(std::span<const std::uint8_t> block, std::uint8_t* out,
                                            std::size_t capacity, Lz4Work* refused) {
  const std::uint8_t* const in = block.data();
  const Pos n = static_cast<Pos>(block.size());
  const Pos cap = static_cast<Pos>(capacity);
  if (cap == 0) {
    if (n == 1 && in[0] == 0) return 0;
    return refuse(refused, 0, 0);
  }
  if (n == 0) return refuse(refused, 0, 0);
  if (cap < kFastRoom) return careful_loop(in, n, out, cap, Cursor{}, Resume::kToken, refused);

  // Far from the output's end: literals and matches are copied in wide steps, and a sequence
  // that comes close to either end is handed to the careful loop at the same point.
  const Pos short_literals_end = n - 17;
  const Pos fast_output_end = cap - kFastRoom;
  Pos i = 0;
  Pos o = 0;
  for (;;) {
    const unsigned token = in[i++];
    Pos length = token >> 4;
    if (length == 15) [[unlikely]] {
      if (!read_length_extension(in, i, n - 15, true, length)) return refuse(refused, i, o);
      if (o + length > cap - 32 || i + length > n - 32) {
        return careful_loop(in, n, out, cap, Cursor{i, o, length, 0, token}, Resume::kLiterals,
                            refused);
      }
      for (Pos k = 0; k < length; k += 32) std::memcpy(out + o + k, in + i + k, 32);
    } else {
      if (i > short_literals_end) [[unlikely]] {
        return careful_loop(in, n, out, cap, Cursor{i, o, length, 0, token}, Resume::kLiterals,
                            refused);
      }
      std::memcpy(out + o, in + i, 16);
    }
    i += length;
    o += length;

    const Pos offset = read_offset(in, i);
    i += 2;
    if (offset == 0) [[unlikely]]
      return refuse(refused, i, o);
    length = token & 0x0F;
    if (length == 15) [[unlikely]] {
      if (!read_length_extension(in, i, n - kLastLiterals + 1, false, length)) {
        return refuse(refused, i, o);
      }
      length += kMinMatch;
      if (offset > o) return refuse(refused, i, o);
      if (o + length >= fast_output_end) {
        return careful_loop(in, n, out, cap, Cursor{i, o, length, offset, token}, Resume::kMatch,
                            refused);
      }
    } else {
      length += kMinMatch;
      if (o + length >= fast_output_end) [[unlikely]] {
        return careful_loop(in, n, out, cap, Cursor{i, o, length, offset, token}, Resume::kMatch,
                            refused);
      }
      if (offset >= 8 && offset <= o) [[likely]] {
        copy8(out + o, out + o - offset);
        copy8(out + o + 8, out + o - offset + 8);
        copy8(out + o + 16, out + o - offset + 16);
        o += length;
        continue;
      }
    }
    if (offset > o) return refuse(refused, i, o);
    copy_match_fast(out + o, offset, length);
    o += length;
  }
}

}  // namespace korvane::decode
