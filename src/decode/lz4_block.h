#pragma once
// One LZ4 block decoded in a single pass that also refuses a match offset of 0.
//
// It accepts and refuses exactly the blocks liblz4's LZ4_decompress_safe does (1.9.4, with the
// same output capacity; the tests compare the two) and produces the same bytes, except that a block
// holding a match of offset 0 anywhere in the sequences it parses is refused: liblz4 lets such a
// match copy whatever the output buffer held. Doing both in one pass spares a separate walk over
// the sequences.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvane::decode {

// How far a refused block got: the bytes of it read and of the output written before the
// refusal. What a failed try cost, for a caller that tries many places as blocks.
struct Lz4Work {
  std::size_t read = 0;
  std::size_t written = 0;
};

// Decodes block into out[0, capacity); the bytes produced, or none when the block is
// malformed, does not fit, or holds a zero offset (and then, when refused is given, how far
// it got). Never reads or writes outside the two. Bytes of out past those produced may be
// overwritten with anything.
std::optional<std::size_t> decode_lz4_block(std::span<const std::uint8_t> block, std::uint8_t* out,
                                            std::size_t capacity, Lz4Work* refused = nullptr);

}  // namespace korvane::decode
