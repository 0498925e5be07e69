// Which targets are handed to the desktop's handler, and exactly what it receives, with a
// launcher that only records.
#include "app/open_with_shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/command_rig.h"
#include "support/temp_dir.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using korvane::testing::CommandRig;
using korvane::testing::TempDir;

// Stands in for the desktop's launcher by noting each target and starting nothing, so a refusal
// leaves an empty list and an acceptance one entry with the exact text. The tables give each
// target a recorder of its own and compare the whole list, which also catches a second start.
// Addresses must arrive unchanged, whereas folders arrive as resolved paths and count only inside
// the state's data_dir. The launcher points back to its recorder, which therefore has to outlive
// it.
struct RecordingLauncher {
  std::vector<std::vector<std::string>> launched;  // one argument vector per start
  // What the launcher reports back; the target is noted either way.
  bool starts = true;
  ShellLauncher launcher() {
    return [this](std::string_view target) {
      // Copied into a string, as the view need not stay valid after the call.
      launched.push_back({std::string(target)});
      return starts;
    };
  }
};

TEST(OpenWithShell, AddressesAreHandedOverWholeAndUnchanged) {
  struct Case {
    std::string target;
    bool opened;
  };
  // Schemes match in either case, but a web address needs "//" and a host, and "mailto:" needs
  // something after it. The length 26 is 21 characters of address, the NUL and "tail"; without it
  // the string would end at the NUL and be an acceptable address.
  const std::vector<Case> cases = {
      {"https://example.test/fight?id=1&view=full&x=%20^\"<b>\"", true},
      {"http://127.0.0.1:8080/a b 'c' & calc.exe", true},
      {"HTTPS://EXAMPLE.TEST/", true},
      {"Http://example.test", true},
      {"mailto:support@example.test?subject=a&body=b", true},
      {"MAILTO:someone@example.test", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.test/", false},
      {"example.test/path", false},
      {"https:example.test", false},
      {"https://", false},
      {"https:///etc", false},
      {"mailto:", false},
      {"", false},
      {std::string("https://example.test/\0tail", 26), false},
      {"/usr/bin/env", false},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    RecordingLauncher recorder;
    open_with_shell(rig.app(), c.target, recorder.launcher());
    const std::vector<std::vector<std::string>> expected =
        c.opened ? std::vector<std::vector<std::string>>{{c.target}}
                 : std::vector<std::vector<std::string>>{};
    EXPECT_EQ(recorder.launched, expected) << c.target;
  }
}

TEST(OpenWithShell, OnlyExistingFoldersInsideTheDataFolder) {
  TempDir root;
  const fs::path data = root.path() / "com.korvane.dps-meter";
  const fs::path preview = data / "share-preview" / "fight-1";
  // Begins with the data folder's whole name, so comparing paths as plain text would wrongly take
  // it for a folder inside.
  const fs::path sibling = root.path() / "com.korvane.dps-meter-x";
  const fs::path outside = root.path() / "elsewhere";
  fs::create_directories(preview);
  fs::create_directories(sibling);
  fs::create_directories(outside);
  std::ofstream(preview / "envelope.json") << "{}";
  // One link leads out of the data folder and one leads in; the outcome follows where a link ends,
  // not where it lies.
  fs::create_directory_symlink(outside, data / "link-out");
  fs::create_directory_symlink(preview, root.path() / "link-in");
  // Resolved here too, since the temporary folder may itself be reached through a link.
  const fs::path resolved_preview = fs::canonical(preview);

  struct Case {
    std::string target;
    std::string launched;  // empty: not opened
  };
  // The data folder itself is refused, as is a file within it; only folders below it open.
  const std::vector<Case> cases = {
      {preview.string(), resolved_preview.string()},
      {(data / "share-preview" / ".." / "share-preview" / "fight-1").string(),
       resolved_preview.string()},
      {(root.path() / "link-in").string(), resolved_preview.string()},
      {(data / "share-preview").string() + "/", fs::canonical(data / "share-preview").string()},
      {data.string(), ""},
      {(preview / "envelope.json").string(), ""},
      {(data / "missing").string(), ""},
      {(data / "link-out").string(), ""},
      {(data / ".." / "elsewhere").string(), ""},
      {sibling.string(), ""},
      {"share-preview/fight-1", ""},
      {outside.string(), ""},
      {"/usr/bin", ""},
  };
  CommandRig rig;
  rig.state().data_dir = data;
  // The working folder belongs to the whole process, so it is put back before root is removed and
  // later tests run.
  const fs::path working_folder = fs::current_path();
  fs::current_path(data);  // a relative path would resolve inside; it still is refused
  for (const Case& c : cases) {
    RecordingLauncher recorder;
    open_with_shell(rig.app(), c.target, recorder.launcher());
    const std::vector<std::vector<std::string>> expected =
        c.launched.empty() ? std::vector<std::vector<std::string>>{}
                           : std::vector<std::vector<std::string>>{{c.launched}};
    EXPECT_EQ(recorder.launched, expected) << c.target;
  }
  fs::current_path(working_folder);
}

TEST(OpenWithShell, WithoutAStateNoFolderOpensAndFailuresStaySilent) {
  TempDir root;
  fs::create_directories(root.path() / "folder");
  // The folder exists, so the refusal comes from the lack of a state that would name a data
  // folder.
  CommandRig rig(false);
  RecordingLauncher recorder;
  open_with_shell(rig.app(), (root.path() / "folder").string(), recorder.launcher());
  EXPECT_TRUE(recorder.launched.empty());
  recorder.starts = false;  // no handler could be started: the caller hears nothing
  open_with_shell(rig.app(), "https://example.test/", recorder.launcher());
  // One entry although the launcher reported failure: the address needed no state, and the start
  // was not tried again.
  EXPECT_EQ(recorder.launched.size(), 1u);
}

}  // namespace
}  // namespace korvane::app
