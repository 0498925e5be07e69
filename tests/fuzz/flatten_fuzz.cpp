// flatten_frames on arbitrary bytes. The first byte picks the level and start depth. The output
// must be the visited frames end to end (visited with a scratch kept across inputs), and each
// frame must be exactly as long as its length varint says.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire/byte_readers.h"
#include "wire/framing.h"

namespace {
void check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool stream_level = (data[0] & 0x80) == 0;
  const unsigned depth = data[0] & 0x07;
  const korvane::wire::ByteView bytes(data + 1, size - 1);

  std::vector<std::uint8_t> out;
  korvane::wire::flatten_frames(bytes, out, depth, stream_level);

  static korvane::wire::FlattenScratch scratch;
  std::vector<std::uint8_t> visited;
  korvane::wire::visit_flat_frames(
      bytes, depth, stream_level, scratch, [&visited](korvane::wire::ByteView frame) {
        // A frame is c - 3 bytes from its varint; a padded varint may be longer than that.
        const auto varint = korvane::wire::read_varint(frame, 0);
        check(!frame.empty());
        check(varint ? varint->value - 3 == frame.size() : frame.size() < 5);
        visited.insert(visited.end(), frame.begin(), frame.end());
      });
  check(visited == out);
  return 0;
}
