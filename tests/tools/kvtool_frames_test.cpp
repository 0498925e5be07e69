// kvtool frames and kvtool flatten, run as programs: exact outputs, exit codes and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/temp_dir.h"
#include "tools/kvtool_runner.h"

namespace korvane::testing {
namespace {

// Runs kvtool frames and kvtool flatten on small binary files and compares exit code, standard
// output and standard error exactly. The first prints the frame positions it finds as JSON, the
// second prints the frames themselves as hex, one per line, with bundles opened. Outputs builds
// its input from the frame helpers and hand-written bytes in a temporary folder, and Errors covers
// bad arguments and unreadable inputs.
std::string as_text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The expected spans of this file leave gaps at 16 to 18 and 260 to 264, bytes that belong to no
// frame. Its 154-byte frame, from 18 to 172, has a header length of 2 where the shorter ones have
// 1.
std::string sample_path() {
  return (std::filesystem::path(KV_TEST_DATA_DIR) / "framing" / "sample_stream.bin").string();
}

TEST(KvtoolFrames, Outputs) {
  TempDir dir;
  // Two whole frames, 06 01 02 and 07 01 03 07, which flatten must print as separate lines once
  // the bundle around them is opened.
  const Bytes inner = concat({frame(0x0102, {}), frame(0x0103, {7})});
  // 06 01 02 | 0A FF FF 01 00 00 00 04 | 06 01 02 | 10 01 (waits for a 13-byte frame)
  const Bytes c10 = hex("06 01 02 0A FF FF 01 00 00 00 04 06 01 02 10 01");
  // The first byte of a frame is its size plus 3: 06 means 3 bytes, 10 means 13. The two splitters
  // part ways at 0A, which gives 7 bytes. The stream splitter takes 8 for this bundle, 3 to 11.
  // The bundle splitter takes 7, 3 to 10, and then reads 04 as a frame of one byte. Both stop at
  // 14 of 16 bytes, as the last frame is incomplete.
  write_file(dir / "c10.bin", as_text(c10));
  write_file(dir / "empty.bin", "");
  // A 4-byte frame, one zero byte and a 15-byte bundle. The zero is skipped, so the bundle starts
  // at 5 and not 4, and flatten prints nothing for it.
  write_file(dir / "nested.bin",
             as_text(concat({frame(0x0438, {1}), zeros(1), stream_bundle(inner)})));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
    // Cases that name a file get an empty standard input; those that pass - as FILE set their own.
    std::string stdin_path = "/dev/null";
  };
  const Case cases[] = {
      {"stream splitter",
       {"frames", (dir / "c10.bin").string()},
       R"({"spans":[{"start":0,"end":3,"headerLength":1,"bundle":false},)"
       R"({"start":3,"end":11,"headerLength":1,"bundle":true},)"
       R"({"start":11,"end":14,"headerLength":1,"bundle":false}],"consumed":14})"
       "\n"},
      {"bundle splitter",
       {"frames", "--bundle", (dir / "c10.bin").string()},
       R"({"spans":[{"start":0,"end":3,"headerLength":1,"bundle":false},)"
       R"({"start":3,"end":10,"headerLength":1,"bundle":true},)"
       R"({"start":10,"end":11,"headerLength":1,"bundle":false},)"
       R"({"start":11,"end":14,"headerLength":1,"bundle":false}],"consumed":14})"
       "\n"},
      {"option after the file",
       {"frames", (dir / "c10.bin").string(), "--bundle"},
       R"({"spans":[{"start":0,"end":3,"headerLength":1,"bundle":false},)"
       R"({"start":3,"end":10,"headerLength":1,"bundle":true},)"
       R"({"start":10,"end":11,"headerLength":1,"bundle":false},)"
       R"({"start":11,"end":14,"headerLength":1,"bundle":false}],"consumed":14})"
       "\n"},
      {"empty file", {"frames", (dir / "empty.bin").string()}, "{\"spans\":[],\"consumed\":0}\n"},
      {"standard input",
       {"frames", "-"},
       R"({"spans":[{"start":0,"end":4,"headerLength":1,"bundle":false},)"
       R"({"start":5,"end":20,"headerLength":1,"bundle":true}],"consumed":20})"
       "\n",
       (dir / "nested.bin").string()},
      {"sample stream",
       {"frames", sample_path()},
       R"({"spans":[{"start":0,"end":16,"headerLength":1,"bundle":false},)"
       R"({"start":18,"end":172,"headerLength":2,"bundle":false},)"
       R"({"start":172,"end":260,"headerLength":1,"bundle":true},)"
       R"({"start":264,"end":267,"headerLength":1,"bundle":false}],"consumed":267})"
       "\n"},
      {"flatten opens bundles",
       {"flatten", (dir / "nested.bin").string()},
       "07043801\n060102\n07010307\n"},
      {"flatten from standard input",
       {"flatten", "-"},
       "07043801\n060102\n07010307\n",
       (dir / "nested.bin").string()},
      {"flatten of nothing", {"flatten", (dir / "empty.bin").string()}, ""},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_kvtool(c.args, c.stdin_path);
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, c.expected) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
}

TEST(KvtoolFrames, Errors) {
  TempDir dir;
  // The byte 04 is a file that can be read, so the argument cases using it fail because of their
  // arguments alone.
  write_file(dir / "one.bin", "\x04");
  const std::string one = (dir / "one.bin").string();
  const std::string missing = (dir / "missing.bin").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  // Argument faults exit with 2 and print the usage line; read faults exit with 1 and print only
  // the reason. flatten knows no options, so --bundle gets the same message as a wrong number of
  // files. /dev/zero never ends, so that case finishes only because reading stops at the limit of
  // 67108864 bytes, 64 MiB.
  const Case cases[] = {
      {"frames without FILE",
       {"frames"},
       2,
       "kvtool frames: FILE missing\nusage: kvtool frames [--bundle] FILE\n"},
      {"frames with two files",
       {"frames", one, one},
       2,
       "kvtool frames: more than one FILE\nusage: kvtool frames [--bundle] FILE\n"},
      {"frames with an unknown option",
       {"frames", "--strict", one},
       2,
       "kvtool frames: unknown option '--strict'\nusage: kvtool frames [--bundle] FILE\n"},
      {"frames of a missing file",
       {"frames", missing},
       1,
       "kvtool frames: cannot read '" + missing + "': No such file or directory\n"},
      {"frames of a folder",
       {"frames", dir.path().string()},
       1,
       "kvtool frames: cannot read '" + dir.path().string() + "': Is a directory\n"},
      {"flatten without FILE",
       {"flatten"},
       2,
       "kvtool flatten: expected exactly one FILE\nusage: kvtool flatten FILE\n"},
      {"flatten with an option",
       {"flatten", "--bundle", one},
       2,
       "kvtool flatten: expected exactly one FILE\nusage: kvtool flatten FILE\n"},
      {"flatten of a missing file",
       {"flatten", missing},
       1,
       "kvtool flatten: cannot read '" + missing + "': No such file or directory\n"},
      {"flatten of an endless device",
       {"flatten", "/dev/zero"},
       1,
       "kvtool flatten: cannot read '/dev/zero': larger than 67108864 bytes\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_kvtool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    // A failed run must leave standard output empty, with no partial result.
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
}

}  // namespace
}  // namespace korvane::testing
