// kvtool roster: membership answers for names and ids; a file that is not a roster fails.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "supporters/roster_files.h"
#include "tools/kvtool_cases.h"

namespace korvane::testing {
namespace {

// Builds one roster of name hashes and one of id hashes, then expects one true or false line for
// each query, in the order given.
TEST(KvtoolRoster, AnswersEachQueryOnALine) {
  TempDir dir;
  const std::string names = dir / "names.bin";
  const std::string ids = dir / "ids.bin";
  const std::string broken = dir / "broken.bin";
  write_file(names, roster_file({name_hash("bob"), name_hash("\u00E9lodie")}).bytes());
  write_file(ids, roster_file({id_hash(42)}).with_key_mode(1).bytes());
  // Four bytes are not a whole roster, and the message is the same as for a file that doesn't
  // exist.
  write_file(broken, "KVPR");
  // "Bob" and "  ÉLODIE " match entries stored in lower case, so spaces around a name and letter
  // case don't count, even outside ASCII. A file answers for its own kind of key: "#42" is false
  // among names and "bob" is false among ids. An id that isn't a number is a usage error.
  const ToolCase cases[] = {
      {"names",
       {"roster", names, "Bob", "alice", "  \u00C9LODIE ", "#42"},
       0,
       "true\nfalse\ntrue\nfalse\n"},
      {"ids", {"roster", ids, "#42", "#0", "#43", "bob"}, 0, "true\nfalse\nfalse\nfalse\n"},
      {"no queries", {"roster", ids}, 0, ""},
      {"invalid file",
       {"roster", broken, "bob"},
       1,
       "",
       "kvtool roster: " + broken + " is not a readable supporter roster file\n"},
      {"missing file",
       {"roster", dir / "absent.bin", "bob"},
       1,
       "",
       "kvtool roster: " + (dir / "absent.bin").string() +
           " is not a readable supporter roster file\n"},
      {"bad id", {"roster", ids, "#4x"}, 2, "", "kvtool roster: #4x:"},
      {"no file", {"roster"}, 2, "", "usage: kvtool roster"},
  };
  expect_kvtool_cases(cases);
}

}  // namespace
}  // namespace korvane::testing
