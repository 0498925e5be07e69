/*
 * Builds length-prefixed frames and cuts marker records out of frame bodies. Both frame builders
 * try varint widths in turn, because the length value includes the width of its own varint, and
 * accept the width that the resulting value really needs.
 */
#include "evidence/slice_frames.h"

#include <lz4.h>

#include <algorithm>

#include "wire/byte_readers.h"

namespace korvane::evidence {
namespace {

// The LEB128 bytes of value.
Bytes leb128(std::uint32_t value) {
  Bytes out;
  do {
    // The low seven bits go first, and the top bit says that more follow: 300 becomes AC 02, and 0
    // still yields one byte.
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(byte);
  } while (value != 0);
  return out;
}

std::size_t leb128_length(std::uint64_t value) {
  std::size_t length = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++length;
  }
  return length;
}

constexpr std::int32_t kMinMarkerValue = 100;

}  // namespace

std::optional<Bytes> wrap_in_frame(ByteView payload) {
  for (std::size_t w = 1; w <= 4; ++w) {
    // For a payload of 124 bytes, w = 1 gives 128, which needs two bytes; w = 2 gives 129, which
    // fits and is written 81 01.
    const std::uint64_t value = payload.size() + w + 3;
    if (value > 0xFFFF'FFFFu || leb128_length(value) != w) continue;
    Bytes frame = leb128(static_cast<std::uint32_t>(value));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
  }
  return std::nullopt;
}

std::optional<Bytes> salvage_frame(ByteView body) {
  Bytes payload;
  payload.reserve(body.size() + 2);
  payload.insert(payload.end(), std::begin(kSalvageCode), std::end(kSalvageCode));
  payload.insert(payload.end(), body.begin(), body.end());
  return wrap_in_frame(payload);
}

std::optional<Bytes> rebuilt_bundle_frame(ByteView content) {
  const std::size_t u = content.size();
  // LZ4's own bound lies below 1.1 u + 20; the block API takes int sizes.
  const std::size_t capacity = u + u / 10 + 20;
  if (u > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return std::nullopt;
  Bytes block(capacity);
  const int k = LZ4_compress_default(reinterpret_cast<const char*>(content.data()),
                                     reinterpret_cast<char*>(block.data()), static_cast<int>(u),
                                     static_cast<int>(std::min<std::size_t>(capacity, INT32_MAX)));
  if (k <= 0) return std::nullopt;
  block.resize(static_cast<std::size_t>(k));
  for (std::size_t w = 1; w <= 5; ++w) {
    const std::uint64_t value = w + block.size() + 8;
    if (value > 0xFFFF'FFFFu || leb128_length(value) != w) continue;
    Bytes frame = leb128(static_cast<std::uint32_t>(value));
    frame.reserve(w + 6 + block.size());
    frame.insert(frame.end(), {0xFF, 0xFF});
    // The uncompressed size goes in front of the block, lowest byte first: 1000 becomes E8 03 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) {
      frame.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(u) >> shift));
    }
    frame.insert(frame.end(), block.begin(), block.end());
    return frame;
  }
  return std::nullopt;
}

std::optional<Bytes> marker_record(ByteView frame, const wire::FrameHead& head) {
  if (!head.readable) return std::nullopt;
  const ByteView body = frame.subspan(head.header_length);
  const std::size_t n = body.size();
  if (n < 5) return std::nullopt;
  std::size_t i = 0;
  for (; i + 4 < n; ++i) {
    if (body[i] == 0x08 && (body[i + 1] == 0x3B || body[i + 1] == 0x3D) && body[i + 2] == 0x38 &&
        body[i + 3] == 0x00 && body[i + 4] == 0x00) {
      break;
    }
  }
  if (i + 4 >= n) return std::nullopt;
  std::size_t k = i + 5;
  while (k + 2 < n && body[k] != 0x38) ++k;
  if (k + 2 >= n) return std::nullopt;
  const std::optional<wire::Varint> value = wire::read_varint(body, k + 1);
  // The cast reads the value as signed, so FFFFFFFF counts as -1 and is refused.
  if (!value || static_cast<std::int32_t>(value->value) < kMinMarkerValue) return std::nullopt;
  // At least four bytes must follow the varint, and a fifth is taken if there is one. With k = 10
  // and a two-byte varint, the body needs 17 bytes, and the record ends at offset 18 or at the
  // body's end.
  if (k + 5 + value->length > n) return std::nullopt;
  const std::size_t end = std::min(k + 6 + value->length, n);
  return salvage_frame(body.subspan(i, end - i));
}

}  // namespace korvane::evidence
