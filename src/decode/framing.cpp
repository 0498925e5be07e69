#include "decode/framing.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "decode/byte_cursor.h"
#include "decode/byte_readers.h"
#include "decode/lz4_block.h"
#include "logging/logger.h"

namespace korvane::decode {
namespace {

// The length varint at p when it is complete, valid and positive as a signed 32-bit value.
// Most frames are short, so the one-byte form is taken without the general loop.
inline std::optional<Varint> read_length(ByteView bytes, std::size_t p) {
  const std::uint8_t first = bytes[p];
  if (first < 0x80) return Varint{first, 1};
  if (bytes.size() - p >= 2 && bytes[p + 1] < 0x80) {
    const std::uint32_t value = (first & 0x7Fu) | static_cast<std::uint32_t>(bytes[p + 1]) << 7;
    if (value == 0) return std::nullopt;
    return Varint{value, 2};
  }
  std::optional<Varint> varint = read_varint(bytes, p);
  if (!varint || static_cast<std::int32_t>(varint->value) <= 0) return std::nullopt;
  return varint;
}

// Bundle marker right after a varint of k bytes, inside a frame of length bytes starting at p.
// k + 1 < length keeps both marker bytes inside the frame.
inline bool has_bundle_marker(ByteView bytes, std::size_t p, std::size_t k, std::size_t length) {
  return k + 1 < length && bytes[p + k] == 0xFF && bytes[p + k + 1] == 0xFF;
}

// Bytes below 4 are skipped one at a time by both splitters: a zero is padding, and 1, 2 or 3
// is a length too short for any frame. Skips a run of them, eight at a time where it can.
inline std::size_t skip_short_bytes(ByteView bytes, std::size_t p) {
  const std::size_t n = bytes.size();
  while (n - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + p, 8);
    if ((word & 0xFCFC'FCFC'FCFC'FCFCull) != 0) break;
    p += 8;
  }
  while (p < n && bytes[p] < 4) ++p;
  return p;
}

// At p starts a run of at least five bytes with the high bit set, so the varint there has an
// invalid fifth byte; so has the one at every later position whose five bytes lie in the run.
// Returns the first position after those, where the run has fewer than five bytes left.
inline std::size_t skip_high_bit_run(ByteView bytes, std::size_t p) {
  const std::size_t n = bytes.size();
  std::size_t end = p + 5;
  while (n - end >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + end, 8);
    if ((word & 0x8080'8080'8080'8080ull) != 0x8080'8080'8080'8080ull) break;
    end += 8;
  }
  while (end < n && bytes[end] >= 0x80) ++end;
  return end - 4;
}

inline bool starts_high_bit_run(ByteView bytes, std::size_t p) {
  if (bytes.size() - p < 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (bytes[p + i] < 0x80) return false;
  }
  return true;
}

// The two splitters hand each frame they find to on_span and return where they stopped.

template <class OnSpan>
std::size_t for_each_stream_frame(ByteView bytes, OnSpan&& on_span) {
  const std::size_t n = bytes.size();
  std::size_t p = 0;
  while (p < n) {
    if (bytes[p] < 4) {
      // Most such bytes stand alone (padding between frames); longer runs go word by word.
      ++p;
      if (p < n && bytes[p] < 4) p = skip_short_bytes(bytes, p);
      continue;
    }
    const std::optional<Varint> varint = read_length(bytes, p);
    if (!varint) {
      // An unreadable varint near the end may still be completed by more data.
      if (n - p < 5) break;
      // 80 00 (a length of zero): the 00 would be skipped next as padding, so both go now.
      if (bytes[p + 1] == 0x00) {
        p += 2;
        // A run of them goes eight bytes at a time while every pair in the step still has
        // five bytes from its start.
        static constexpr std::uint8_t kPairs[8] = {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0};
        while (n - p >= 16 && std::memcmp(bytes.data() + p, kPairs, 8) == 0) p += 8;
        continue;
      }
      p = starts_high_bit_run(bytes, p) ? skip_high_bit_run(bytes, p) : p + 1;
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
      on_span(FrameSpan{p, p + length + 1, varint->length, true});
      p += length + 1;
    } else {
      on_span(FrameSpan{p, p + length, varint->length, false});
      p += length;
    }
  }
  return p;
}

template <class OnSpan>
std::size_t for_each_bundle_frame(ByteView bytes, OnSpan&& on_span) {
  const std::size_t n = bytes.size();
  std::size_t p = 0;
  while (p < n) {
    if (bytes[p] < 4) {
      // Most such bytes stand alone (padding between frames); longer runs go word by word.
      ++p;
      if (p < n && bytes[p] < 4) p = skip_short_bytes(bytes, p);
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
    on_span(FrameSpan{p, p + length, varint->length, bundle});
    p += length;
  }
  return p;
}

}  // namespace

void split_stream_frames(ByteView bytes, FrameSplit& split) {
  split.spans.clear();
  split.consumed = for_each_stream_frame(
      bytes, [&split](const FrameSpan& span) { split.spans.push_back(span); });
}

void split_bundle_frames(ByteView bytes, FrameSplit& split) {
  split.spans.clear();
  split.consumed = for_each_bundle_frame(
      bytes, [&split](const FrameSpan& span) { split.spans.push_back(span); });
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

namespace {

std::optional<ByteView> decode_bundle_with(ByteView content, std::vector<std::uint8_t>& scratch,
                                           DecodeBudget* budget) {
  constexpr std::size_t kHeader = 6;  // FF FF and the 32-bit size
  if (content.size() < kHeader + 1) return std::nullopt;
  const std::optional<std::uint32_t> declared = ByteCursor(content, 2).le32();
  if (!declared || *declared < 1 || *declared > kMaxBundleSize) return std::nullopt;
  const ByteView block = content.subspan(kHeader);
  if (block.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  // The block cannot fill more than this, with room to spare for the format's end rules, so a
  // smaller buffer gives the same bytes and the same refusals.
  const std::size_t size = std::min<std::size_t>(*declared, kMaxLz4OutputPerByte * block.size());
  if (budget != nullptr && !budget->take(size)) return std::nullopt;
  // Stale bytes beyond what this block writes are never returned, and with every offset at
  // least 1 (a zero offset is refused) a match only reads bytes this call has written.
  if (scratch.size() < size) scratch.resize(size);
  const std::optional<std::size_t> produced = decode_lz4_block(block, scratch.data(), size);
  if (!produced) return std::nullopt;
  return ByteView(scratch.data(), *produced);
}

}  // namespace

std::optional<ByteView> decode_bundle(ByteView content, std::vector<std::uint8_t>& scratch) {
  return decode_bundle_with(content, scratch, nullptr);
}

std::optional<ByteView> decode_bundle(ByteView content, std::vector<std::uint8_t>& scratch,
                                      DecodeBudget& budget) {
  return decode_bundle_with(content, scratch, &budget);
}

namespace {

void log_dropped_bundles(const DecodeBudget& budget) {
  if (budget.dropped() == 0) return;
  // The flattener is the stream decoder's, and logs as it does.
  static auto& log = logging::logger_for("korvane_dps_meter_lib::capture::stream_processor");
  log.debug("Dropped {} bundles past the decode budget", budget.dropped());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_bundle(ByteView content) {
  std::vector<std::uint8_t> out;
  const std::optional<ByteView> produced = decode_bundle(content, out);
  if (!produced) return std::nullopt;
  out.resize(produced->size());
  return out;
}

namespace {

// The flattener's walk, shared by its two outputs. A sink takes each plain frame and is told to
// flush before a bundle is decoded and at the end of each level; until then it may keep views
// of the frames it was given.
template <class Sink>
void walk_frames(ByteView bytes, unsigned depth, bool stream_level, FlattenScratch& scratch,
                 Sink& sink);

// Kept out of line so the per-frame path of walk_frames stays small enough to inline.
template <class Sink>
[[gnu::noinline]] void open_bundle(ByteView content, unsigned depth, FlattenScratch& scratch,
                                   Sink& sink) {
  sink.flush();
  // Whatever a bundle at the last level holds would be dropped one level down, so it is not
  // decoded at all.
  if (depth == kMaxFlattenDepth) return;
  const std::optional<ByteView> decoded =
      decode_bundle(content, scratch.buffer(depth), scratch.budget());
  if (decoded) walk_frames(*decoded, depth + 1, false, scratch, sink);
}

template <class Sink>
void walk_frames(ByteView bytes, unsigned depth, bool stream_level, FlattenScratch& scratch,
                 Sink& sink) {
  if (depth > kMaxFlattenDepth) return;
  const auto on_span = [&](const FrameSpan& span) {
    if (span.is_bundle) {
      open_bundle(bundle_content(bytes, span), depth, scratch, sink);
    } else {
      sink.frame(frame_bytes(bytes, span));
    }
  };
  if (stream_level) {
    for_each_stream_frame(bytes, on_span);
  } else {
    for_each_bundle_frame(bytes, on_span);
  }
  sink.flush();
}

struct VisitorSink {
  detail::FrameVisitor visit;
  void* context;
  void frame(ByteView f) { visit(context, f); }
  void flush() {}
};

// Frames that follow each other directly are appended as one run.
struct AppendSink {
  std::vector<std::uint8_t>& out;
  const std::uint8_t* run_begin = nullptr;
  const std::uint8_t* run_end = nullptr;

  void frame(ByteView f) {
    if (run_begin == run_end || f.data() != run_end) {
      flush();
      run_begin = f.data();
    }
    run_end = f.data() + f.size();
  }
  void flush() {
    out.insert(out.end(), run_begin, run_end);
    run_begin = run_end = nullptr;
  }
};

}  // namespace

namespace detail {

void visit_flat_frames(ByteView bytes, unsigned depth, bool stream_level, FlattenScratch& scratch,
                       FrameVisitor visit, void* context) {
  VisitorSink sink{visit, context};
  scratch.budget().start(bytes.size());
  walk_frames(bytes, depth, stream_level, scratch, sink);
  log_dropped_bundles(scratch.budget());
}

}  // namespace detail

void flatten_frames(ByteView bytes, std::vector<std::uint8_t>& out, unsigned depth,
                    bool stream_level, FlattenScratch& scratch) {
  AppendSink sink{out};
  scratch.budget().start(bytes.size());
  walk_frames(bytes, depth, stream_level, scratch, sink);
  log_dropped_bundles(scratch.budget());
}

void flatten_frames(ByteView bytes, std::vector<std::uint8_t>& out, unsigned depth,
                    bool stream_level) {
  FlattenScratch scratch;
  flatten_frames(bytes, out, depth, stream_level, scratch);
}

}  // namespace korvane::decode
