#pragma once
// The chunk driver: splits buffered stream bytes into frames, opens bundles, hands every
// plain frame to the frame handlers, looks for compressed blocks inside long plain frames,
// and runs the whole-chunk record scanners. Live capture feeds it through an accumulator;
// replays call process_stream_chunk on each logged payload directly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "decode/packet_accumulator.h"
#include "decode/stream_processor.h"

namespace korvane::decode {

// Decodes every complete frame at the start of bytes and returns how many bytes are done
// with; the bytes from there on start a frame that is not complete yet. The scanners see all
// of bytes, the incomplete tail included.
std::size_t process_stream_chunk(StreamProcessor& processor, std::span<const std::uint8_t> bytes);
// The same for bytes that lie inside owner, which the events' frame texts keep in place of a
// copy of the bytes.
std::size_t process_stream_chunk(StreamProcessor& processor, std::span<const std::uint8_t> bytes,
                                 std::shared_ptr<const std::vector<std::uint8_t>> owner);

// One bundle found in the stream, from its FF FF marker to the frame's end. Nested bundles
// are opened down to the fourth level; deeper ones are dropped. Each call (and each
// process_stream_chunk) has its own decode budget for nested bundles and for the search inside
// plain frames (decode/framing.h); what it drops past that is logged at WARN, once per call.
void process_bundle(StreamProcessor& processor, std::span<const std::uint8_t> content);

// Appends bytes to the connection's buffer and decodes what is complete, keeping the
// incomplete tail for the next payload. True when the first pass consumed anything.
bool accumulator_feed(PacketAccumulator& accumulator, std::span<const std::uint8_t> bytes,
                      StreamProcessor& processor);

}  // namespace korvane::decode
