#pragma once
// The one walk over a stream's frames and the bundles nested in them, shared by the stream
// decoder (decode/stream_chunk.h) and the flattener (decode/framing.h). Bundles found at depth
// d (0: the bytes the walk started on) are opened into the scratch's buffer of depth d and
// their frames walked at depth d + 1; bundles at kMaxFlattenDepth and below are not opened,
// nor are bundles that do not decode. Bundles at depth 0 open whatever they declare; deeper
// ones are charged to the scratch's decode budget and not opened once it has no room for them.
//
// The visitor is told, in the order of the bytes:
//   frame(ByteView frame, unsigned depth)   a plain frame, whole
//   before_bundle()                         a bundle frame is about to be opened
//   enter_level(ByteView decoded, unsigned depth), leave_level(same)
//                                           around the frames of an opened bundle
// The scratch gives buffer(unsigned depth) (a std::vector<std::uint8_t>& to decode into)
// and budget() (the DecodeBudget of the walk in progress).

#include <cstddef>
#include <optional>

#include "decode/detail/frame_splitters.h"
#include "decode/framing.h"

namespace korvane::decode {

template <class Scratch, class Visitor>
std::size_t walk_frames(ByteView bytes, unsigned depth, bool stream_level, Scratch& scratch,
                        Visitor& visitor);

// Opens one bundle found at depth, from its FF FF marker to its frame's end. Kept out of line
// so the per-frame path of walk_frames stays small enough to inline.
template <class Scratch, class Visitor>
[[gnu::noinline]] void open_bundle(ByteView content, unsigned depth, Scratch& scratch,
                                   Visitor& visitor) {
  visitor.before_bundle();
  // Whatever a bundle at the last level holds would be dropped one level down, so it is not
  // decoded at all.
  if (depth >= kMaxFlattenDepth) return;
  const std::optional<ByteView> decoded =
      depth == 0 ? decode_bundle(content, scratch.buffer(depth))
                 : decode_nested_bundle(content, scratch.buffer(depth), scratch.budget());
  if (!decoded) return;
  visitor.enter_level(*decoded, depth + 1);
  walk_frames(*decoded, depth + 1, false, scratch, visitor);
  visitor.leave_level(*decoded, depth + 1);
}

// Walks the frames of bytes (split as raw stream bytes when stream_level, else as decoded
// bundle contents) and returns where splitting stopped.
template <class Scratch, class Visitor>
std::size_t walk_frames(ByteView bytes, unsigned depth, bool stream_level, Scratch& scratch,
                        Visitor& visitor) {
  // By value where it can: the frame handlers the visitor calls cannot then change what the
  // walk keeps in registers.
  const auto on_span = [bytes, depth, &scratch, &visitor](const FrameSpan& span) {
    if (span.is_bundle) {
      open_bundle(bundle_content(bytes, span), depth, scratch, visitor);
    } else {
      visitor.frame(frame_bytes(bytes, span), depth);
    }
  };
  return stream_level ? detail::for_each_stream_frame(bytes, on_span)
                      : detail::for_each_bundle_frame(bytes, on_span);
}

}  // namespace korvane::decode
