/*
 * Drives a PacketAccumulator through short scripts of pushes and consumes and compares the bytes
 * still waiting, written as hex, with the expected text. The same kind of script then runs while a
 * test holds the accumulator's buffer through a shared pointer, to show that later steps leave
 * that buffer unchanged. The last test fills the accumulator to its limit and checks when it
 * starts over and what it logs.
 */
#include "decode/packet_accumulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decode/hex_dump.h"
#include "support/frames.h"
#include "support/log_capture.h"

namespace korvane::decode {
namespace {

using korvane::testing::Bytes;
using korvane::testing::hex;
using korvane::testing::LogCapture;

// One step on an accumulator: push bytes, or consume a count when bytes is empty.
struct Step {
  // An empty push selects the consume branch in the loops below, so push("") runs as consume(0)
  // and leaves the waiting bytes as they are.
  Bytes push;
  std::size_t consume = 0;
};

Step push(const char* text) {
  return {hex(text), 0};
}
Step consume(std::size_t count) {
  return {{}, count};
}

TEST(PacketAccumulator, PushAndConsume) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {}, ""},
      {"pushes append in order", {push("01 02"), push("03"), push("")}, "01 02 03"},
      {"consume drops the front", {push("01 02 03"), consume(2)}, "03"},
      {"consume of everything", {push("01 02 03"), consume(3), push("04")}, "04"},
      {"consume past the end empties", {push("01 02"), consume(9), push("05")}, "05"},
      {"consume 0 keeps all", {push("01 02"), consume(0)}, "01 02"},
      // The consumed front outweighs the rest at the second push, so the rest moves down.
      {"front reclaimed on push",
       {push("01 02 03 04 05 06 07"), consume(5), push("08"), consume(1), push("09 0A")},
       "07 08 09 0A"},
      {"front kept while the rest is larger",
       {push("01 02 03 04 05 06 07"), consume(2), push("08"), consume(1), push("09")},
       "04 05 06 07 08 09"},
  };
  for (const Case& c : cases) {
    PacketAccumulator accumulator;
    for (const Step& step : c.steps) {
      if (step.push.empty()) {
        accumulator.consume(step.consume);
      } else {
        accumulator_push(accumulator, step.push);
      }
    }
    EXPECT_EQ(hex_dump(accumulator.bytes(), 0, accumulator.size()), c.expected) << c.name;
    EXPECT_EQ(accumulator.empty(), c.expected.empty()) << c.name;
  }
}

// A buffer kept elsewhere (by the frame texts of events) is never changed: the accumulator
// goes on in a new one with what it still needs.
TEST(PacketAccumulator, AKeptBufferStaysAsItWas) {
  struct Case {
    const char* name;
    std::vector<Step> before;  // then the buffer is kept
    std::vector<Step> after;
    std::string expected;
  };
  // In the third case 4 consumed bytes outweigh the 1 left, which is when a push reclaims the
  // front. Moving bytes down inside the kept buffer would overwrite its contents.
  const Case cases[] = {
      {"a push after", {push("01 02")}, {push("03")}, "01 02 03"},
      {"everything consumed, then a push", {push("01 02 03")}, {consume(3), push("04")}, "04"},
      {"the front reclaimed", {push("01 02 03 04 05"), consume(4)}, {push("06")}, "05 06"},
      {"a consume only moves on", {push("01 02 03")}, {consume(1)}, "02 03"},
  };
  for (const Case& c : cases) {
    PacketAccumulator accumulator;
    const auto run = [&accumulator](const std::vector<Step>& steps) {
      for (const Step& step : steps) {
        if (step.push.empty()) {
          accumulator.consume(step.consume);
        } else {
          accumulator_push(accumulator, step.push);
        }
      }
    };
    run(c.before);
    const std::shared_ptr<const std::vector<std::uint8_t>> kept = accumulator.kept_buffer();
    ASSERT_TRUE(kept) << c.name;
    // The comparison needs a deep copy: kept points at the live buffer, so a change made in place
    // would show on both sides and go unnoticed.
    const std::vector<std::uint8_t> was = *kept;
    // The waiting bytes are the tail of the buffer. With 5 bytes pushed and 4 consumed the offset
    // is 5 - 1 = 4, so bytes() must start at the fifth byte of the kept buffer.
    ASSERT_EQ(accumulator.bytes().data(), kept->data() + (kept->size() - accumulator.size()))
        << c.name << ": the bytes lie in the kept buffer";
    run(c.after);
    EXPECT_EQ(*kept, was) << c.name;
    EXPECT_EQ(hex_dump(accumulator.bytes(), 0, accumulator.size()), c.expected) << c.name;
  }
}

// The limit is on what is still waiting: consumed bytes no longer count.
TEST(PacketAccumulator, LimitCountsUnconsumedBytesOnly) {
  PacketAccumulator accumulator;
  // One push onto an empty accumulator may go over the limit. Consuming one byte then leaves
  // exactly kAccumulatorLimit waiting, which the next push still accepts.
  accumulator_push(accumulator, Bytes(kAccumulatorLimit + 1, 0x11));
  accumulator.consume(1);
  LogCapture logs;
  accumulator_push(accumulator, hex("22"));
  EXPECT_EQ(accumulator.size(), kAccumulatorLimit + 1);
  EXPECT_EQ(accumulator.bytes().back(), 0x22);
  EXPECT_TRUE(logs.lines_of(kPacketAccumulatorTarget).empty());

  // Now kAccumulatorLimit + 1 bytes are waiting before the push, so they are dropped with one
  // error line, and the pushed byte itself is kept.
  accumulator_push(accumulator, hex("33"));
  EXPECT_EQ(hex_dump(accumulator.bytes(), 0, accumulator.size()), "33");
  EXPECT_EQ(logs.lines_of(kPacketAccumulatorTarget),
            (std::vector<korvane::testing::CapturedLine>{
                {logging::Level::Error, std::string(kPacketAccumulatorTarget),
                 "PacketAccumulator buffer exceeded limit, resetting"}}));
}

}  // namespace
}  // namespace korvane::decode
