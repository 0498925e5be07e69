// decode_bundle on arbitrary bundle contents: never more bytes than the declared size, and a
// scratch buffer kept across inputs (so full of earlier results) gives the fresh result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire/byte_cursor.h"
#include "wire/framing.h"

namespace {
void check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvane::wire::ByteView content(data, size);
  static std::vector<std::uint8_t> scratch;
  const auto fresh = korvane::wire::decode_bundle(content);
  const auto reused = korvane::wire::decode_bundle(content, scratch);
  check(fresh.has_value() == reused.has_value());
  if (!fresh) return 0;
  check(size >= 7);
  const std::uint32_t declared = *korvane::wire::ByteCursor(content, 2).le32();
  check(declared >= 1 && declared <= korvane::wire::kMaxBundleSize);
  check(fresh->size() <= declared);
  check(std::vector<std::uint8_t>(reused->begin(), reused->end()) == *fresh);
  return 0;
}
