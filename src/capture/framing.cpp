#include "capture/framing.h"

#include <lz4.h>

#include <climits>

#include "capture/byte_readers.h"

namespace korvane::capture {
namespace {

// The length varint at p when it is complete, valid and positive as a signed 32-bit value.
// Most frames are short, so the one-byte form is taken without the general loop.
inline std::optional<Varint> read_length(ByteView bytes, std::size_t p) {
  const std::uint8_t first = bytes[p];
  if (first < 0x80) return Varint{first, 1};
  std::optional<Varint> varint = read_varint(bytes, p);
  if (!varint || static_cast<std::int32_t>(varint->value) <= 0) return std::nullopt;
  return varint;
}

// Bundle marker right after a varint of k bytes, inside a frame of length bytes starting at p.
// k + 1 < length keeps both marker bytes inside the frame.
inline bool has_bundle_marker(ByteView bytes, std::size_t p, std::size_t k, std::size_t length) {
  return k + 1 < length && bytes[p + k] == 0xFF && bytes[p + k + 1] == 0xFF;
}

// liblz4 accepts a match offset of 0 (it copies from the position being written), which makes
// the output depend on what the buffer held before. Such a block is malformed; this walks the
// sequences to find one. Structure the decoder rejects anyway is left to it.
bool has_zero_match_offset(ByteView block) {
  const std::size_t n = block.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t token = block[i++];
    std::size_t literals = token >> 4;
    if (literals == 15) {
      std::uint8_t extra = 255;
      while (extra == 255) {
        if (i >= n) return false;
        extra = block[i++];
        literals += extra;
      }
    }
    if (literals > n - i) return false;
    i += literals;
    if (i == n) return false;  // the last sequence holds literals only
    if (n - i < 2) return false;
    const unsigned offset = block[i] | (block[i + 1] << 8);
    if (offset == 0) return true;
    i += 2;
    if ((token & 0x0F) == 0x0F) {
      std::uint8_t extra = 255;
      while (extra == 255) {
        if (i >= n) return false;
        extra = block[i++];
      }
    }
  }
  return false;
}

}  // namespace

void split_stream_frames(ByteView bytes, FrameSplit& split) {
  split.spans.clear();
  const std::size_t n = bytes.size();
  std::size_t p = 0;
  while (p < n) {
    if (bytes[p] == 0) {
      ++p;
      continue;
    }
    const std::optional<Varint> varint = read_length(bytes, p);
    if (!varint) {
      // An unreadable varint near the end may still be completed by more data.
      if (n - p < 5) break;
      ++p;
      continue;
    }
    const std::uint32_t c = varint->value;
    if (c < 4 || c > kMaxStreamLengthValue) {
      ++p;
      continue;
    }
    const std::size_t length = c - 3;
    if (length > n - p) {
      if (length > kMaxAwaitedFrameLength) {
        ++p;
        continue;
      }
      break;
    }
    if (has_bundle_marker(bytes, p, varint->length, length)) {
      if (length + 1 > n - p) break;
      split.spans.push_back({p, p + length + 1, varint->length, true});
      p += length + 1;
    } else {
      split.spans.push_back({p, p + length, varint->length, false});
      p += length;
    }
  }
  split.consumed = p;
}

void split_bundle_frames(ByteView bytes, FrameSplit& split) {
  split.spans.clear();
  const std::size_t n = bytes.size();
  std::size_t p = 0;
  while (p < n) {
    if (bytes[p] == 0) {
      ++p;
      continue;
    }
    const std::optional<Varint> varint = read_length(bytes, p);
    if (!varint) break;
    const std::uint32_t c = varint->value;
    if (c <= 3) {
      ++p;
      continue;
    }
    const std::size_t length = c - 3;
    if (length > n - p) break;
    const bool bundle = has_bundle_marker(bytes, p, varint->length, length);
    split.spans.push_back({p, p + length, varint->length, bundle});
    p += length;
  }
  split.consumed = p;
}

FrameSplit split_stream_frames(ByteView bytes) {
  FrameSplit split;
  split_stream_frames(bytes, split);
  return split;
}

FrameSplit split_bundle_frames(ByteView bytes) {
  FrameSplit split;
  split_bundle_frames(bytes, split);
  return split;
}

std::optional<ByteView> decode_bundle(ByteView content, std::vector<std::uint8_t>& scratch) {
  constexpr std::size_t kHeader = 6;  // FF FF and the 32-bit size
  if (content.size() < kHeader + 1) return std::nullopt;
  const std::uint32_t size = read_le32(content, 2);
  if (size < 1 || size > kMaxBundleSize) return std::nullopt;
  const ByteView block = content.subspan(kHeader);
  if (block.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  if (has_zero_match_offset(block)) return std::nullopt;
  // Growing zero-fills; stale bytes beyond what this block writes are never returned, and with
  // every offset at least 1 a match only reads bytes this call has written.
  if (scratch.size() < size) scratch.resize(size);
  const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                           reinterpret_cast<char*>(scratch.data()),
                                           static_cast<int>(block.size()), static_cast<int>(size));
  if (produced < 0) return std::nullopt;
  return ByteView(scratch.data(), static_cast<std::size_t>(produced));
}

std::optional<std::vector<std::uint8_t>> decode_bundle(ByteView content) {
  std::vector<std::uint8_t> out;
  const std::optional<ByteView> produced = decode_bundle(content, out);
  if (!produced) return std::nullopt;
  out.resize(produced->size());
  return out;
}

namespace detail {

void visit_flat_frames(ByteView bytes, unsigned depth, bool stream_level, FlattenScratch& scratch,
                       FrameVisitor visit, void* context) {
  if (depth > kMaxFlattenDepth) return;
  FrameSplit& split = scratch.split(depth);
  if (stream_level) {
    split_stream_frames(bytes, split);
  } else {
    split_bundle_frames(bytes, split);
  }
  for (const FrameSpan& span : split.spans) {
    if (!span.is_bundle) {
      visit(context, frame_bytes(bytes, span));
      continue;
    }
    // Whatever a bundle at the last level holds would be dropped one level down, so it is not
    // decoded at all.
    if (depth == kMaxFlattenDepth) continue;
    const std::optional<ByteView> decoded =
        decode_bundle(bundle_content(bytes, span), scratch.buffer(depth));
    if (decoded) visit_flat_frames(*decoded, depth + 1, false, scratch, visit, context);
  }
}

}  // namespace detail

void flatten_frames(ByteView bytes, std::vector<std::uint8_t>& out, unsigned depth,
                    bool stream_level, FlattenScratch& scratch) {
  visit_flat_frames(bytes, depth, stream_level, scratch,
                    [&out](ByteView frame) { out.insert(out.end(), frame.begin(), frame.end()); });
}

void flatten_frames(ByteView bytes, std::vector<std::uint8_t>& out, unsigned depth,
                    bool stream_level) {
  FlattenScratch scratch;
  flatten_frames(bytes, out, depth, stream_level, scratch);
}

}  // namespace korvane::capture
