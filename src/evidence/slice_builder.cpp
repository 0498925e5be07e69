/*
 * Pushes each captured packet into the reassembly buffer of its stream label, splits off the whole
 * frames and passes them to SliceBuild, which keeps, rescues or drops them and blinds the bytes it
 * emits. Packets outside the time window take the same path and are discarded only afterwards,
 * because a later frame may start in their bytes; their frames therefore count in the slice's
 * statistics too. Once the packets are through, the output is searched for known names, and then
 * the name table is completed and trimmed. A failure at that stage returns an error instead of a
 * partial slice.
 */
#include "evidence/slice_builder.h"

#include <fmt/format.h>

#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "decode/packet_accumulator.h"
#include "evidence/salvage_records.h"
#include "evidence/slice_frames.h"
#include "evidence/slice_rewriter.h"
#include "wire/frame_head.h"
#include "wire/framing.h"

namespace korvane::evidence {
namespace {

// A top-level bundle's content has depth 1, so contents at depths 1 to 4 are read and a fifth
// level contributes nothing.
constexpr unsigned kMaxBundleDepth = 4;

// Overflow needs two operands of the same sign, so the sign of b alone picks the limit. A start
// time near the minimum then gives a window open to the past instead of a bound wrapped into the
// far future.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::min()
                 : std::numeric_limits<std::int64_t>::max();
  }
  return sum;
}

// The difference of two 64-bit times may not fit 64 bits, hence the 128-bit step before clamping.
// A packet at 940'000 with a start of 1'000'000 gives -60'000.
std::int32_t time_offset(std::int64_t time_ms, std::int64_t start_ms) {
  const __int128 offset = static_cast<__int128>(time_ms) - start_ms;
  if (offset < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (offset > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(offset);
}

class SliceBuild {
 public:
  explicit SliceBuild(const SliceNames& names)
      : rewriter_(prepare_slice_rewriter(names, slice_.names)) {}

  EvidenceSlice& slice() { return slice_; }
  const SliceRewriter& rewriter() const { return rewriter_; }

  // The output frames of one top-level frame of a stream.
  void stream_frame(wire::ByteView bytes, const wire::FrameSpan& span, bool context,
                    std::vector<Bytes>& out) {
    if (span.is_bundle) {
      const std::optional<std::vector<std::uint8_t>> decoded =
          wire::decode_bundle(wire::bundle_content(bytes, span));
      // A bundle that cannot be decoded is dropped alone; the stream's following frames are still
      // handled.
      if (!decoded) return;
      ++slice_.bundles_decoded;
      Bytes content = rewrite_bundle_content(*decoded, 1, context);
      if (content.empty()) return;
      if (std::optional<Bytes> frame = rebuilt_bundle_frame(content)) {
        out.push_back(std::move(*frame));
      }
      return;
    }
    plain_frame(wire::frame_bytes(bytes, span), context, false,
                [&out](Bytes&& frame) { out.push_back(std::move(frame)); });
  }

 private:
  // A bundle's decoded content, with nested bundles flattened into it.
  Bytes rewrite_bundle_content(wire::ByteView content, unsigned depth, bool context) {
    Bytes rebuilt;
    if (depth > kMaxBundleDepth) return rebuilt;
    const wire::FrameSplit split = wire::split_bundle_frames(content);
    for (const wire::FrameSpan& span : split.spans) {
      if (span.is_bundle) {
        const std::optional<std::vector<std::uint8_t>> inner =
            wire::decode_bundle(wire::bundle_content(content, span));
        if (!inner) continue;
        ++slice_.bundles_decoded;
        // The inner bundle's kept frames join the outer content uncompressed, so the single
        // compression in stream_frame covers all levels.
        const Bytes flattened = rewrite_bundle_content(*inner, depth + 1, context);
        rebuilt.insert(rebuilt.end(), flattened.begin(), flattened.end());
        continue;
      }
      plain_frame(wire::frame_bytes(content, span), context, true, [&rebuilt](Bytes&& frame) {
        rebuilt.insert(rebuilt.end(), frame.begin(), frame.end());
      });
    }
    return rebuilt;
  }

  template <class Emit>
  void plain_frame(wire::ByteView frame, bool context, bool in_bundle, Emit&& emit) {
    ++slice_.frames_seen;
    slice_.bytes_seen += frame.size();
    const wire::FrameHead head = wire::read_frame_head(frame);
    if (head.code && is_evidence_code(static_cast<std::uint8_t>(*head.code >> 8),
                                      static_cast<std::uint8_t>(*head.code), context)) {
      // The view points into the stream buffer or a decoded bundle, so the frame is copied before
      // it is rewritten in place.
      Bytes kept(frame.begin(), frame.end());
      slice_.names_blinded += rewrite_slice_packet(rewriter_, kept);
      ++slice_.frames_kept;
      slice_.bytes_kept += kept.size();
      emit(std::move(kept));
      return;
    }
    // A rescued piece adds to bytes_kept but not to frames_kept, which counts frames kept whole.
    const auto rescue = [&](Bytes&& rescued) {
      slice_.names_blinded += rewrite_slice_packet(rewriter_, rescued);
      slice_.bytes_kept += rescued.size();
      emit(std::move(rescued));
    };
    // Markers are taken only from bundled frames outside the context period, and go out ahead of
    // the records salvaged from the same frame.
    if (in_bundle && !context && head.readable) {
      if (std::optional<Bytes> marker = marker_record(frame, head)) rescue(std::move(*marker));
    }
    for (Bytes& salvaged : salvage_records(frame, context)) rescue(std::move(salvaged));
  }

  // Must stay declared before rewriter_: members are initialised in declaration order, and
  // preparing the rewriter writes into slice_.names.
  EvidenceSlice slice_;
  SliceRewriter rewriter_;
};

// The byte length of the first known name (in name order) still readable in the slice.
std::optional<std::size_t> surviving_name(const EvidenceSlice& slice,
                                          const SliceRewriter& rewriter) {
  const std::vector<NameReplacement>& names = rewriter.replacements;
  if (names.empty()) return std::nullopt;
  // The lowest index found so far; names.size() means none. Each packet is searched only for names
  // below it: after a hit at index 5, the next packet is tested for 0 to 4.
  std::size_t first = names.size();
  std::vector<std::uint8_t> flat;
  wire::FlattenScratch scratch;
  for (const SlicePacket& packet : slice.packets) {
    flat.clear();
    flat.reserve(packet.bytes.size() * 2);
    // A bundle holds its frames compressed, where a plain byte search could miss a name, so the
    // search runs on the flattened bytes.
    wire::flatten_frames(packet.bytes, flat, 0, true, scratch);
    const std::string_view text(reinterpret_cast<const char*>(flat.data()), flat.size());
    for (std::size_t i = 0; i < first; ++i) {
      if (text.find(names[i].name) != std::string_view::npos) {
        first = i;
        break;
      }
    }
    if (first == 0) break;
  }
  if (first == names.size()) return std::nullopt;
  return names[first].name.size();
}

}  // namespace

std::string EvidenceSliceError::message() const {
  switch (kind) {
    case Kind::NameSurvivedBlinding:
      return fmt::format("a character name ({} bytes) survived blinding; slice discarded", count);
    case Kind::NoAllowlistedPackets:
      return "no allowlisted packets in the fight window";
    case Kind::TooManyNames:
      return fmt::format("the slice would name {} characters, more than the {} it can hold", count,
                         kMaxSliceNames);
  }
  return {};
}

EvidenceSliceResult build_evidence_slice(std::span<const capture::JournalEntry> packets,
                                         std::int64_t fight_start_ms, std::int64_t fight_end_ms,
                                         const SliceNames& names) {
  SliceBuild build(names);
  EvidenceSlice& slice = build.slice();
  const std::int64_t context_start = saturating_add(fight_start_ms, -kContextLeadMs);
  const std::int64_t damage_start = saturating_add(fight_start_ms, -kDamageLeadMs);
  const std::int64_t end_bound = saturating_add(fight_end_ms, kTrailMs);

  std::unordered_map<std::string, decode::PacketAccumulator> streams;
  wire::FrameSplit split;
  std::vector<Bytes> out;
  for (const capture::JournalEntry& packet : packets) {
    decode::PacketAccumulator& accumulator = streams[packet.label];
    decode::accumulator_push(accumulator, packet.bytes);
    const wire::ByteView bytes = accumulator.bytes();
    wire::split_stream_frames(bytes, split);
    // A frame takes the time of the packet that completes it. With a fight start of 2'000'000, a
    // packet at 1'939'999 is context and one at 1'940'000 is not.
    const bool context = packet.time_ms < damage_start;
    out.clear();
    for (const wire::FrameSpan& span : split.spans) build.stream_frame(bytes, span, context, out);
    // The spans refer to the accumulator's bytes, so these are released only after the frames have
    // been copied into out.
    accumulator.consume(split.consumed);

    if (packet.time_ms < context_start || packet.time_ms > end_bound) continue;
    const std::int32_t offset = time_offset(packet.time_ms, fight_start_ms);
    for (Bytes& frame : out) {
      if (frame.size() > kMaxSlicePayloadBytes) {
        ++slice.oversize_frames_dropped;
        continue;
      }
      slice.packets.push_back({offset, std::move(frame)});
    }
  }

  if (slice.packets.empty())
    return EvidenceSliceError{EvidenceSliceError::Kind::NoAllowlistedPackets};
  if (std::optional<std::size_t> length = surviving_name(slice, build.rewriter())) {
    return EvidenceSliceError{EvidenceSliceError::Kind::NameSurvivedBlinding, *length};
  }
  merge_further_names(build.rewriter(), slice.names);
  // Runs before the count check, so entries with overlong pseudonyms do not use up the limit.
  std::erase_if(slice.names, [&slice](const auto& entry) {
    if (entry.first.size() <= kMaxPseudonymBytes) return false;
    ++slice.oversize_names_dropped;
    return true;
  });
  if (slice.names.size() > kMaxSliceNames) {
    return EvidenceSliceError{EvidenceSliceError::Kind::TooManyNames, slice.names.size()};
  }
  // slice is a reference into build, so without the move the whole slice would be copied into the
  // result.
  return std::move(slice);
}

}  // namespace korvane::evidence
