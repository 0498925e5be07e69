#include "base/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace korvane::base {
namespace {

namespace fs = std::filesystem;
using korvane::testing::read_file;
using korvane::testing::TempDir;
using korvane::testing::write_file;

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, WritesNewAndReplacesOldLeavingNoTemporary) {
  TempDir dir;
  fs::path target = dir / "state.json";
  ASSERT_EQ(write_file_atomically(target, "first"), std::nullopt);
  EXPECT_EQ(read_file(target), "first");
  ASSERT_EQ(write_file_atomically(target, "second, longer"), std::nullopt);
  EXPECT_EQ(read_file(target), "second, longer");
  ASSERT_EQ(write_file_atomically(target, ""), std::nullopt);
  EXPECT_EQ(read_file(target), "");
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(AtomicFile, ReplacementKeepsThePermissionBits) {
  TempDir dir;
  fs::path target = dir / "state.json";
  write_file(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(write_file_atomically(target, "new"), std::nullopt);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AtomicFile, TemporaryNamesAreHiddenAndDistinct) {
  fs::path target = fs::path("/data") / "fight_1.json";
  fs::path a = temporary_path_for(target);
  fs::path b = temporary_path_for(target);
  EXPECT_NE(a, b);
  for (const fs::path& temp : {a, b}) {
    std::string name = temp.filename().string();
    EXPECT_EQ(temp.parent_path(), target.parent_path());
    EXPECT_TRUE(name.starts_with(".fight_1.json.")) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
  }
}

TEST(AtomicFile, TemporaryNamesAreRecognised) {
  EXPECT_TRUE(is_temporary_file_name(temporary_path_for("/d/a.json").filename().string()));
  EXPECT_TRUE(is_temporary_file_name(temporary_path_for("/d/x.kvrx.gz").filename().string()));
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {".a.json.0123456789abcdef.tmp", true},
      {"a.json.0123456789abcdef.tmp", false},   // not hidden
      {"..0123456789abcdef.tmp", false},        // no file name
      {".a.json.0123456789abcdeF.tmp", false},  // upper-case digit
      {".a.json.0123456789abcde.tmp", false},   // 15 digits
      {".a.json-0123456789abcdef.tmp", false},
      {".a.json.0123456789abcdef.tmp2", false},
      {".tmp", false},
      {"a.json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_temporary_file_name(c.name), c.temporary) << c.name;
}

TEST(AtomicFile, WriteInterruptedBeforeTheRenameKeepsTheOldFile) {
  TempDir dir;
  fs::path target = dir / "state.json";
  write_file(target, "good old content");
  fs::path temp = temporary_path_for(target);
  ASSERT_EQ(write_temporary_file(temp, "half of the new"), std::nullopt);
  // The process dies here: the rename never happens.
  EXPECT_EQ(read_file(target), "good old content");
  EXPECT_EQ(read_file(temp), "half of the new");
}

TEST(AtomicFile, FailedRenameRemovesTheTemporaryAndKeepsTheTarget) {
  TempDir dir;
  fs::path target = dir / "state.json";
  fs::create_directory(target);  // a non-empty folder cannot be renamed over
  write_file(target / "inside", "x");
  fs::path temp = temporary_path_for(target);
  ASSERT_EQ(write_temporary_file(temp, "new"), std::nullopt);
  auto error = replace_with_temporary(temp, target);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->ends_with(")")) << *error;
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(read_file(target / "inside"), "x");
}

TEST(AtomicFile, Failures) {
  TempDir dir;
  fs::create_directory(dir / "folder.json");
  struct Case {
    const char* name;
    fs::path target;
    std::string expected;
  };
  const Case cases[] = {
      {"missing folder", dir / "gone" / "state.json", "No such file or directory (os error 2)"},
      {"target is a folder", dir / "folder.json", "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_file_atomically(c.target, "x"), c.expected) << c.name;
  }
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"folder.json"});
}

// Restores the process's umask when it goes out of scope.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Only what a write in place would leave as a regular file is replaced, and a file written anew
// gets the program's own mode even with an empty umask: never the mode of what a link leads
// to (/dev/null is world-writable). A link to a regular file beside it is written through.
TEST(AtomicFile, WhatALinkOrSpecialFileLeadsToDecidesWhetherItIsReplaced) {
  const UmaskScope no_mask(0);
  const fs::perms own = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read;
  struct Case {
    const char* what;
    std::optional<std::string> error;  // none: written
  };
  const Case cases[] = {
      {"no file", std::nullopt},
      {"link to a regular file beside it", std::nullopt},
      {"link to nothing", std::string(kLinkToNothingText)},
      {"link to /dev/null", "Not a regular file"},
      {"link to /dev/zero", "Not a regular file"},
      {"link to a folder", "Is a directory (os error 21)"},
      {"fifo", "Not a regular file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path target = dir / "settings.json";
    const std::string what = c.what;
    if (what == "link to a regular file beside it") {
      write_file(dir / "elsewhere.json", "old");
      fs::permissions(dir / "elsewhere.json", fs::perms::all);
      fs::create_symlink(dir / "elsewhere.json", target);
    } else if (what == "link to nothing") {
      fs::create_symlink(dir / "gone.json", target);
    } else if (what == "link to /dev/null") {
      fs::create_symlink("/dev/null", target);
    } else if (what == "link to /dev/zero") {
      fs::create_symlink("/dev/zero", target);
    } else if (what == "link to a folder") {
      fs::create_directory(dir / "folder");
      fs::create_symlink(dir / "folder", target);
    } else if (what == "fifo") {
      ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
    }
    const fs::file_type before = fs::symlink_status(target).type();
    EXPECT_EQ(write_file_atomically(target, "{}"), c.error) << c.what;
    if (c.error) {
      EXPECT_EQ(fs::symlink_status(target).type(), before) << c.what;
    } else {
      EXPECT_EQ(fs::symlink_status(target).type(),
                before == fs::file_type::not_found ? fs::file_type::regular : before)
          << c.what;
      // The file behind a link keeps its own bits, within the program's own.
      EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, own) << c.what;
      EXPECT_EQ(read_file(target), "{}") << c.what;
    }
  }
}

// A link is followed only to a file in its own folder or below: a link to a private file
// elsewhere is left as it is and the write fails, so neither the file nor what the program
// read from it ends up where others may read it.
TEST(AtomicFile, ALinkIsWrittenThroughOnlyInsideItsFolder) {
  struct Case {
    const char* what;
    fs::path link_target;  // relative to the root below
    bool inside;
  };
  const Case cases[] = {
      {"beside the link", "data/real.json", true},
      {"in a folder below", "data/profiles/real.json", true},
      {"through a relative link", "data/real.json", true},
      {"outside the folder", "private/secret.json", false},
      {"in a sibling whose name starts alike", "data-other/real.json", false},
      {"through a link that climbs out", "private/secret.json", false},
  };
  for (const Case& c : cases) {
    TempDir root;
    const fs::path data = root / "data";
    fs::create_directories(data);
    const fs::path file = root / c.link_target;
    fs::create_directories(file.parent_path());
    write_file(file, "private contents");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path link = data / "settings.json";
    const std::string what = c.what;
    if (what == "through a relative link") {
      fs::create_symlink("real.json", link);
    } else if (what == "through a link that climbs out") {
      fs::create_symlink("../private/secret.json", link);
    } else {
      fs::create_symlink(file, link);
    }

    const auto written = write_file_atomically(link, "new contents");
    EXPECT_TRUE(fs::is_symlink(link)) << c.what;
    if (c.inside) {
      EXPECT_EQ(written, std::nullopt) << c.what;
      EXPECT_EQ(read_file(file), "new contents") << c.what;
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write)
          << c.what;
    } else {
      EXPECT_EQ(written, std::string(kLinkLeadsOutText)) << c.what;
      EXPECT_EQ(read_file(file), "private contents") << c.what;
      EXPECT_EQ(folder_names(data), std::vector<std::string>{"settings.json"}) << c.what;
    }
  }
}

// A replaced file keeps its permission bits, but never more than the program's own; a new file
// gets the program's own less the umask.
TEST(AtomicFile, AReplacedFileKeepsItsModeWithinTheProgramsOwn) {
  const UmaskScope no_mask(0);
  struct Case {
    std::optional<unsigned> before;  // none: no file yet
    unsigned after;
  };
  const Case cases[] = {
      {std::nullopt, 0644}, {0600, 0600}, {0640, 0640}, {0644, 0644},
      {0664, 0644},         {0666, 0644}, {0755, 0644}, {04600, 0600},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path target = dir / "state.json";
    if (c.before) {
      write_file(target, "old");
      ASSERT_EQ(::chmod(target.c_str(), *c.before), 0);
    }
    ASSERT_EQ(write_file_atomically(target, "new"), std::nullopt) << c.after;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after) << std::oct << c.before.value_or(0);
  }
}

TEST(AtomicFile, ReadOnlyTargetIsLeftAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  TempDir dir;
  fs::path target = dir / "state.json";
  write_file(target, "old");
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_EQ(write_file_atomically(target, "new"), "Permission denied (os error 13)");
  EXPECT_EQ(read_file(target), "old");
}

TEST(AtomicFile, WritingRemovesStaleTemporariesOnly) {
  TempDir dir;
  const std::string stale = temporary_path_for(dir / "a.json").filename().string();
  const std::string fresh = temporary_path_for(dir / "b.json").filename().string();
  const std::string other = temporary_path_for(dir / "c.json").filename().string();
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  // Names that look alike but are not the writer's own are never touched, however old.
  const std::string kForeign[] = {".notes.tmp", "a.json.0123456789abcdef.tmp",
                                  ".a.json.0123456789ABCDEF.tmp", ".a.json.0123456789abcde.tmp"};
  for (const std::string& name : kForeign) {
    write_file(dir / name, "x");
    fs::last_write_time(dir / name, old);
  }
  write_file(dir / stale, "left by a crash");
  fs::last_write_time(dir / stale, old);
  write_file(dir / fresh, "being written");
  // A folder of the pattern is no temporary.
  fs::create_directory(dir / other);
  fs::last_write_time(dir / other, old);

  ASSERT_EQ(write_file_atomically(dir / "state.json", "x"), std::nullopt);
  std::vector<std::string> expected = {kForeign[0], kForeign[1], kForeign[2], kForeign[3],
                                       fresh,       other,       "state.json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_names(dir.path()), expected);
}

// Holds a temporary as its writer does while it writes (an flock on it), until released.
class LiveWriter {
 public:
  explicit LiveWriter(const fs::path& temp) {
    write_file(temp, "being written");
    fd_ = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~LiveWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

// What a writer killed during a write leaves (its temporary, which the kernel let go of) goes
// at the next write of the same file, however fresh; a temporary a live writer holds stays,
// and so do fresh temporaries of other files.
TEST(AtomicFile, TheNextWriteRemovesTheTemporariesItsFilesDeadWritersLeft) {
  TempDir dir;
  const fs::path target = dir / "settings.json";
  write_file(target, "old");
  std::vector<std::string> dead;
  for (int i = 0; i < 3; ++i) {
    const fs::path temp = temporary_path_for(target);
    ASSERT_EQ(write_temporary_file(temp, "half of the new"), std::nullopt);
    dead.push_back(temp.filename().string());
  }
  const fs::path live = temporary_path_for(target);
  LiveWriter writer(live);
  ASSERT_TRUE(writer.locked());
  const fs::path other = temporary_path_for(dir / "history.json");
  ASSERT_EQ(write_temporary_file(other, "another file's"), std::nullopt);

  ASSERT_EQ(write_file_atomically(target, "new"), std::nullopt);
  std::vector<std::string> expected = {live.filename().string(), other.filename().string(),
                                       "settings.json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_names(dir.path()), expected);
  EXPECT_EQ(read_file(target), "new");
}

// A sweep of old temporaries leaves one that a writer in another process still holds.
TEST(AtomicFile, ASweepLeavesATemporaryAWriterHolds) {
  TempDir dir;
  const fs::path held = temporary_path_for(dir / "a.json");
  const fs::path left = temporary_path_for(dir / "b.json");
  LiveWriter writer(held);
  ASSERT_TRUE(writer.locked());
  write_file(left, "left by a crash");
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  fs::last_write_time(held, old);
  fs::last_write_time(left, old);
  remove_stale_temporaries(dir.path());
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{held.filename().string()});
}

TEST(AtomicFile, TemporaryNamePattern) {
  struct Case {
    std::string name;
    bool temporary;
  };
  const Case cases[] = {
      {temporary_path_for("settings.json").filename().string(), true},
      {".x.0000000000000000.tmp", true},
      {"..0000000000000000.tmp", false},
      {".x.0.0000000000000000.tmp", true},  // the name itself may end in a digit
      {".x.00000000000000000.tmp", false},
      {".x0000000000000000.tmp", false},
      {".x.000000000000000g.tmp", false},
      {"x.0000000000000000.tmp", false},
      {".x.0000000000000000.tmp.bak", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_temporary_file_name(c.name), c.temporary) << c.name;
}

TEST(FileLocks, OneMutexPerPathWhileInUse) {
  FileLocks locks;
  auto a = locks.lock_for("/x/a.json");
  auto a_again = locks.lock_for("/x/a.json");
  auto b = locks.lock_for("/x/b.json");
  EXPECT_EQ(a, a_again);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace korvane::base
