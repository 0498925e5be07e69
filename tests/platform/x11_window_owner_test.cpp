/*
 * Checks how a process id is turned into the path of the program it runs, with the Windows path
 * taken for a process under Wine. The two text rules, which file names are Wine loaders and which
 * argument is the image, are tried on plain strings first. process_image_path is then tried on
 * real processes: a loader gives its first .exe argument, any other program or a loader without
 * one gives its own file, and a process that is gone gives nothing.
 */
#include "platform/linux/x11_window_owner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/stand_in_process.h"
#include "support/temp_dir.h"

namespace korvane::platform {
namespace {

using namespace std::string_literals;

TEST(WineImagePath, FirstArgumentEndingInExe) {
  struct Case {
    const char* name;
    std::string cmdline;
    std::optional<std::string> expected;
  };
  // Arguments are separated by NULs, as in /proc/<pid>/cmdline, and the s suffix keeps those in
  // the string. The suffix counts only at the end of an argument, so "AION2.exe.bak" and "a.exe2"
  // do not match; of several matches the first wins.
  const Case cases[] = {
      {"rewritten by the loader", "C:\\Games\\AION2\\AION2.exe\0-lang\0en\0"s,
       "C:\\Games\\AION2\\AION2.exe"},
      {"after the loader's own path", "/usr/lib/wine/wine64\0Z:\\home\\u\\AION2.exe\0"s,
       "Z:\\home\\u\\AION2.exe"},
      {"suffix case ignored", "wine\0C:\\GAME\\AION2.EXE\0"s, "C:\\GAME\\AION2.EXE"},
      {"first of several", "start.exe\0/unix\0game.exe\0"s, "start.exe"},
      {"spaces inside the path", "C:\\Program Files (x86)\\A B\\AION2.exe\0"s,
       "C:\\Program Files (x86)\\A B\\AION2.exe"},
      {"no trailing NUL", "wine64\0C:\\AION2.exe"s, "C:\\AION2.exe"},
      {"unix path", "wine\0/games/aion2/AION2.exe\0"s, "/games/aion2/AION2.exe"},
      {"no exe argument", "/usr/bin/wineserver\0-p\0"s, std::nullopt},
      {"exe not at the end of an argument", "wine\0AION2.exe.bak\0a.exe2\0"s, std::nullopt},
      {"empty", ""s, std::nullopt},
      {"only separators", "\0\0\0"s, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(wine_image_path(c.cmdline), c.expected) << c.name;
}

// Only the last part of the path decides: a program in a folder named wine is no loader.
TEST(IsWineLoader, ByFileName) {
  struct Case {
    std::string_view path;
    bool expected;
  };
  const Case cases[] = {
      {"/usr/lib/wine/wine64-preloader", true},
      {"/usr/bin/wine", true},
      {"/opt/steam/Proton 9.0/files/bin/wine64", true},
      {"/usr/bin/gedit", false},
      {"/opt/wine/bin/game", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_wine_loader(c.path), c.expected) << c.path;
}

TEST(ProcessImagePath, WineProcessNamesItsWindowsImage) {
  testing::TempDir dir;
  testing::StandInProcess wine(dir / "wine64-preloader",
                               {"wine64-preloader", "C:\\Games\\AION2\\AION2.exe", "-lang"});
  ASSERT_NE(wine.pid(), 0);
  EXPECT_EQ(process_image_path(wine.pid()), "C:\\Games\\AION2\\AION2.exe");
}

TEST(ProcessImagePath, OtherProcessesNameTheirExecutable) {
  testing::TempDir dir;
  // An .exe argument means nothing to a program that is no Wine loader.
  testing::StandInProcess native(dir / "editor", {"editor", "AION2.exe"});
  ASSERT_NE(native.pid(), 0);
  EXPECT_EQ(process_image_path(native.pid()), (dir / "editor").string());

  // A Wine loader without an .exe argument keeps its own path.
  testing::StandInProcess server(dir / "wineserver", {"wineserver", "-f"});
  ASSERT_NE(server.pid(), 0);
  EXPECT_EQ(process_image_path(server.pid()), (dir / "wineserver").string());

  EXPECT_EQ(process_image_path(getpid()), std::filesystem::read_symlink("/proc/self/exe"));
}

TEST(ProcessImagePath, CommandLineReadOnlyTo64KiB) {
  const std::size_t limit = 64 * 1024;
  // 26 bytes that stand before the test's own arguments and so count towards the limit.
  const std::string prefix = "wine64\0-c\0echo; read line\0"s;  // what the stand-in adds
  const std::string image_start = "C:\\" + std::string(100, 'd') + "\\";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool finds_image;
  };
  // The image argument ends exactly at the limit: read whole it would not end in ".exe".
  std::string cut = image_start + std::string(limit - prefix.size() - image_start.size() - 9, 'p') +
                    "AION2.exe.bak";
  // Ends about 5 KiB before the limit; the argument after it then pushes the command line past it.
  std::string before = image_start + std::string(60000, 'p') + "AION2.exe";
  std::string after = std::string(limit, 'x');
  // In the first case 26 + 104 + 65397 + 9 bytes make exactly 65536, so the part that is read
  // stops right after "AION2.exe" and looks like a match. The cut argument must be dropped all the
  // same. In the last case the filler alone reaches the limit, and the image starts beyond it.
  const Case cases[] = {
      {"image argument cut by the limit", {cut}, false},
      {"image argument before the limit", {before, after}, true},
      {"image argument beyond the limit", {after, "C:\\AION2.exe"}, false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::vector<std::string> argv = {"wine64"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    testing::StandInProcess wine(dir / "wine64", argv);
    ASSERT_NE(wine.pid(), 0) << c.name;
    // The answer when no image is found: the loader's own file.
    std::string own_path = (dir / "wine64").string();
    std::optional<std::string> image = process_image_path(wine.pid());
    // Compared as flags: a mismatch would print 64 KiB of text.
    EXPECT_TRUE(image == (c.finds_image ? before : own_path))
        << c.name << ": " << (image ? image->size() : 0) << " bytes, ending "
        << (image ? image->substr(image->size() - std::min<std::size_t>(image->size(), 20)) : "");
  }
}

TEST(ProcessImagePath, NoProcessGivesNone) {
  EXPECT_EQ(process_image_path(0), std::nullopt);
  EXPECT_EQ(process_image_path(-5), std::nullopt);
  pid_t child = fork();
  // _exit leaves without running the test program's exit handlers or flushing its buffers a second
  // time.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child keeps its pid and its entry in /proc.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(process_image_path(child), std::nullopt);
}

}  // namespace
}  // namespace korvane::platform
