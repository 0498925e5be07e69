#include "decode/framing.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "decode/bundle_walk.h"
#include "decode/byte_cursor.h"
#include "decode/detail/frame_splitters.h"
#include "decode/lz4_block.h"
#include "logging/logger.h"

namespace korvane::decode {

void split_stream_frames(ByteView bytes, FrameSplit& split) {
  split.spans.clear();
  split.consumed = detail::for_each_stream_frame(
      bytes, [&split](const FrameSpan& span) { split.spans.push_back(span); });
}

void split_bundle_frames(ByteView bytes, FrameSplit& split) {
  split.spans.clear();
  split.consumed = detail::for_each_bundle_frame(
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

// How a bundle is decoded: free, charged to the nested share, or tried by the block search.
enum class Charge { kNone, kNested, kSearch };

std::optional<ByteView> decode_bundle_with(ByteView content, std::vector<std::uint8_t>& scratch,
                                           DecodeBudget* budget, Charge charge) {
  constexpr std::size_t kHeader = 6;  // FF FF and the 32-bit size
  if (content.size() < kHeader + 1) return std::nullopt;
  const std::optional<std::uint32_t> declared = ByteCursor(content, 2).le32();
  if (!declared || *declared < 1 || *declared > kMaxBundleSize) return std::nullopt;
  const ByteView block = content.subspan(kHeader);
  if (block.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  // The block cannot fill more than this, with room to spare for the format's end rules, so a
  // smaller buffer gives the same bytes and the same refusals.
  const std::size_t size = std::min<std::size_t>(*declared, kMaxLz4OutputPerByte * block.size());
  if (charge == Charge::kNested && !budget->take_nested(size)) return std::nullopt;
  // Stale bytes beyond what this block writes are never returned, and with every offset at
  // least 1 (a zero offset is refused) a match only reads bytes this call has written.
  if (scratch.size() < size) scratch.resize(size);
  Lz4Work refused;
  const std::optional<std::size_t> produced =
      decode_lz4_block(block, scratch.data(), size, charge == Charge::kSearch ? &refused : nullptr);
  if (!produced) {
    if (charge == Charge::kSearch) budget->charge_failed_search(refused.read + refused.written);
    return std::nullopt;
  }
  return ByteView(scratch.data(), *produced);
}

}  // namespace

std::optional<ByteView> decode_bundle(ByteView content, std::vector<std::uint8_t>& scratch) {
  return decode_bundle_with(content, scratch, nullptr, Charge::kNone);
}

std::optional<ByteView> decode_nested_bundle(ByteView content, std::vector<std::uint8_t>& scratch,
                                             DecodeBudget& budget) {
  return decode_bundle_with(content, scratch, &budget, Charge::kNested);
}

std::optional<ByteView> decode_embedded_block(ByteView content, std::vector<std::uint8_t>& scratch,
                                              DecodeBudget& budget) {
  return decode_bundle_with(content, scratch, &budget, Charge::kSearch);
}

namespace {

std::optional<std::string> dropped_bundles_message(const DecodeBudget& budget) {
  const std::size_t nested = budget.dropped_nested();
  const std::size_t searches = budget.skipped_searches();
  if (nested == 0 && searches == 0) return std::nullopt;
  std::string reasons;
  if (nested > 0) {
    reasons = fmt::format("{} nested in other bundles, past their decode budget of {} bytes",
                          nested, budget.share());
  }
  if (searches > 0) {
    if (!reasons.empty()) reasons += "; ";
    reasons += fmt::format(
        "{} places not tried as compressed blocks inside plain frames, after failed tries "
        "spent the search's {} bytes",
        searches, budget.share());
  }
  return fmt::format("Dropped {} bundles of a {}-byte chunk: {}", nested + searches,
                     budget.input_size(), reasons);
}

}  // namespace

void log_dropped_bundles(const DecodeBudget& budget) {
  const std::optional<std::string> message = dropped_bundles_message(budget);
  if (!message) return;
  // The flattener is the stream decoder's, and logs as it does.
  static auto& log = logging::logger_for("korvane_dps_meter_lib::capture::stream_processor");
  log.warn("{}", *message);
}

std::optional<std::vector<std::uint8_t>> decode_bundle(ByteView content) {
  std::vector<std::uint8_t> out;
  const std::optional<ByteView> produced = decode_bundle(content, out);
  if (!produced) return std::nullopt;
  out.resize(produced->size());
  return out;
}

namespace {

// The flattener's two outputs as visitors of the bundle walk (decode/bundle_walk.h). A sink is
// told to flush before a bundle is decoded and at the end of each level; until then it may
// keep views of the frames it was given.
struct VisitorSink {
  detail::FrameVisitor visit;
  void* context;
  void frame(ByteView f, unsigned) { visit(context, f); }
  void before_bundle() {}
  void enter_level(ByteView, unsigned) {}
  void leave_level(ByteView, unsigned) {}
  void flush() {}
};

// Frames that follow each other directly are appended as one run.
struct AppendSink {
  std::vector<std::uint8_t>& out;
  const std::uint8_t* run_begin = nullptr;
  const std::uint8_t* run_end = nullptr;

  void frame(ByteView f, unsigned) {
    if (run_begin == run_end || f.data() != run_end) {
      flush();
      run_begin = f.data();
    }
    run_end = f.data() + f.size();
  }
  void before_bundle() { flush(); }
  void enter_level(ByteView, unsigned) {}
  void leave_level(ByteView, unsigned) { flush(); }
  void flush() {
    out.insert(out.end(), run_begin, run_end);
    run_begin = run_end = nullptr;
  }
};

// The walk from depth; deeper than the flattener opens, nothing.
template <class Sink>
void flatten_walk(ByteView bytes, unsigned depth, bool stream_level, FlattenScratch& scratch,
                  Sink& sink) {
  scratch.budget().start(bytes.size());
  if (depth <= kMaxFlattenDepth) walk_frames(bytes, depth, stream_level, scratch, sink);
  sink.flush();
  log_dropped_bundles(scratch.budget());
}

}  // namespace

namespace detail {

void visit_flat_frames(ByteView bytes, unsigned depth, bool stream_level, FlattenScratch& scratch,
                       FrameVisitor visit, void* context) {
  VisitorSink sink{visit, context};
  flatten_walk(bytes, depth, stream_level, scratch, sink);
}

}  // namespace detail

void flatten_frames(ByteView bytes, std::vector<std::uint8_t>& out, unsigned depth,
                    bool stream_level, FlattenScratch& scratch) {
  AppendSink sink{out};
  flatten_walk(bytes, depth, stream_level, scratch, sink);
}

void flatten_frames(ByteView bytes, std::vector<std::uint8_t>& out, unsigned depth,
                    bool stream_level) {
  FlattenScratch scratch;
  flatten_frames(bytes, out, depth, stream_level, scratch);
}

}  // namespace korvane::decode
