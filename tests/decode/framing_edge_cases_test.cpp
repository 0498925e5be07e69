// The framing rules where an off-by-one changes what the decoders see, as one table: each row
// runs one operation and describes its result as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/hex_dump.h"
#include "decode/packet_accumulator.h"
#include "support/frames.h"
#include "support/log_capture.h"
#include "wire/framing.h"

namespace korvane::decode {

using wire::decode_bundle;
using wire::flatten_frames;
using wire::FrameSpan;
using wire::FrameSplit;
using wire::split_bundle_frames;
using wire::split_stream_frames;

namespace {

using korvane::testing::Bytes;
using korvane::testing::concat;
using korvane::testing::frame;
using korvane::testing::frame_of;
using korvane::testing::hex;
using korvane::testing::LogCapture;
using korvane::testing::nested_bundle;
using korvane::testing::zeros;

// Drives the wire framing functions and the packet accumulator through one text-in, text-out path.
// A table row names an operation, its input bytes and the exact text expected; run() picks the
// call for that operation, and describe() or describe_push() turns a structured result into a
// string. Comparing whole strings means that one row pins frame bounds, header lengths, the
// consumed count and logged lines together. Rows share no state, since each call builds its own
// output buffer or accumulator. A new operation needs an enumerator here and a case in run().
enum class Op { StreamSplit, BundleSplit, Decode, Flatten, Push };

// Each span ends in a comma and a space, so the consumed count can follow directly. A split
// without spans gives only that count, as in "consumed 7" for seven zero bytes.
std::string describe(const FrameSplit& split) {
  std::string text;
  for (const FrameSpan& span : split.spans) {
    // The end is exclusive and the start includes the length varint: a 4-byte frame behind two
    // zeros reads "2-6 k1 plain", where k is the number of varint bytes.
    text += std::to_string(span.start) + "-" + std::to_string(span.end) + " k" +
            std::to_string(span.header_length) + (span.is_bundle ? " bundle, " : " plain, ");
  }
  return text + "consumed " + std::to_string(split.consumed);
}

// Fills an accumulator with `held` bytes, pushes payload, and tells what it holds and logged.
std::string describe_push(std::size_t held, const Bytes& payload) {
  PacketAccumulator accumulator;
  // The fill goes into an empty accumulator in a single push. The row with 2 097 153 held bytes
  // relies on that push being kept, so that the next one finds the buffer over the limit.
  accumulator_push(accumulator, Bytes(held, 0x5A));
  // Capturing starts after the fill, so the text reports only what the second push logs.
  LogCapture logs;
  accumulator_push(accumulator, payload);
  // Both outcomes keep the whole payload at the end, so the dump starts at size minus payload
  // size; a payload longer than what is held would wrap that unsigned subtraction. The first byte
  // tells whether the fill survived, which works only while the payload itself does not begin with
  // 5A.
  std::string text =
      "holds " + std::to_string(accumulator.size()) + " ending " +
      hex_dump(accumulator.bytes(), accumulator.size() - payload.size(), accumulator.size()) +
      (accumulator.bytes().front() == 0x5A ? " after the old bytes" : " alone");
  // A push that logs nothing under this target adds nothing, so the row at exactly 2 097 152 bytes
  // also proves that no line was written there.
  for (const auto& line : logs.lines_of(kPacketAccumulatorTarget)) {
    text += "; " + std::string(logging::level_word(line.level)) + " " + line.text;
  }
  return text;
}

std::string run(Op op, const Bytes& input, std::size_t held) {
  switch (op) {
    case Op::StreamSplit:
      return describe(split_stream_frames(input));
    case Op::BundleSplit:
      return describe(split_bundle_frames(input));
    case Op::Decode: {
      auto decoded = decode_bundle(input);
      // The "bytes" prefix keeps a block that decodes to nothing distinct from a refused one,
      // which gives "none".
      return decoded ? "bytes " + hex_dump(*decoded, 0, decoded->size()) : "none";
    }
    case Op::Flatten: {
      Bytes out;
      // Depth 0 at stream level makes the input the outermost layer, so the nesting rows count
      // their bundles from here: frames four bundles deep still come out, those five deep do not.
      flatten_frames(input, out, 0, true);
      return out.empty() ? "nothing" : hex_dump(out, 0, out.size());
    }
    case Op::Push:
      return describe_push(held, input);
  }
  // Reached only for a value outside the enumerators; no row expects this text, so such a row
  // would fail.
  return "?";
}

TEST(FramingEdgeCases, Table) {
  // The length value is the frame's total size plus 3: four bytes give 07.
  const Bytes small = frame(0x0102, {0xAA});  // 07 01 02 AA
  Bytes eighty_zero_run;                      // 80 00 22 times
  // The run is 44 bytes long. Pairs are skipped while at least five bytes remain, so a run that
  // ends the input stops at 40; behind 18 bytes of run and a 4-byte frame it stops at 18 + 4 + 40
  // = 62.
  for (int i = 0; i < 22; ++i) eighty_zero_run.insert(eighty_zero_run.end(), {0x80, 0x00});
  struct Case {
    const char* name;
    Op op;
    Bytes input;
    std::string expected;
    std::size_t held = 0;  // Push only: bytes already in the accumulator
  };
  // The consumed count is checked apart from the spans because it can pass the last frame, over
  // padding or junk, or stop short of the input where a tail may still be completed by later
  // bytes. A caller that drops exactly that many bytes keeps such a tail for the next try.
  const Case cases[] = {
      {"zeros only: no frames, all consumed", Op::StreamSplit, zeros(7), "consumed 7"},
      {"zeros only, bundle splitter", Op::BundleSplit, zeros(3), "consumed 3"},
      {"zeros between frames are skipped", Op::StreamSplit,
       concat({zeros(2), small, zeros(1), small}), "2-6 k1 plain, 7-11 k1 plain, consumed 11"},

      // 08 01 02 + a 13-byte frame cut after 6 bytes: the tail waits.
      {"incomplete tail waits at its varint", Op::StreamSplit,
       concat({frame(0x0102, {1, 2}), hex("10 04 38 01 02 03")}), "0-5 k1 plain, consumed 5"},
      {"frame of exactly 16 384 bytes beyond the data waits", Op::StreamSplit,
       hex("83 80 01 01 02"), "consumed 0"},
      // 84 81 01 claims 16 513 bytes: junk. The next byte starts a 126-byte frame (81 01).
      {"length beyond 16 384 past the data is one junk byte", Op::StreamSplit,
       concat({hex("84"), frame_of(Bytes(124, 0x11))}), "1-127 k2 plain, consumed 127"},
      // 83 80 04 is 65 539: junk. From the next byte, 80 04 (509 bytes) waits for more data.
      {"length above 65 538 is one junk byte", Op::StreamSplit, hex("83 80 04 01 02 03 04"),
       "consumed 1"},

      {"80 00 with five bytes left is skipped byte by byte", Op::StreamSplit,
       concat({hex("80 00"), hex("06 01 02")}), "2-5 k1 plain, consumed 5"},
      {"80 00 with four bytes left stops the stream splitter", Op::StreamSplit, hex("80 00 06 01"),
       "consumed 0"},
      {"80 00 stops the bundle splitter", Op::BundleSplit, hex("80 00 06 01 02 03"), "consumed 0"},
      {"a long run of 80 00 is skipped to the frame after it", Op::StreamSplit,
       concat({eighty_zero_run, hex("06 01 02")}), "44-47 k1 plain, consumed 47"},
      {"a long run of 80 00 up to the end stops with four bytes left", Op::StreamSplit,
       eighty_zero_run, "consumed 40"},
      {"a run of 80 00 broken by another length", Op::StreamSplit,
       concat({Bytes(eighty_zero_run.begin(), eighty_zero_run.begin() + 18), hex("07 01 02 AA"),
               eighty_zero_run}),
       "18-22 k1 plain, consumed 62"},

      // c = 10, one-byte varint, FF FF: 8 bytes on the stream, 7 in bundle contents; the byte
      // at 7 (04) is the bundle's last byte in one case and a one-byte frame in the other.
      {"c = 10 bundle on the stream is c - 2 = 8 bytes", Op::StreamSplit,
       hex("0A FF FF 01 00 00 00 04 06 01 02"), "0-8 k1 bundle, 8-11 k1 plain, consumed 11"},
      {"c = 10 bundle in bundle contents is c - 3 = 7 bytes", Op::BundleSplit,
       hex("0A FF FF 01 00 00 00 04 06 01 02"),
       "0-7 k1 bundle, 7-8 k1 plain, 8-11 k1 plain, consumed 11"},
      {"stream bundle whose extra byte is missing waits", Op::StreamSplit,
       hex("0A FF FF 01 00 00 00"), "consumed 0"},
      // The marker counts only when k + 1 < c - 3: c = 5 is the largest length without it.
      {"05 FF: k + 1 = c - 3, so a plain frame", Op::StreamSplit, hex("05 FF 07 01 02 AA"),
       "0-2 k1 plain, 2-6 k1 plain, consumed 6"},
      {"06 FF FF: k + 1 < c - 3, so a bundle waiting for its extra byte", Op::StreamSplit,
       hex("06 FF FF"), "consumed 0"},
      {"06 FF FF with its extra byte", Op::StreamSplit, hex("06 FF FF 00"),
       "0-4 k1 bundle, consumed 4"},
      {"06 FF FF in bundle contents is a 3-byte bundle", Op::BundleSplit, hex("06 FF FF"),
       "0-3 k1 bundle, consumed 3"},

      {"decode_bundle on 6 bytes", Op::Decode, hex("FF FF 01 00 00 00"), "none"},
      {"decode_bundle with size field 0", Op::Decode, korvane::testing::bundle_content_of(small, 0),
       "none"},
      {"decode_bundle with size field 1 000 000", Op::Decode,
       korvane::testing::bundle_content_of(small, 1'000'000), "bytes 07 01 02 AA"},
      {"decode_bundle with size field 1 000 001", Op::Decode,
       korvane::testing::bundle_content_of(small, 1'000'001), "none"},

      {"bundle nested four levels deep is opened", Op::Flatten,
       concat({small, nested_bundle(frame(0x0438, {7}), 4)}), "07 01 02 AA 07 04 38 07"},
      {"bundle nested five levels deep contributes nothing", Op::Flatten,
       concat({small, nested_bundle(frame(0x0438, {7}), 5)}), "07 01 02 AA"},

      {"push onto exactly 2 097 152 bytes keeps them", Op::Push, hex("01 02 03 04"),
       "holds 2097156 ending 01 02 03 04 after the old bytes", 2'097'152},
      {"push onto 2 097 153 bytes starts over", Op::Push, hex("01 02 03 04"),
       "holds 4 ending 01 02 03 04 alone; ERROR PacketAccumulator buffer exceeded limit, "
       "resetting",
       2'097'153},
  };
  for (const Case& c : cases) {
    // A mismatch does not end the loop, so one run reports every failing row by its name.
    EXPECT_EQ(run(c.op, c.input, c.held), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvane::decode
