#pragma once
// The game's frame format: a LEB128 length c, then c - 3 bytes counted from the length's
// first byte (two code bytes and a body). A frame whose code is FF FF is an LZ4 bundle holding
// further frames; on the raw stream a bundle is one byte longer (c - 2), inside decoded bundle
// contents it is not. Zero bytes between frames are padding.
//
// Everything here works on views of the caller's bytes and never reads past a bound it did
// not test; malformed input yields fewer frames, never an error.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace korvane::decode {

using ByteView = std::span<const std::uint8_t>;

// One frame found by a splitter; offsets into the buffer that was split.
struct FrameSpan {
  std::size_t start = 0;          // first byte of the length varint
  std::size_t end = 0;            // one past the frame's last byte
  std::size_t header_length = 0;  // bytes of the length varint, 1..5
  bool is_bundle = false;         // FF FF follows the varint
  bool operator==(const FrameSpan&) const = default;
};

struct FrameSplit {
  std::vector<FrameSpan> spans;
  // Where splitting stopped: everything before is frames or skipped bytes, everything from
  // here on is the start of a frame that is not complete yet.
  std::size_t consumed = 0;
};

// Frames above this size that run past the data are treated as junk rather than awaited.
inline constexpr std::size_t kMaxAwaitedFrameLength = 16'384;
// Largest length value a raw-stream frame may carry.
inline constexpr std::uint32_t kMaxStreamLengthValue = 65'538;
// Largest decompressed size a bundle may declare.
inline constexpr std::uint32_t kMaxBundleSize = 1'000'000;
// Bundles nested deeper than this below the first call are dropped by the flattener.
inline constexpr unsigned kMaxFlattenDepth = 4;

// An LZ4 block never yields more than 255 bytes for each of its own bytes: a match sequence
// of k bytes copies at most 255 * k - 746, and literals are copied one for one. A bundle is
// decoded into (and charged) no more than that, whatever size it declares.
inline constexpr std::size_t kMaxLz4OutputPerByte = 255;

// What one top-level call (one stream chunk, one flatten) may spend beyond the bundles of the
// stream itself. Every bundle found in the bytes the call started on is opened whatever it
// declares: one bundle decodes to at most 1 000 000 bytes and 255 bytes per byte of its own,
// so those cost in proportion to the input. What nesting multiplies is bounded here:
// - bundles inside bundles are charged, before they are decoded, the size they are decoded
//   into, and are dropped unopened once their share is spent;
// - the search for compressed blocks inside plain frames is charged what each of its failed
//   tries cost (the bytes the block decoder read and wrote before it refused), and stops
//   trying once its share is spent; a block that decodes costs nothing, as the search goes on
//   past its end.
// Each share is the larger of 16 KiB and 16 bytes per input byte: in proportion to the input,
// so a hostile chunk costs a few times what a real one of its size does; 16 is far above the
// ratio of real game data, and the floor lets a small chunk open a nested bundle as large as
// the largest frame the stream waits for.
inline constexpr std::size_t kMinDecodeBudget = kMaxAwaitedFrameLength;
inline constexpr std::size_t kDecodeBudgetPerInputByte = 16;

class DecodeBudget {
 public:
  // A fresh budget for a top-level call on input_size bytes.
  void start(std::size_t input_size) {
    input_size_ = input_size;
    share_ = input_size > kMinDecodeBudget / kDecodeBudgetPerInputByte
                 ? input_size * kDecodeBudgetPerInputByte
                 : kMinDecodeBudget;
    nested_left_ = share_;
    search_left_ = share_;
    dropped_nested_ = 0;
    skipped_searches_ = 0;
  }
  // Takes size bytes for a nested bundle; false (and one more drop) when they are not left.
  bool take_nested(std::size_t size) {
    if (size > nested_left_) {
      ++dropped_nested_;
      return false;
    }
    nested_left_ -= size;
    return true;
  }
  // True while the block search may try a place; false (and one more place skipped) once its
  // failed tries spent its share.
  bool may_search() {
    if (search_left_ > 0) return true;
    ++skipped_searches_;
    return false;
  }
  // What a failed try of the block search cost.
  void charge_failed_search(std::size_t work) { search_left_ -= std::min(work, search_left_); }

  std::size_t input_size() const { return input_size_; }
  // Each share's size.
  std::size_t share() const { return share_; }
  std::size_t dropped_nested() const { return dropped_nested_; }
  std::size_t skipped_searches() const { return skipped_searches_; }

 private:
  std::size_t input_size_ = 0;
  std::size_t share_ = kMinDecodeBudget;
  std::size_t nested_left_ = kMinDecodeBudget;
  std::size_t search_left_ = kMinDecodeBudget;
  std::size_t dropped_nested_ = 0;
  std::size_t skipped_searches_ = 0;
};

// Logs at WARN, in one line, what a call whose budget this was dropped: the nested bundles it
// refused and the places its block search did not try, with the counts and the reasons.
// Nothing when it dropped nothing.
void log_dropped_bundles(const DecodeBudget& budget);

// The whole frame, length varint included.
inline ByteView frame_bytes(ByteView bytes, const FrameSpan& span) {
  return bytes.subspan(span.start, span.end - span.start);
}
// A bundle's content: from its FF FF marker to the frame's end.
inline ByteView bundle_content(ByteView bytes, const FrameSpan& span) {
  return bytes.subspan(span.start + span.header_length, span.end - span.start - span.header_length);
}

// Resynchronising splitter for raw stream bytes: bytes that cannot start a plausible frame
// are skipped one at a time; an incomplete frame at the end stops it.
FrameSplit split_stream_frames(ByteView bytes);
// Strict splitter for decoded bundle contents: stops at the first invalid or incomplete frame.
FrameSplit split_bundle_frames(ByteView bytes);
// The same, reusing split's storage (its previous spans are replaced).
void split_stream_frames(ByteView bytes, FrameSplit& split);
void split_bundle_frames(ByteView bytes, FrameSplit& split);

// Decompresses a bundle's content (FF FF, 32-bit little-endian size, one LZ4 block). Returns
// the bytes produced, which may be fewer than the declared size; none when the content is
// shorter than 7 bytes, the size is outside 1..1 000 000 or the block is malformed. The
// output buffer is the declared size or kMaxLz4OutputPerByte times the block, the smaller.
std::optional<std::vector<std::uint8_t>> decode_bundle(ByteView content);
// The same into a buffer the caller keeps between calls; the result views scratch and stays
// valid until scratch is next used. Earlier contents of scratch never reach the result.
std::optional<ByteView> decode_bundle(ByteView content, std::vector<std::uint8_t>& scratch);
// The same for a bundle inside a bundle: the output size is charged to budget's nested share
// first; none when that is spent.
std::optional<ByteView> decode_nested_bundle(ByteView content, std::vector<std::uint8_t>& scratch,
                                             DecodeBudget& budget);
// The same for a block the search inside plain frames found: nothing is charged when it
// decodes, and what a refused block cost goes to budget's search share (which the search asks,
// with may_search, before it tries a place).
std::optional<ByteView> decode_embedded_block(ByteView content, std::vector<std::uint8_t>& scratch,
                                              DecodeBudget& budget);

// Working storage of the flattener: one decode buffer per nesting level. Reusing one across
// calls saves allocations; its contents carry nothing between calls.
class FlattenScratch {
 public:
  std::vector<std::uint8_t>& buffer(unsigned depth) { return buffers_[depth]; }
  // The budget of the call in progress; each top-level call starts it afresh.
  DecodeBudget& budget() { return budget_; }

 private:
  std::array<std::vector<std::uint8_t>, kMaxFlattenDepth> buffers_;
  DecodeBudget budget_;
};

namespace detail {
using FrameVisitor = void (*)(void* context, ByteView frame);
void visit_flat_frames(ByteView bytes, unsigned depth, bool stream_level, FlattenScratch& scratch,
                       FrameVisitor visit, void* context);
}  // namespace detail

// Calls on_frame(ByteView) with every plain frame reachable from bytes, in order, bundles
// opened (split as raw stream bytes when stream_level, else as bundle contents). Bundles that
// do not decode, bundles opened below depth kMaxFlattenDepth and nested bundles past the
// call's decode budget (logged at WARN) contribute nothing.
template <class OnFrame>
void visit_flat_frames(ByteView bytes, unsigned depth, bool stream_level, FlattenScratch& scratch,
                       OnFrame&& on_frame) {
  using Fn = std::remove_reference_t<OnFrame>;
  detail::visit_flat_frames(
      bytes, depth, stream_level, scratch,
      [](void* context, ByteView frame) { (*static_cast<Fn*>(context))(frame); },
      const_cast<void*>(static_cast<const void*>(&on_frame)));
}

// Appends every plain frame reachable from bytes, whole, to out (see visit_flat_frames).
void flatten_frames(ByteView bytes, std::vector<std::uint8_t>& out, unsigned depth,
                    bool stream_level);
void flatten_frames(ByteView bytes, std::vector<std::uint8_t>& out, unsigned depth,
                    bool stream_level, FlattenScratch& scratch);

}  // namespace korvane::decode
