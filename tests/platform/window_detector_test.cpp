/*
 * Tests how the game's window is recognised, using a fake desktop in place of a real one. Each
 * case builds a list of windows, wraps it in a FakeDesktop and passes that to the search, the
 * foreground check or the listing of similar windows. Those work on titles and executable names,
 * whose own helpers are tested directly with plain strings: the file name comparison, and the
 * decoding of raw title and path bytes with its length limits.
 */
#include "platform/window_detector.h"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

struct FakeWindow {
  std::string title;
  // nullopt means that no executable is known for the window, which the cases keep apart from a
  // path that does not match.
  std::optional<std::string> exe;
  bool visible = true;
};

// A desktop listing the given windows in order; handles are their indices.
class FakeDesktop final : public DesktopWindows {
 public:
  // front is an index into windows; left out, no window is in front.
  explicit FakeDesktop(std::vector<FakeWindow> windows, std::optional<std::size_t> front = {})
      : windows_(std::move(windows)), front_(front) {}

  std::vector<WindowHandle> list_windows() override {
    std::vector<WindowHandle> handles;
    for (std::size_t i = 0; i < windows_.size(); ++i) handles.push_back(i);
    return handles;
  }
  std::optional<WindowHandle> foreground_window() override { return front_; }
  // at() throws for a handle that list_windows did not give out, so a wrong handle fails the test
  // instead of reading past the list.
  std::string window_title(WindowHandle window) override { return windows_.at(window).title; }
  std::optional<std::string> window_exe_path(WindowHandle window) override {
    return windows_.at(window).exe;
  }
  bool is_window_visible(WindowHandle window) override { return windows_.at(window).visible; }

 private:
  std::vector<FakeWindow> windows_;
  std::optional<std::size_t> front_;
};

constexpr const char* kGameExe = "C:\\Program Files\\AION2\\AION2.exe";
constexpr const char* kOtherExe = "/usr/bin/gedit";

// The title pass goes over all windows first, is case-sensitive and accepts hidden ones. Only when
// it finds nothing does the executable pass run, and that one wants a visible window with a
// non-empty title. With Launcher (game executable), Editor and a hidden "AION2", the result is
// "AION2", although Launcher comes first in the list.
TEST(FindGameWindow, TitlePassThenExecutablePass) {
  struct Case {
    const char* name;
    std::vector<FakeWindow> windows;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"no windows", {}, std::nullopt},
      {"hidden window found by its title",
       {{"Editor", kOtherExe, true}, {"AION2 - Daeva", kOtherExe, false}},
       "AION2 - Daeva"},
      {"exactly the five letters", {{"AION2", std::nullopt, false}}, "AION2"},
      {"four letters are not enough", {{"AION", std::nullopt, true}}, std::nullopt},
      {"title case matters",
       {{"Aion2", kOtherExe, true}, {"aion2 client", std::nullopt, true}},
       std::nullopt},
      {"wrong-case title found by the game's executable",
       {{"Aion2", "D:\\Games\\AION2.EXE", true}},
       "Aion2"},
      {"first qualifying title wins",
       {{"AION2 one", std::nullopt, true}, {"AION2 two", std::nullopt, true}},
       "AION2 one"},
      {"a title match anywhere beats an earlier executable match",
       {{"Launcher", kGameExe, true}, {"Editor", kOtherExe, true}, {"AION2", kOtherExe, false}},
       "AION2"},
      {"first visible executable match wins",
       {{"first", kGameExe, false}, {"second", kGameExe, true}, {"third", kGameExe, true}},
       "second"},
      {"executable match with an empty title is skipped", {{"", kGameExe, true}}, std::nullopt},
      {"hidden executable match is skipped", {{"Game", kGameExe, false}}, std::nullopt},
      {"window without executable is skipped", {{"Game", std::nullopt, true}}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeDesktop desktop(c.windows);
    EXPECT_EQ(find_game_window(desktop), c.expected) << c.name;
  }
}

// Only the window in front is judged, by title or by executable. The rules are looser than in the
// search: an empty title is accepted when the executable matches. With the game at index 0 and the
// editor at index 1, a front of 1 gives false, since the game being open elsewhere does not count.
TEST(IsGameForeground, TitleOrExecutableOfTheFrontWindow) {
  struct Case {
    const char* name;
    std::vector<FakeWindow> windows;
    std::optional<std::size_t> front;
    bool expected;
  };
  const Case cases[] = {
      {"no window in front", {{"AION2", kGameExe, true}}, std::nullopt, false},
      {"game title in front, visibility not tested", {{"AION2 x", std::nullopt, false}}, 0, true},
      {"empty title of the game's executable counts", {{"", kGameExe, true}}, 0, true},
      {"other window in front", {{"AION2", kGameExe, true}, {"Editor", kOtherExe, true}}, 1, false},
      {"wrong-case title without executable", {{"Aion2", std::nullopt, true}}, 0, false},
      {"wrong-case title of another executable", {{"aion2", kOtherExe, true}}, 0, false},
  };
  for (const Case& c : cases) {
    FakeDesktop desktop(c.windows, c.front);
    EXPECT_EQ(is_game_foreground(desktop), c.expected) << c.name;
  }
}

// The whole file name has to match, so an added prefix or suffix fails, and so does a folder of
// that name. A trailing separator leaves an empty file name, which does not match either.
TEST(IsGameExe, FileNameComparedWithoutAsciiCase) {
  struct Case {
    std::string_view path;
    bool expected;
  };
  const Case cases[] = {
      {"aion2.exe", true},
      {"C:\\Games\\AION2\\AION2.EXE", true},
      {"C:/Games/Aion2.Exe", true},
      {"/home/u/.wine/drive_c/AION2/aion2.exe", true},
      {"C:\\Games\\aion2.exe.bak", false},
      {"C:\\Games\\aion2.exe2", false},
      {"C:\\Games\\aion2.exe\\", false},
      {"C:\\Games\\xaion2.exe", false},
      {"C:\\Games\\aion2.ex\xc3\xa9", false},
      {"C:\\AION2.exe\\launcher.exe", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_game_exe(c.path), c.expected) << c.path;
}

// Both kinds of slash separate, even mixed in one path, because Wine programs can show up with
// Windows paths. "C:\\a/b\\c.exe" gives "c.exe"; a path without a separator comes back whole.
TEST(ExeFileName, TextAfterTheLastSeparator) {
  struct Case {
    std::string_view path;
    std::string_view expected;
  };
  const Case cases[] = {
      {"C:\\a/b\\c.exe", "c.exe"},
      {"/usr/bin/wine64", "wine64"},
      {"plain", "plain"},
      {"C:\\dir\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(exe_file_name(c.path), c.expected) << c.path;
}

TEST(ListGameLookalikes, LinesForWindowsMentioningAion) {
  struct Case {
    const char* name;
    std::vector<FakeWindow> windows;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"none", {{"Editor", kOtherExe, true}}, {}},
      {"title match, case kept, exe file name only",
       {{"My AION Notes", "/usr/bin/gedit", true}},
       {R"(title="My AION Notes" exe="gedit" visible=true)"}},
      {"executable match, hidden",
       {{"Steam", "/opt/games/Aion-Launcher", false}},
       {R"(title="Steam" exe="Aion-Launcher" visible=false)"}},
      {"the game under Wine",
       {{"AION2", kGameExe, true}},
       {R"(title="AION2" exe="AION2.exe" visible=true)"}},
      {"no executable gives an empty name",
       {{"aion2 wiki", std::nullopt, true}},
       {R"(title="aion2 wiki" exe="" visible=true)"}},
      {"a folder named Aion does not count",
       {{"Launcher", "C:\\Games\\Aion\\launcher.exe", true}},
       {}},
      {"quotes, backslashes and control characters escaped",
       {{"say \"aion\" \\ now\ttab\nline\x01\x7f\xc2\x85", kOtherExe, true}},
       {R"(title="say \"aion\" \\ now\ttab\nline\u{1}\u{7f}\u{85}" exe="gedit" visible=true)"}},
      {"non-ASCII text kept as it is, upper case lowered for the match",
       {{"\xc3\x84ra AION \xe2\x80\x93 Wiki", std::nullopt, true}},
       {"title=\"\xc3\x84ra AION \xe2\x80\x93 Wiki\" exe=\"\" visible=true"}},
  };
  for (const Case& c : cases) {
    FakeDesktop desktop(c.windows);
    EXPECT_EQ(list_game_lookalikes(desktop), c.expected) << c.name;
  }
}

// The limit counts matching windows, not windows looked at. Of the 24 here every second one
// matches, so the eight lines "aion 0" to "aion 7" reach as far as index 15; a limit on windows
// looked at would yield four.
TEST(ListGameLookalikes, StopsAtEightInWindowOrder) {
  std::vector<FakeWindow> windows;
  for (int i = 0; i < 12; ++i) {
    windows.push_back({"Editor", kOtherExe, true});
    windows.push_back({"aion " + std::to_string(i), std::nullopt, true});
  }
  FakeDesktop desktop(windows);
  std::vector<std::string> lines = list_game_lookalikes(desktop);
  // This must end the test on a mismatch, because the loop below indexes eight lines.
  ASSERT_EQ(lines.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(lines[i], "title=\"aion " + std::to_string(i) + "\" exe=\"\" visible=true");
  }
}

// Repeats whole pieces, so a multi-byte character is never split; a count of zero gives an empty
// string.
std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// The limit counts UTF-16 units, not bytes or characters. 253 letters and an emoji make 255 and
// fit, and the "b" after them is dropped. 254 letters and an emoji make 256, so the cut leaves
// half a pair, which becomes one replacement character. An en dash takes three bytes but one unit,
// so 255 of them remain.
TEST(DecodeWindowTitle, ValidUtf8CutTo255Units) {
  const std::string emoji = "\xf0\x9f\x98\x80";  // two UTF-16 units
  const std::string replacement = "\xef\xbf\xbd";
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // "A\xff" and "B\xc3" are separate literals because B is a hex digit and would otherwise be read
  // as part of the escape before it.
  const Case cases[] = {
      {"plain", "AION2", "AION2"},
      {"cut at the first NUL", std::string("AION2\0tail", 10), "AION2"},
      {"invalid bytes replaced",
       "A\xff"
       "B\xc3",
       "A" + replacement + "B" + replacement},
      {"surrogate code points are invalid", "\xed\xa0\x80x", repeat(replacement, 3) + "x"},
      {"long title cut", repeat("a", 300), repeat("a", 255)},
      {"pair that fits", repeat("a", 253) + emoji + "b", repeat("a", 253) + emoji},
      {"pair cut in half", repeat("a", 254) + emoji, repeat("a", 254) + replacement},
      {"three-byte units count once", repeat("\xe2\x80\x93", 260), repeat("\xe2\x80\x93", 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_window_title(c.bytes), c.expected) << c.name;
}

// An overlong path is refused rather than cut like a title: a cut would take away its end, where
// the file name is. Invalid bytes are still replaced.
TEST(DecodeImagePath, LongerThan511UnitsIsNotRead) {
  EXPECT_EQ(decode_image_path("/usr/bin/\xff"), "/usr/bin/\xef\xbf\xbd");
  EXPECT_EQ(decode_image_path(repeat("a", 511)), repeat("a", 511));
  EXPECT_EQ(decode_image_path(repeat("a", 512)), std::nullopt);
  // 256 emoji are two units each, 512 in all, one over the limit.
  EXPECT_EQ(decode_image_path(repeat("\xf0\x9f\x98\x80", 256)), std::nullopt);
}

}  // namespace
}  // namespace korvane::platform
