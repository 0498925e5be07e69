/*
 * Checks the way from a packet log on disk to replay packets, from the inside out: first the time
 * stamp, then one line, then a whole file, and last the listing of logs in a folder. A line that
 * does not parse is skipped, while a file that cannot be read as a whole gives an error and no
 * packets. Hostile kinds of file are tried as well, together with the warning they must leave in
 * the log.
 */
#include "share/packet_log_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logging/packet_log.h"
#include "share/share_paths.h"
#include "support/frames.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/packet_log_text.h"
#include "support/temp_dir.h"

namespace korvane::share {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::hex;
using testing::TempDir;

TEST(PacketLogLines, Rfc3339TimeStamps) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  };
  // The offset is taken off to reach UTC, so 14:00:40+09:00 and 05:00:40Z are the same instant.
  // Digits beyond milliseconds are cut, not rounded: .9999 gives 999. The leap second 23:59:60
  // counts as the first second of the next day. One millisecond before 1970 gives -1, a valid
  // result, which is why failure is an empty optional and not a special number.
  const Case cases[] = {
      {"2025-06-01T14:00:40+09:00", 1'748'754'040'000},
      {"2025-06-01T14:00:40.123456789+09:00", 1'748'754'040'123},
      {"2025-06-01t14:00:40.1+09:00", 1'748'754'040'100},
      {"2025-06-01 05:00:40.12Z", 1'748'754'040'120},
      {"2025-06-01T05:00:40.9999z", 1'748'754'040'999},
      {"2024-02-29T12:00:00.500+00:00", 1'709'208'000'500},
      {"2000-01-01T00:00:00-03:30", 946'697'400'000},
      {"1969-12-31T23:59:59.999Z", -1},
      {"1970-01-01T00:00:00Z", 0},
      {"2016-12-31T23:59:60Z", 1'483'228'800'000},  // a leap second
      {"2023-02-29T12:00:00Z", std::nullopt},
      {"2025-13-01T00:00:00Z", std::nullopt},
      {"2025-06-31T00:00:00Z", std::nullopt},
      {"2025-06-01T24:00:00Z", std::nullopt},
      {"2025-06-01T14:00:40", std::nullopt},  // no offset
      {"2025-06-01T14:00:40.+09:00", std::nullopt},
      {"2025-06-01T14:00:40+0900", std::nullopt},
      {"2025-06-01T14:00:40+09:00 ", std::nullopt},
      {"2025-06-01_14:00:40Z", std::nullopt},
      {"25-06-01T14:00:40Z", std::nullopt},
      {"1748754040000", std::nullopt},  // plain ms are not this log's form
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_rfc3339_ms(c.text), c.ms) << c.text;
}

TEST(PacketLogLines, PacketLinesAndSkippedLines) {
  const std::string stamp = "2025-06-01T14:00:40.000+09:00";
  // The same instant as the stamp above, in milliseconds; change both together.
  const std::int64_t ms = 1'748'754'040'000;
  struct Case {
    const char* what;
    std::string line;
    std::optional<ReplayPacket> packet;
  };
  // White space is trimmed around the line and around the stamp, including U+3000 and U+00A0, but
  // the key is kept as it stands, even when empty. Only the first two bars split the line. A third
  // one therefore lands in the hex field, where it is not a digit and rejects the line.
  const Case cases[] = {
      {"a packet", stamp + "|Client:7777|0a1B", ReplayPacket{"Client:7777", hex("0A 1B"), ms}},
      {"white space around the line and the stamp", " \t" + stamp + " |Client:1|00\r",
       ReplayPacket{"Client:1", hex("00"), ms}},
      {"a key keeps its spaces", stamp + "| Client:1 |00",
       ReplayPacket{" Client:1 ", hex("00"), ms}},
      {"an empty key", stamp + "||00", ReplayPacket{"", hex("00"), ms}},
      {"Unicode white space around the line", "\xE3\x80\x80" + stamp + "|k|00\xC2\xA0",
       ReplayPacket{"k", hex("00"), ms}},
      {"a comment", "# Format: TIMESTAMP|STREAMKEY|HEX_DATA", std::nullopt},
      {"a blank line", "   ", std::nullopt},
      {"two fields", stamp + "|Client:1", std::nullopt},
      {"a bad stamp", "yesterday|Client:1|00", std::nullopt},
      {"no hex", stamp + "|Client:1|", std::nullopt},
      {"odd hex", stamp + "|Client:1|0A1", std::nullopt},
      {"a character outside the digits", stamp + "|Client:1|0G", std::nullopt},
      {"a space inside the hex", stamp + "|Client:1|0A 1B", std::nullopt},
      {"a fourth field stays in the hex", stamp + "|Client:1|0A|1B", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_packet_log_line(c.line), c.packet) << c.what;
}

TEST(PacketLogLines, FilesAreStreamedWholeOrRefused) {
  // Long lines across the reader's chunks, a CR LF line, a last line without a line feed.
  std::vector<testing::LoggedPacket> logged;
  // The size grows by one with each packet, so line ends do not keep falling at the same distance
  // from each other.
  for (std::uint32_t i = 0; i < 40; ++i) {
    logged.push_back({1'700'000'000'000 + i, "Client:7777", testing::random_bytes(50'000 + i, i)});
  }
  std::string text = testing::packet_log_text(logged);
  // The carriage return of the first line must not reach its hex field, and the last line has to
  // count although no line feed closes it. The stamps are one second apart, so the expected times
  // end in 040000 and 041000.
  text += "2025-06-01T14:00:40+09:00|Client:2|AB\r\n2025-06-01T14:00:41+09:00|Client:2|CD";
  std::vector<ReplayPacket> expected;
  for (const auto& packet : logged)
    expected.push_back({packet.key, packet.payload, packet.time_ms});
  expected.push_back({"Client:2", hex("AB"), 1'748'754'040'000});
  expected.push_back({"Client:2", hex("CD"), 1'748'754'041'000});

  TempDir dir;
  testing::write_file(dir / "good.txt", text);
  PacketLogRead read = parse_packet_log_file(dir / "good.txt");
  EXPECT_EQ(read.error, std::nullopt);
  EXPECT_EQ(read.packets, expected);

  // The content also selects the setup: empty makes a folder, a single dash makes nothing at all,
  // and other text is written as a file.
  struct Case {
    const char* what;
    std::string name;
    std::string content;  // a folder when empty
    std::string error;
  };
  // The good lines come before the bad bytes, so these cases show that packets already read are
  // dropped when the file fails later. E9 opens a three-byte sequence that the line feed breaks
  // off; E3 80 lacks its third byte. The error numbers 21 and 2 are those of Linux.
  const Case cases[] = {
      {"a byte that is not UTF-8 far into a comment", "bad.txt", text + "\n# caf\xE9\n",
       "bad.txt: stream did not contain valid UTF-8"},
      {"a sequence cut off at the end", "cut.txt", text + "\xE3\x80",
       "cut.txt: stream did not contain valid UTF-8"},
      {"a folder", "folder.txt", "", "folder.txt: Is a directory (os error 21)"},
      {"no file", "missing.txt", "-", "missing.txt: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    if (c.content.empty()) {
      fs::create_directory(dir / c.name);
    } else if (c.content != "-") {
      testing::write_file(dir / c.name, c.content);
    }
    read = parse_packet_log_file(dir / c.name);
    // The expected text begins with the file name, so joining it to the folder gives the full path
    // followed by the reason.
    EXPECT_EQ(read.error, (dir.path() / c.error).string()) << c.what;
    EXPECT_TRUE(read.packets.empty()) << c.what;
  }
}

// A log in the data folder that is a FIFO, a link to /dev/zero, a folder or a sparse file
// over the cap is refused at once (its error text, a WARN naming it), never read on.
TEST(PacketLogLines, RefusesWhatIsNotARegularLogWithinTheCap) {
  const std::string good =
      testing::packet_log_text({{1'700'000'000'000, "Client:7777", hex("AB")}});
  for (testing::FileKind kind : testing::kFileKinds) {
    TempDir dir;
    const fs::path log = dir / "packets_20250601_140000.txt";
    testing::place_file(log, kind, logging::kMaxPacketLogBytes, good);
    // Created after the file is in place and before the read, so that the lines captured are those
    // of the read.
    testing::LogCapture logs(logging::Level::Warn);
    const PacketLogRead read = parse_packet_log_file(log);
    const std::string_view name = testing::file_kind_name(kind);
    // The regular file is the control case: the same path and setup must give one packet, no error
    // and no warning, which shows that the refusals come from the kind of file.
    if (kind == testing::FileKind::Good) {
      EXPECT_EQ(read.error, std::nullopt) << name;
      EXPECT_EQ(read.packets.size(), 1u) << name;
      EXPECT_TRUE(logs.lines().empty()) << name;
      continue;
    }
    EXPECT_EQ(read.error, log.string() + ": " + testing::refusal_reason(kind)) << name;
    EXPECT_TRUE(read.packets.empty()) << name;
    const std::vector<testing::CapturedLine> warned = {
        {logging::Level::Warn, std::string(kShareTarget), testing::refusal_warning(log, kind)}};
    EXPECT_EQ(logs.lines(), warned) << name;
  }
}

TEST(PacketLogLines, LogsNewestFirst) {
  TempDir dir;
  // Written out of order and mixed with near misses: one has the prefix but another extension, one
  // has the extension but not the prefix.
  for (const char* name :
       {"packets_20250102_000000.txt", "packets_20250101_235959.txt",
        "packets_20250102_000000_1.txt", "packets_x.log", "other.txt", "packets_.txt"}) {
    testing::write_file(dir / name, "");
  }
  std::vector<std::string> names;
  for (const fs::path& path : packet_logs_newest_first(dir.path())) {
    EXPECT_EQ(path.parent_path(), dir.path());
    names.push_back(path.filename().string());
  }
  // The order is that of the names, descending, not of file times. An underscore sorts above a
  // dot, so the log with _1 comes before the one without it, and packets_.txt comes last because a
  // dot sorts below the digits.
  EXPECT_EQ(names, (std::vector<std::string>{"packets_20250102_000000_1.txt",
                                             "packets_20250102_000000.txt",
                                             "packets_20250101_235959.txt", "packets_.txt"}));
  EXPECT_TRUE(packet_logs_newest_first(dir / "none").empty());
}

}  // namespace
}  // namespace korvane::share
