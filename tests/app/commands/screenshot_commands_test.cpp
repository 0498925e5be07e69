/*
 * Follows a screenshot from the choice of its path, through the capture, to the file, the
 * clipboard and the JSON reply, and checks the icon cache beside it. The path tests call the
 * functions directly with a fixed time. The task test passes in its own capture function and a
 * fake shell, so no real window is needed, and the command tests go through a rig with a temporary
 * data folder. File and clipboard are judged separately, since one can fail while the other
 * succeeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/commands/screenshot_task.h"
#include "support/command_rig.h"
#include "support/fake_shell.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/png_reader.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane::app::commands {
namespace {

namespace fs = std::filesystem;
using korvane::testing::CommandRig;
using korvane::testing::FakeShell;
using korvane::testing::LogCapture;
using korvane::testing::ScopedEnv;
using korvane::testing::TempDir;

// 14 March 2025, 21:45:02. tm_year counts from 1900 and tm_mon from 0, so 125 and 2 give the stamp
// 20250314_214502 expected below.
std::tm noon() {
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 2;
  t.tm_mday = 14;
  t.tm_hour = 21;
  t.tm_min = 45;
  t.tm_sec = 2;
  return t;
}

TEST(ScreenshotTarget, FolderAndNameWithTheirDefaults) {
  struct Case {
    const char* what;
    bool save;
    std::optional<std::string> folder;
    std::optional<std::string> name;
    std::optional<fs::path> default_folder;
    std::optional<fs::path> path;
  };
  const fs::path pictures = "/home/u/Pictures/Korvane DPS Meter";
  const std::string stamped = "KORVANE_DPS_20250314_214502.png";
  // A folder is taken exactly as given, leading blank included, unless it is nothing but blanks. A
  // name that is missing, blank, "." or "..", or that holds a slash, backslash or colon, is
  // replaced whole by the stamped name, not trimmed into shape, so the file stays directly inside
  // the chosen folder.
  const Case cases[] = {
      {"not saving ignores folder and name", false, "/tmp/x", "a.png", pictures, std::nullopt},
      {"page folder, untrimmed", true, " /tmp/x", "a.png", pictures, fs::path(" /tmp/x") / "a.png"},
      {"blank folder: the default", true, " \t", "a.png", pictures, pictures / "a.png"},
      {"no default folder: current folder", true, std::nullopt, "a.png", std::nullopt,
       fs::path(".") / "a.png"},
      {"no extension added", true, "/tmp/x", "shot", pictures, fs::path("/tmp/x/shot")},
      {"name with a slash", true, "/tmp/x", "../a.png", pictures, fs::path("/tmp/x") / stamped},
      {"name with a backslash", true, "/tmp/x", "a\\b.png", pictures, fs::path("/tmp/x") / stamped},
      {"name of blanks", true, "/tmp/x", "   ", pictures, fs::path("/tmp/x") / stamped},
      {"dot dot", true, "/tmp/x", "..", pictures, fs::path("/tmp/x") / stamped},
      {"dot", true, "/tmp/x", ".", pictures, fs::path("/tmp/x") / stamped},
      {"colon", true, "/tmp/x", "a:b.png", pictures, fs::path("/tmp/x") / stamped},
      {"no name", true, "/tmp/x", std::nullopt, pictures, fs::path("/tmp/x") / stamped},
  };
  for (const Case& c : cases) {
    // An absent folder or name is passed as a null pointer, which is distinct from a text that is
    // empty or blank.
    EXPECT_EQ(screenshot_target_path(c.save, c.folder ? &*c.folder : nullptr,
                                     c.name ? &*c.name : nullptr, c.default_folder, noon()),
              c.path)
        << c.what;
  }
}

TEST(ScreenshotTarget, OnlyAnEarlierScreenshotIsReplaced) {
  TempDir dir;
  // Only the eight signature bytes are right and the rest is no PNG data, so the signature alone
  // marks a file as replaceable.
  korvane::testing::write_file(dir / "old.png", "\x89PNG\r\n\x1a\n rest");
  korvane::testing::write_file(dir / "notes.txt", "keep me");
  // With notes_1.txt taken as well, the search has to go on to notes_2.txt.
  korvane::testing::write_file(dir / "notes_1.txt", "me too");
  // Three bytes are less than a full signature, so this file counts as somebody else's and is
  // kept.
  korvane::testing::write_file(dir / "short.png", "\x89PN");
  fs::create_directory(dir / "folder.png");
  // The link leads to a file that may be replaced, yet the link itself may not: the expected path
  // is link_1.png.
  fs::create_symlink(dir / "old.png", dir / "link.png");
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"new.png", "new.png"},       {"old.png", "old.png"},         {"notes.txt", "notes_2.txt"},
      {"short.png", "short_1.png"}, {"folder.png", "folder_1.png"}, {"link.png", "link_1.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screenshot_free_path(dir / c.name), dir / c.expected) << c.name;
  }
}

// One opaque red pixel, then one opaque blue. Swapped colour channels or a swapped pixel order
// would both change the result.
platform::RgbaImage two_by_one() {
  return {2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
}

TEST(ScreenshotTask, FileAndClipboardEachReportTheirOwnOutcome) {
  struct Case {
    const char* what;
    bool captured;
    bool clipboard_fails;
    std::string file;  // relative to the folder; "" none
    bool blocked;      // the folder is a file
    bool clipboard;
    bool saved;
  };
  const Case cases[] = {
      {"both", true, false, "sub/dir/a.png", false, true, true},
      {"clipboard only", true, false, "", false, true, false},
      {"unwritable file", true, false, "blocker/a.png", true, true, false},
      {"clipboard refused", true, true, "a.png", false, false, true},
      {"nothing captured", false, false, "a.png", false, false, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    FakeShell shell;
    shell.add_window("details");
    // The shell refuses the clipboard for this window, which must not keep the file from being
    // saved.
    if (c.clipboard_fails) shell.fail("set_clipboard_png", "details", "busy");
    // A regular file sits where the target's parent folder belongs, so blocker/a.png cannot be
    // created.
    if (c.blocked) korvane::testing::write_file(dir / "blocker", "a file");
    platform::CaptureRequest request;
    request.window = 42;
    // Left unset for an empty name, which is how a request asks for the clipboard only.
    if (!c.file.empty()) request.file = dir.path() / c.file;
    std::optional<platform::CaptureRequest> seen;
    LogCapture logs;
    const ScreenshotResult result =
        screenshot_task(shell, "details", request, [&](const platform::CaptureRequest& r) {
          seen = r;
          platform::CaptureOutcome outcome;
          if (c.captured) outcome.image = two_by_one();
          return outcome;
        });
    ASSERT_TRUE(seen) << c.what;
    EXPECT_EQ(seen->window, 42u) << c.what;
    EXPECT_EQ(result.clipboard, c.clipboard) << c.what;
    EXPECT_EQ(result.file.has_value(), c.saved) << c.what;
    // Exactly one warning is due when a file was asked for but not saved. "clipboard only" asked
    // for none and stays quiet; "nothing captured" did ask, so it warns.
    const bool warned = logs.count(logging::Level::Warn,
                                   platform::screenshot_not_saved_text(dir.path() / c.file)) == 1;
    EXPECT_EQ(warned, !c.file.empty() && !c.saved) << c.what;
    if (c.saved) {
      EXPECT_EQ(*result.file, (dir.path() / c.file).string());
      auto png = korvane::testing::decode_png(korvane::testing::read_file(*result.file));
      ASSERT_TRUE(png) << c.what;
      EXPECT_EQ(png->width, 2u);
      // Pixels read as 0xRRGGBBAA, so opaque red is FF0000FF and opaque blue 0000FFFF.
      EXPECT_EQ(png->at(0, 0), 0xFF0000FFu);
      EXPECT_EQ(png->at(1, 0), 0x0000FFFFu);
    }
    if (c.clipboard) {
      // The clipboard gets the same PNG as the file.
      auto offered = shell.clipboard_png();
      ASSERT_TRUE(offered) << c.what;
      auto png = korvane::testing::decode_png(
          std::string_view(reinterpret_cast<const char*>(offered->data()), offered->size()));
      ASSERT_TRUE(png) << c.what;
      EXPECT_EQ(png->rgba, two_by_one().pixels);
    }
  }
}

TEST(ScreenshotResultJson, KeysInOrder) {
  EXPECT_EQ(screenshot_result_json({true, "/a/\"b\".png"}),
            R"({"clipboard":true,"file":"/a/\"b\".png"})");
  // A missing file is written as null; the key is not left out, so the reply has the same shape
  // either way.
  EXPECT_EQ(screenshot_result_json({false, std::nullopt}), R"({"clipboard":false,"file":null})");
}

// The failed capture is an ordinary reply, not a rejection; the reason the file is absent goes to
// the log.
TEST(ScreenshotCommands, AWindowWithoutANativeWindowCapturesNothing) {
  CommandRig rig;
  LogCapture logs;
  const fs::path target = rig.data_dir() / "shots" / "a.png";
  auto answer = rig.call("capture_screenshot",
                         R"({"x":0,"y":0,"width":10,"height":10,"saveFile":true,"folder":")" +
                             (rig.data_dir() / "shots").string() + R"(","filename":"a.png"})");
  EXPECT_EQ(korvane::testing::describe(answer), R"(reply {"clipboard":false,"file":null})");
  EXPECT_EQ(logs.count(logging::Level::Warn, platform::screenshot_not_saved_text(target)), 1u);
  EXPECT_FALSE(fs::exists(target));

  // Without saveFile no file is wanted, so the count stays at the one warning from the first call.
  answer = rig.call("capture_screenshot", R"({"x":0,"y":0,"width":10,"height":10})");
  EXPECT_EQ(korvane::testing::describe(answer), R"(reply {"clipboard":false,"file":null})");
  EXPECT_EQ(logs.count(logging::Level::Warn, platform::screenshot_not_saved_text(target)), 1u);
}

TEST(ScreenshotCommands, FolderChooserAnswersTheChoiceOrNull) {
  CommandRig rig;
  // Without a native window no dialog opens.
  EXPECT_EQ(korvane::testing::describe(rig.call("choose_screenshot_folder", "{}")), "reply null");
  EXPECT_TRUE(rig.shell().folder_requests().empty());

  // With a native id the window can own a dialog, so from here on requests reach the shell. No
  // choice is set yet, which the fake answers as a cancelled dialog.
  rig.shell().edit_window("main", [](korvane::testing::FakeWindow& w) { w.native_id = 5; });
  EXPECT_EQ(
      korvane::testing::describe(rig.call("choose_screenshot_folder", R"({"current":"/nowhere"})")),
      "reply null");  // cancelled
  rig.shell().set_folder_choice("/home/u/Shots");
  EXPECT_EQ(korvane::testing::describe(rig.call("choose_screenshot_folder", R"({"current":null})")),
            R"(reply "/home/u/Shots")");
  // Just two requests: the page's current folder is handed on as the starting point, and a JSON
  // null arrives as no folder.
  EXPECT_EQ(rig.shell().folder_requests(),
            (std::vector<std::optional<std::string>>{"/nowhere", std::nullopt}));
}

TEST(ScreenshotCommands, DefaultFolderFromThePicturesFolder) {
  CommandRig rig;
  TempDir home;
  ScopedEnv env("HOME", home.path().string());
  // Points the configuration folder into the temporary home as well; otherwise the settings of
  // whoever runs the test could decide the result.
  env.set("XDG_CONFIG_HOME", (home / "config").string());
  // No user-dirs file: the XDG default under HOME.
  EXPECT_EQ(korvane::testing::describe(rig.call("default_screenshot_folder")),
            "reply \"" + (home / "Pictures" / "Korvane DPS Meter").string() + "\"");
  fs::create_directories(home / "config");
  // Written between two calls in one rig, so the second answer shows that the file is read anew
  // and that $HOME in it is expanded.
  korvane::testing::write_file(home / "config" / "user-dirs.dirs",
                               "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(korvane::testing::describe(rig.call("default_screenshot_folder")),
            "reply \"" + (home / "Bilder" / "Korvane DPS Meter").string() + "\"");
  // The command only names the folder; asking for it must not create it.
  EXPECT_FALSE(fs::exists(home / "Bilder"));
}

// A cached icon that is not a regular file or is far too large reads as no icon, named at WARN.
TEST(IconCache, RefusedFilesReadAsNoIcon) {
  for (korvane::testing::FileKind kind : korvane::testing::kFileKinds) {
    // A new rig for each kind, so no icon from an earlier round is left in the cache.
    CommandRig rig;
    const fs::path icon = rig.data_dir() / "icon_cache" / "a.png";
    korvane::testing::place_file(icon, kind, 4u << 20, "iVBOR==");
    LogCapture logs(logging::Level::Warn);
    const bool good = kind == korvane::testing::FileKind::Good;
    EXPECT_EQ(korvane::testing::describe(rig.call("read_cached_icon", R"({"key":"a.png"})")),
              good ? R"(reply "iVBOR==")" : "reply null")
        << korvane::testing::file_kind_name(kind);
    EXPECT_EQ(logs.count(logging::Level::Warn, korvane::testing::refusal_warning(icon, kind)),
              good ? 0u : 1u)
        << korvane::testing::file_kind_name(kind);
  }
}

TEST(IconCache, KeepsTextsUnderPlainKeysOnly) {
  CommandRig rig;
  const fs::path cache = rig.data_dir() / "icon_cache";
  EXPECT_EQ(korvane::testing::describe(rig.call("read_cached_icon", R"({"key":"a.png"})")),
            "reply null");
  EXPECT_EQ(korvane::testing::describe(
                rig.call("write_cached_icon", R"({"key":"a.png","data":"iVBOR\u00e9=="})")),
            "reply null");
  // The JSON escape is decoded before the text is stored: the file holds the two UTF-8 bytes of é,
  // not the six characters of the escape.
  EXPECT_EQ(korvane::testing::read_file(cache / "a.png"), "iVBOR\xC3\xA9==");
  EXPECT_EQ(korvane::testing::describe(rig.call("read_cached_icon", R"({"key":"a.png"})")),
            R"(reply "iVBORé==")");
  rig.call("write_cached_icon", R"({"key":"a.png","data":"second"})");
  EXPECT_EQ(korvane::testing::describe(rig.call("read_cached_icon", R"({"key":"a.png"})")),
            R"(reply "second")");

  // Placed directly in the folder, since it is not valid UTF-8 and so could not be returned as
  // text.
  korvane::testing::write_file(cache / "bad.png", "\xFF\xFE");
  EXPECT_EQ(korvane::testing::describe(rig.call("read_cached_icon", R"({"key":"bad.png"})")),
            "reply null");

  // A key outside the folder reads nothing and writes nothing.
  korvane::testing::write_file(rig.data_dir() / "outside", "secret");
  // The C++ literal a\\\\b is a\\b in the JSON and reaches the command as a\b, with one backslash.
  // A refused write still replies null, so the refusal can only be seen in the files checked
  // below.
  for (const char* key : {"..", ".", "", "a/b", "a\\\\b", "a:b", "../outside"}) {
    const std::string json_key = std::string("\"") + key + "\"";
    EXPECT_EQ(korvane::testing::describe(
                  rig.call("write_cached_icon", R"({"key":)" + json_key + R"(,"data":"x"})")),
              "reply null")
        << key;
    EXPECT_EQ(
        korvane::testing::describe(rig.call("read_cached_icon", R"({"key":)" + json_key + "}")),
        "reply null")
        << key;
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(cache)) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.png", "bad.png"}));
  // The key "../outside" names exactly this file, so unchanged contents show that the write never
  // left the cache folder.
  EXPECT_EQ(korvane::testing::read_file(rig.data_dir() / "outside"), "secret");
  EXPECT_FALSE(fs::exists(rig.data_dir() / "a"));
}

}  // namespace
}  // namespace korvane::app::commands
