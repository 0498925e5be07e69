#include "decode/frame_handlers.h"

#include <optional>

#include "decode/frame_context.h"
#include "decode/frame_name_scan.h"
#include "decode/record_registry.h"
#include "decode/record_rows.h"
#include "wire/byte_cursor.h"

namespace korvane::decode {

using wire::ByteCursor;

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kBeforeOrAfter =
    phase_bit(RecordPhase::kBeforeNameScan) | phase_bit(RecordPhase::kAfterNameScan);

// The frame's code, and where its body starts.
struct FrameHeader {
  std::size_t body = 0;
  std::uint8_t first = 0;
  std::uint8_t second = 0;
};

// The header after a length varint of length_bytes bytes (0: none could be read).
std::optional<FrameHeader> frame_header(Bytes frame, std::size_t length_bytes) {
  if (length_bytes == 0) return std::nullopt;
  ByteCursor c(frame, length_bytes);
  const std::optional<std::uint8_t> first = c.u8();
  const std::optional<std::uint8_t> second = c.u8();
  if (!second) return std::nullopt;
  return FrameHeader{c.position(), *first, *second};
}

// The rows before and after the name scan, and the name scan, of a frame that has any; true
// when one of them took the frame. Out of line: most frames have none, and their path needs
// none of its registers.
[[gnu::noinline]] bool run_frame_rows(StreamProcessor& processor, Bytes frame,
                                      const std::optional<FrameHeader>& header, std::uint8_t phases,
                                      std::uint8_t name_passes) {
  FrameContext context(processor);
  bool taken = false;
  if (phases & phase_bit(RecordPhase::kBeforeNameScan)) {
    taken = run_code_phase<RecordPhase::kBeforeNameScan>(context, frame, header->first,
                                                         header->second, header->body);
  }
  if (name_passes != 0) taken = scan_frame_names(context.store(), frame, name_passes) || taken;
  if (phases & phase_bit(RecordPhase::kAfterNameScan)) {
    taken = run_code_phase<RecordPhase::kAfterNameScan>(context, frame, header->first,
                                                        header->second, header->body) ||
            taken;
  }
  return taken;
}

}  // namespace

void handle_game_frame(StreamProcessor& processor, std::span<const std::uint8_t> frame) {
  if (frame.size() < 3) return;
  // The length varint is read once, for the header and the damage records.
  ByteCursor length(frame);
  const std::size_t length_bytes = length.try_varint() ? length.position() : 0;
  const std::optional<FrameHeader> header = frame_header(frame, length_bytes);

  // Any of these taking the frame keeps it from the over-time fallback.
  FrameContext context(processor);
  bool taken = length_bytes != 0 && run_every_frame_rows(context, frame, length_bytes);
  const std::uint8_t name_passes =
      detail::decoder_state(processor).level_may_name ? frame_name_passes(frame) : 0;
  const std::uint8_t phases = header ? phases_for_code(header->first, header->second) : 0;
  if (name_passes != 0 || (phases & kBeforeOrAfter) != 0) {
    taken = run_frame_rows(processor, frame, header, phases, name_passes) || taken;
  }
  if (taken || (phases & phase_bit(RecordPhase::kOverTimeFallback)) == 0) return;
  run_code_phase<RecordPhase::kOverTimeFallback>(context, frame, header->first, header->second,
                                                 header->body);
}

}  // namespace korvane::decode
