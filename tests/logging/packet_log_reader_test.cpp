/*
 * Checks the reading of packet logs from the single timestamp up to the whole file. A line splits
 * into time, stream key and hexadecimal payload; comments, blank lines and bad payloads are passed
 * over, while a bad time leaves the packet with the last good one. The file is judged before any
 * packet is handed out, so a refused file produces an error text and no calls. The refusal cases
 * include files that would block or never end if they were simply opened and read.
 */
#include "logging/packet_log_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "logging/logger.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::logging {
namespace {

using korvane::testing::TempDir;
using korvane::testing::write_file;

TEST(ParseLogTimestamp, Forms) {
  constexpr std::int64_t kJune = 1'748'754'187'000;  // 2025-06-01T05:03:07Z
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // Offsets are subtracted: 14:03:07 at +09:00 and 01:33:07 at -03:30 are both 05:03:07Z. A
  // fraction is filled up to three digits, so .5 is 500 ms and .12 is 120 ms, and digits after the
  // third are dropped. A plain integer is taken as milliseconds, sign included.
  const Case cases[] = {
      {"2025-06-01T14:03:07.123456700+09:00", kJune + 123},
      {"2025-06-01T05:03:07.123Z", kJune + 123},
      {"1748754187123", kJune + 123},
      {"-5", -5},
      {"+7", 7},
      {"2025-06-01T05:03:07.5Z", kJune + 500},
      {"2025-06-01T05:03:07.12Z", kJune + 120},
      {"2025-06-01T05:03:07Z", kJune},
      {"2025-06-01T05:03:07ZZ", kJune},
      {"2025-06-01T02:03:07-03", kJune},
      {"2025-06-01T01:33:07-03:30", kJune},
      {"2025-06-01T05:03:07+00:xx", kJune},  // unreadable offset minutes count as 0
      {"2025-06-01T05:03:07.1x3Z", std::nullopt},
      {"2025-06-01T05:03:07.Z", std::nullopt},
      {"2025-06-01T05:03:07+xx", std::nullopt},
      {"2025-06-01 05:03:07", std::nullopt},
      {"2025-06-01T05:03", std::nullopt},
      {"2025-06T05:03:07", std::nullopt},
      {"2025--01T05:03:07", std::nullopt},
      {"1970-01-01T00:00:00:99", 0},  // further fields are ignored
      {"1969-12-31T23:59:59Z", -1000},
      {"2000-02-29T00:00:00Z", 951'782'400'000},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_log_timestamp(c.text), c.expected) << c.text;
  }
}

TEST(ParseLogTimestamp, OverflowIsNoTime) {
  // In the last case the year gives roughly 39 trillion days, which fits 64 bits, but times
  // 86,400,000 ms per day it does not. Each stage of the sum therefore needs its own overflow
  // check.
  const char* cases[] = {
      "9223372036854775808",                      // one past the largest integer
      "9223372036854775807-01-01T00:00:00Z",      // year beyond any day count
      "2025-06-01T9223372036854775807:00:00Z",    // hours overflow
      "2025-06-01T00:00:00+9223372036854775807",  // offset overflow
      "106751991167-01-01T00:00:00Z",             // days fit, milliseconds do not
  };
  for (const char* text : cases) EXPECT_EQ(parse_log_timestamp(text), std::nullopt) << text;
  EXPECT_EQ(parse_log_timestamp("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  // The smallest value has no positive counterpart in 64 bits, so reading the digits first and
  // negating afterwards would fail here.
  EXPECT_EQ(parse_log_timestamp("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
}

TEST(DaysFromCivil, KnownDates) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  // 20240 days are 1,748,736,000 seconds; adding 18,187 for 05:03:07 gives the 1,748,754,187 used
  // in the timestamp test.
  EXPECT_EQ(days_from_civil(2025, 6, 1), 20240);
  // Dates before 1970 count backwards, and the Gregorian rules are applied even to year 0, long
  // before that calendar existed.
  EXPECT_EQ(days_from_civil(1600, 3, 1), -135080);
  EXPECT_EQ(days_from_civil(0, 1, 1), -719528);
  EXPECT_EQ(days_from_civil(std::numeric_limits<std::int64_t>::min(), 1, 1), std::nullopt);
}

TEST(ParseLogLine, Lines) {
  struct Case {
    const char* line;
    bool packet;
    std::vector<std::uint8_t> payload;
    std::optional<std::int64_t> time;
  };
  // White space is removed from the payload before the digits are paired, Unicode blanks included,
  // so "0 a" is one byte. An empty payload is a packet, an odd digit count is not. The literal
  // with the Unicode blanks is split because a hex escape would otherwise swallow the f that
  // follows it.
  const Case cases[] = {
      {"# Format: TIMESTAMP|STREAMKEY|HEX_DATA", false, {}, {}},
      {"   ", false, {}, {}},
      {"5|Client:1|0AFF00", true, {0x0A, 0xFF, 0x00}, 5},
      {"5|Client:1|0a ff\t00\r", true, {0x0A, 0xFF, 0x00}, 5},
      // White space inside a pair: U+00A0 and U+3000.
      {"5|Client:1|0 a\xC2\xA0"
       "f\xE3\x80\x80"
       "f",
       true,
       {0x0A, 0xFF},
       5},
      {" 5 |Client:1|", true, {}, 5},
      {"5|Client:1|   ", true, {}, 5},
      {"5|Client:1|0AF", false, {}, {}},
      {"5|Client:1|0G", false, {}, {}},
      {"5|0A", false, {}, {}},
      {"bad|Client:1|01", true, {0x01}, std::nullopt},
      {"5|Client:1|01|02", false, {}, {}},  // the third part keeps the "|"
  };
  for (const Case& c : cases) {
    auto parsed = parse_log_line(c.line);
    // Stops the test when the outcome is wrong. Lines that are rightly refused then leave through
    // the continue, so the checks below have a value to read.
    ASSERT_EQ(parsed.has_value(), c.packet) << c.line;
    if (!parsed) continue;
    EXPECT_EQ(parsed->payload, c.payload) << c.line;
    EXPECT_EQ(parsed->time_ms, c.time) << c.line;
  }
}

struct Fed {
  std::optional<std::int64_t> time;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Fed&) const = default;
};

ReadResult read_all(const std::filesystem::path& path, std::vector<Fed>& fed) {
  return read_packet_log(path, [&](std::optional<std::int64_t> time, auto bytes) {
    // Copies the bytes, since the view handed to the callback is not meant to be kept.
    fed.push_back({time, {bytes.begin(), bytes.end()}});
  });
}

TEST(ReadPacketLog, FeedsPacketLinesWithTheLastGoodTime) {
  TempDir dir;
  // The byte order mark stands before the first comment. The line with the unreadable time is fed
  // at 1000, the time of the line before; the one with bad digits is dropped although its time is
  // good; the empty payload is fed. That makes 3 packets.
  write_file(dir / "log.txt",
             "\xEF\xBB\xBF# Packet capture started at 2025-06-01T14:03:07+09:00\n"
             "# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n"
             "\n"
             "1000|Client:7777|01\r\n"
             "garbage|Client:7777|02\n"
             "2000|Client:7777|zz\n"
             "3000|Client:7777|\n");
  std::vector<Fed> fed;
  ReadResult result = read_all(dir / "log.txt", fed);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.packets, 3u);
  EXPECT_EQ(fed, (std::vector<Fed>{{1000, {0x01}}, {1000, {0x02}}, {3000, {}}}));
}

TEST(ReadPacketLog, UnreadableFilesFeedNothing) {
  TempDir dir;
  // C3 opens a two-byte character, but 28 cannot continue it. The fault is in the second line and
  // the first is good, so an empty result proves that nothing is fed before the whole text has
  // passed.
  write_file(dir / "bad-utf8.txt", "1000|Client:1|01\n2000|Client:1|02 \xC3\x28\n");
  std::filesystem::create_directory(dir / "folder");
  // Neither ends: a FIFO nobody writes to, and a log that links to an endless device.
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
  struct Case {
    const char* name;
    const char* error;
  };
  for (Case c : {Case{"missing.txt", "No such file or directory"},
                 Case{"bad-utf8.txt", "stream did not contain valid UTF-8"},
                 Case{"folder", "Is a directory"}, Case{"fifo.txt", "Not a regular file"},
                 Case{"zero.txt", "Not a regular file"}}) {
    std::vector<Fed> fed;
    ReadResult result = read_all(dir / c.name, fed);
    EXPECT_EQ(result.error, std::optional<std::string>(c.error)) << c.name;
    EXPECT_TRUE(fed.empty()) << c.name;
  }
}

// What is not a regular log within the cap is refused by the replay's check and by its reader
// alike, at once, and named at WARN; a good log passes both.
TEST(ReadPacketLog, RefusedFilesAreNamedAndNeverRead) {
  for (testing::FileKind kind : testing::kFileKinds) {
    TempDir dir;
    const std::filesystem::path log = dir / "packets_20250601_140000.txt";
    testing::place_file(log, kind, kMaxReplayLogBytes, "1000|Client:7777|01\n");
    // Must exist before the two calls below, as it collects the warnings of both.
    testing::LogCapture logs(Level::Warn);
    const std::optional<std::string> checked = check_packet_log(log);
    std::vector<Fed> fed;
    const ReadResult result = read_all(log, fed);
    const std::string_view name = testing::file_kind_name(kind);
    if (kind == testing::FileKind::Good) {
      EXPECT_EQ(checked, std::nullopt) << name;
      EXPECT_EQ(result.error, std::nullopt) << name;
      EXPECT_EQ(fed, (std::vector<Fed>{{1000, {0x01}}})) << name;
      EXPECT_TRUE(logs.lines().empty()) << name;
      continue;
    }
    // An empty reason stands for the remaining refused kinds. They share one text, which the check
    // begins in lower case and the reader with a capital.
    const std::string reason = kind == testing::FileKind::Folder          ? "Is a directory"
                               : kind == testing::FileKind::SparseOverCap ? "File too large"
                                                                          : "";
    EXPECT_EQ(checked, reason.empty() ? "not a regular file" : reason) << name;
    EXPECT_EQ(result.error, reason.empty() ? "Not a regular file" : reason) << name;
    EXPECT_TRUE(fed.empty()) << name;
    const testing::CapturedLine warned{Level::Warn, std::string(kLoggerTarget),
                                       testing::refusal_warning(log, kind)};
    // One warning comes from the check and one from the reader, so the reader judges the file
    // itself and does not rely on an earlier check.
    EXPECT_EQ(logs.lines(), (std::vector<testing::CapturedLine>{warned, warned})) << name;
  }
}

TEST(ReadPacketLog, AnOverLongLineIsDroppedAndTheNextOneRead) {
  TempDir dir;
  std::string text = "1000|Client:1|01\n2000|Client:1|";
  // The zeros alone fill the permitted length, and the 14 characters before them push the line
  // over it. Its text is dropped up to the newline, so the next line starts clean and is read with
  // its own time.
  text.append(kMaxLogLineLength, '0');
  text += "\n3000|Client:1|03";  // the last line has no newline
  write_file(dir / "long.txt", text);
  std::vector<Fed> fed;
  ReadResult result = read_all(dir / "long.txt", fed);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.packets, 2u);
  EXPECT_EQ(fed, (std::vector<Fed>{{1000, {0x01}}, {3000, {0x03}}}));
}

}  // namespace
}  // namespace korvane::logging
