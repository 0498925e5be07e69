// Both frame splitters on arbitrary bytes: spans must lie in order inside the data, match their
// length varints, and the reusing form must give the same result.
#include <cstddef>
#include <cstdint>

#include "wire/byte_readers.h"
#include "wire/framing.h"

namespace {

using korvane::wire::ByteView;
using korvane::wire::FrameSplit;

// A trap stops the fuzzer in every build type, whereas assert disappears when NDEBUG is defined.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Gaps between spans are allowed, overlaps are not. A length value of 12 means 9 bytes, or 10 for
// a bundle at stream level, which has one byte more.
void check_split(ByteView bytes, const FrameSplit& split, bool stream) {
  std::size_t previous_end = 0;
  for (const auto& span : split.spans) {
    check(span.start >= previous_end && span.start < span.end && span.end <= bytes.size());
    check(span.header_length >= 1 && span.header_length <= 5);
    const auto varint = korvane::wire::read_varint(bytes, span.start);
    // The minimum of 4 leaves at least one byte and keeps the subtraction of 3 below from
    // wrapping.
    check(varint && varint->length == span.header_length && varint->value >= 4);
    const std::size_t extra = stream && span.is_bundle ? 1 : 0;
    check(span.end - span.start == varint->value - 3 + extra);
    if (stream) check(varint->value <= korvane::wire::kMaxStreamLengthValue);
    if (span.is_bundle) {
      // Both FF marker bytes must fit inside the declared length.
      check(span.header_length + 1 < varint->value - 3);
      const ByteView content = korvane::wire::bundle_content(bytes, span);
      check(content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFF);
    }
    previous_end = span.end;
  }
  // Consumed may lie past the last span, but not outside the data.
  check(split.consumed >= previous_end && split.consumed <= bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);
  // Static, so spans left from an earlier input would show up as a difference.
  static FrameSplit reused;
  for (bool stream : {true, false}) {
    const FrameSplit split = stream ? korvane::wire::split_stream_frames(bytes)
                                    : korvane::wire::split_bundle_frames(bytes);
    check_split(bytes, split, stream);
    if (stream) {
      korvane::wire::split_stream_frames(bytes, reused);
    } else {
      korvane::wire::split_bundle_frames(bytes, reused);
    }
    check(reused.spans == split.spans && reused.consumed == split.consumed);
  }
  return 0;
}
