#include "decode/stream_chunk.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "decode/damage_batch.h"
#include "decode/detail/pattern_scans.h"
#include "decode/entity_bounds.h"
#include "decode/frame_context.h"
#include "decode/frame_handlers.h"
#include "decode/frame_name_scan.h"
#include "decode/record_registry.h"
#include "decode/record_rows.h"
#include "i18n/skill_codes.h"
#include "store/data_storage.h"
#include "wire/bundle_walk.h"
#include "wire/byte_cursor.h"
#include "wire/byte_readers.h"
#include "wire/byte_search.h"
#include "wire/framing.h"

namespace korvane::decode {

using wire::ByteCursor;
using wire::decode_embedded_block;
using wire::DecodeBudget;
using wire::log_dropped_bundles;
using wire::walk_frames;

namespace {

using Bytes = std::span<const std::uint8_t>;

// Plain frames shorter than this are not searched for compressed blocks.
constexpr std::size_t kMinBlockHostFrame = 10;
// At most this much of the decode buffers may wait with a chunk's events for the store.
constexpr std::size_t kMaxLentDecodeBytes = std::size_t{4} << 20;

// A skill announced inside a bundle for one entity: 08, 3B or 3D, 38 00 00, then later 38,
// the entity and a known skill code. Damage records with the placeholder skill take it.
void find_skill_hint(StreamProcessor& processor, Bytes frame) {
  ByteCursor header(frame);
  if (!header.varint()) return;
  const Bytes body = frame.subspan(header.position());
  const std::size_t n = body.size();
  const std::size_t w = detail::skill_hint_start(body);
  if (w >= n) return;
  const std::size_t q = wire::find_byte(body, w + 5, n, 0x38);
  if (q + 2 >= n) return;
  ByteCursor c(body, q + 1);
  const std::optional<std::uint32_t> entity = c.varint();
  if (!entity || *entity < kMinEntity || c.remaining() < 4) return;
  // One byte on, a four-byte code, or the three bytes there when four do not remain.
  c.skip(1);
  ByteCursor three = c;
  std::optional<std::uint32_t> candidates[2];
  candidates[0] = c.le32();
  const std::optional<std::uint16_t> low = three.le16();
  const std::optional<std::uint8_t> high = three.u8();
  if (!three.ok()) return;
  candidates[1] = *low | static_cast<std::uint32_t>(*high) << 16;
  i18n::SkillCodeCache& skill_codes = detail::decoder_state(processor).skill_codes;
  for (const std::optional<std::uint32_t>& candidate : candidates) {
    if (!candidate || !skill_codes.is_known(processor.skill_names, *candidate)) continue;
    processor.skill_hint_set = 1;
    processor.hint_entity = static_cast<std::int32_t>(*entity);
    processor.hint_skill = skill_codes.canonical(processor.skill_names, *candidate);
    return;
  }
}

// The size of the block at i of a frame behind a bundle length of value length, which counts
// overhead more bytes than the block; 0 when there is no such block.
[[gnu::always_inline]] inline std::size_t block_size_at(Bytes frame, std::size_t i,
                                                        std::uint32_t length,
                                                        std::uint32_t overhead) {
  if (length < 5 || i + (length - overhead) > frame.size()) return 0;
  return length - overhead;
}

// A block found inside a plain frame, decoded into buffer and scanned; false when it does not
// decode.
[[gnu::always_inline]] inline bool open_embedded_block(StreamProcessor& processor,
                                                       std::vector<std::uint8_t>& buffer,
                                                       Bytes block) {
  const std::optional<Bytes> decoded = decode_embedded_block(
      block, buffer, detail::decoder_state(processor).bundle_scratch.budget());
  if (!decoded) return false;
  FrameContext context(processor);
  run_whole_chunk_scanners<ScanScope::kEmbeddedBlock>(context, *decoded);
  return true;
}

// A compressed block inside a plain frame starts at an FF FF pair behind the bundle length
// the stream would carry (one to three bytes). Tries the lengths longest first; the length of
// the block that decoded, or absent.
[[gnu::always_inline]] inline std::optional<std::size_t> try_embedded_block(
    StreamProcessor& processor, Bytes frame, std::size_t i) {
  // Every length ends in a byte without the high bit.
  const std::uint8_t last = ByteCursor(frame, i).behind(1).value_or(0x80);
  if (last >= 0x80) return std::nullopt;
  // The block sizes of a three-, a two- and a one-byte length, as far as there are such.
  std::array<std::size_t, 3> sizes{};
  if (const std::optional<std::uint32_t> length = wire::varint_ending_at(frame, i, 3)) {
    sizes[0] = block_size_at(frame, i, *length, 5);
  }
  if (const std::optional<std::uint32_t> length = wire::varint_ending_at(frame, i, 2)) {
    sizes[1] = block_size_at(frame, i, *length, 4);
  }
  if (last >= 5) sizes[2] = block_size_at(frame, i, last, 3);
  if (sizes == std::array<std::size_t, 3>{}) return std::nullopt;
  BundleScratch& scratch = detail::decoder_state(processor).bundle_scratch;
  if (!scratch.budget().may_search()) return std::nullopt;
  for (const std::size_t size : sizes) {
    if (size != 0 &&
        open_embedded_block(processor, scratch.search_buffer(), frame.subspan(i, size)))
      return size;
  }
  return std::nullopt;
}

void search_embedded_blocks(StreamProcessor& processor, Bytes frame) {
  const std::size_t n = frame.size();
  if (n < 9) return;
  // Every i with i + 8 < n is tried, its first FF found with memchr; a block that decoded is
  // passed over whole.
  for (std::size_t i = wire::find_byte(frame, 1, n - 8, 0xFF); i + 8 < n;) {
    std::size_t next = i + 1;
    if (ByteCursor(frame, i).next_is(0xFF, 0xFF)) {
      if (const std::optional<std::size_t> size = try_embedded_block(processor, frame, i)) {
        next = i + *size;
      }
    }
    i = wire::find_byte(frame, next, n - 8, 0xFF);
  }
}

// The stream decoder as the visitor (and scratch) of the bundle walk (wire/bundle_walk.h):
// frames of the stream itself go to the frame handlers and are searched for compressed
// blocks; frames of a bundle are searched for a skill hint and go to the frame handlers; each
// opened level is looked at whole first and scanned whole last.
class ChunkWalk {
 public:
  explicit ChunkWalk(StreamProcessor& processor)
      : processor_(processor), state_(detail::decoder_state(processor)) {}

  // A level's buffer, replaced when the frame texts of waiting events hold it. Those events go
  // to the store (releasing what they hold) before the buffers lent to them pass
  // kMaxLentDecodeBytes, since the stream's own bundles open however large they are.
  std::vector<std::uint8_t>& buffer(unsigned depth) {
    BundleScratch& scratch = state_.bundle_scratch;
    lent_bytes_ += scratch.lent_bytes(depth);
    if (lent_bytes_ > kMaxLentDecodeBytes) {
      flush_damage_events(processor_);
      lent_bytes_ = 0;
    }
    return scratch.buffer(depth);
  }
  DecodeBudget& budget() { return state_.bundle_scratch.budget(); }

  void frame(Bytes frame, unsigned depth) {
    if (depth == 0) {
      handle_game_frame(processor_, frame);
      if (frame.size() >= kMinBlockHostFrame) search_embedded_blocks(processor_, frame);
      return;
    }
    if (state_.open_levels[depth].may_hint) find_skill_hint(processor_, frame);
    handle_game_frame(processor_, frame);
  }
  void before_bundle() {}
  // A level's frames lie in the buffer of the depth above it. One look at the whole level: a
  // frame inside it holds a skill hint, or bytes a name pass needs, only when the level does.
  // Few levels hold either.
  void enter_level(Bytes decoded, unsigned depth) {
    detail::OpenLevel& level = state_.open_levels[depth];
    level.outer_region = std::exchange(
        state_.frame_region, FrameRegion(decoded, state_.bundle_scratch.kept_buffer(depth - 1)));
    processor_.clear_skill_hint();
    level.may_hint = detail::skill_hint_start(decoded) < decoded.size();
    level.outer_may_name = std::exchange(state_.level_may_name, frame_name_passes(decoded) != 0);
  }
  // The level's own records, found by the whole-chunk scanners.
  void leave_level(Bytes decoded, unsigned depth) {
    detail::OpenLevel& level = state_.open_levels[depth];
    state_.level_may_name = level.outer_may_name;
    FrameContext context(processor_);
    run_whole_chunk_scanners<ScanScope::kBundleLevel>(context, decoded);
    processor_.clear_skill_hint();
    state_.frame_region = std::move(level.outer_region);
  }

 private:
  StreamProcessor& processor_;
  detail::DecoderState& state_;
  std::size_t lent_bytes_ = 0;
};

// For the length of a top-level call: one clock reading for its events, the bytes its frames
// lie in, and its events batched.
class ChunkScope {
 public:
  ChunkScope(StreamProcessor& processor, FrameRegion region)
      : processor_(processor),
        state_(detail::decoder_state(processor)),
        in_chunk_(std::exchange(state_.in_chunk, true)),
        clock_(std::exchange(state_.chunk_clock, std::nullopt)),
        region_(std::exchange(state_.frame_region, std::move(region))),
        level_may_name_(std::exchange(state_.level_may_name, true)) {}
  ~ChunkScope() {
    // Normally every event has gone by now; on the way out of an exception the ones decoded
    // still go, as they would have one by one.
    try {
      flush_damage_events(processor_);
    } catch (...) {
      state_.pending_events.clear();
      state_.pending_heals.clear();
      state_.pending_hp_updates.clear();
    }
    state_.in_chunk = in_chunk_;
    state_.chunk_clock = clock_;
    state_.frame_region = std::move(region_);
    state_.level_may_name = level_may_name_;
  }
  ChunkScope(const ChunkScope&) = delete;
  ChunkScope& operator=(const ChunkScope&) = delete;

 private:
  StreamProcessor& processor_;
  detail::DecoderState& state_;
  bool in_chunk_;
  std::optional<std::int64_t> clock_;
  FrameRegion region_;
  bool level_may_name_;
};

std::size_t process_chunk_in(StreamProcessor& processor, Bytes bytes, FrameRegion region) {
  const ChunkScope scope(processor, std::move(region));
  BundleScratch& scratch = detail::decoder_state(processor).bundle_scratch;
  scratch.budget().start(bytes.size());
  ChunkWalk walk(processor);
  const std::size_t consumed = walk_frames(bytes, 0, true, walk, walk);
  FrameContext context(processor);
  run_whole_chunk_scanners<ScanScope::kStreamChunk>(context, bytes);
  flush_damage_events(processor);
  log_dropped_bundles(scratch.budget());
  return consumed;
}

}  // namespace

std::size_t process_stream_chunk(StreamProcessor& processor, std::span<const std::uint8_t> bytes) {
  return process_chunk_in(processor, bytes, FrameRegion(bytes));
}

std::size_t process_stream_chunk(StreamProcessor& processor, std::span<const std::uint8_t> bytes,
                                 std::shared_ptr<const std::vector<std::uint8_t>> owner) {
  if (!owner) return process_stream_chunk(processor, bytes);
  return process_chunk_in(processor, bytes, FrameRegion(bytes, std::move(owner)));
}

bool accumulator_feed(PacketAccumulator& accumulator, std::span<const std::uint8_t> bytes,
                      StreamProcessor& processor) {
  accumulator_push(accumulator, bytes);
  bool first = true;
  bool decoded = false;
  while (!accumulator.empty()) {
    const std::size_t consumed =
        process_stream_chunk(processor, accumulator.bytes(), accumulator.kept_buffer());
    if (first) decoded = consumed > 0;
    first = false;
    if (consumed == 0) break;
    if (consumed >= accumulator.size()) {
      accumulator.consume(accumulator.size());
      break;
    }
    accumulator.consume(consumed);
  }
  return decoded;
}

}  // namespace korvane::decode
