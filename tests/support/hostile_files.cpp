/*
 * Builds one file of each awkward kind on disk and checks how a reader takes it. The table loop
 * puts every kind in a folder of its own, runs the reader there, then compares its text outcome
 * and its captured warnings with what that kind calls for. The expected warning is put together
 * from the path and a reason fixed per kind, so those texts must match the reader's word for word.
 */
#include "support/hostile_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::testing {
namespace {

// Aborts the whole test program, since going on without the intended file would test something
// else.
[[noreturn]] void fixture_error(const std::filesystem::path& path, const char* what) {
  std::fprintf(stderr, "hostile file fixture: %s: %s\n", path.c_str(), what);
  std::abort();
}

}  // namespace

std::string_view file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::Fifo:
      return "fifo";
    case FileKind::DevZeroLink:
      return "link to /dev/zero";
    case FileKind::Folder:
      return "folder";
    case FileKind::SparseOverCap:
      return "sparse file over the cap";
    case FileKind::Good:
      return "good file";
  }
  return "?";
}

// Expects nothing at `path` yet: mkfifo, for one, fails on an existing name.
void place_file(const std::filesystem::path& path, FileKind kind, std::uint64_t cap,
                std::string_view good_bytes) {
  std::filesystem::create_directories(path.parent_path());
  switch (kind) {
    case FileKind::Fifo:
      if (::mkfifo(path.c_str(), 0600) != 0) fixture_error(path, "mkfifo failed");
      return;
    case FileKind::DevZeroLink:
      std::filesystem::create_symlink("/dev/zero", path);
      return;
    case FileKind::Folder:
      std::filesystem::create_directory(path);
      return;
    case FileKind::SparseOverCap: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // Growing an empty file with ftruncate writes no data: a cap of 1024 gives a size of 1025,
      // the smallest that is over.
      if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(cap + 1)) != 0) {
        fixture_error(path, "sparse file failed");
      }
      ::close(fd);
      return;
    }
    case FileKind::Good:
      write_file(path, good_bytes);
      return;
  }
}

std::string refusal_reason(FileKind kind) {
  switch (kind) {
    case FileKind::Fifo:
    // The link is followed to a character device, which is no more a regular file than the FIFO
    // is.
    case FileKind::DevZeroLink:
      return "Not a regular file";
    case FileKind::Folder:
      return "Is a directory (os error 21)";
    case FileKind::SparseOverCap:
      return "File too large (os error 27)";
    case FileKind::Good:
      return "";
  }
  return "";
}

std::string refusal_warning(const std::filesystem::path& path, FileKind kind) {
  return "Refused to read " + path.string() + ": " + refusal_reason(kind);
}

void expect_refusals(const ReaderTable& table) {
  for (FileKind kind : kFileKinds) {
    TempDir dir;
    const std::filesystem::path file = dir.path() / table.relative;
    place_file(file, kind, table.cap, table.good_bytes);
    // Starts after the file is placed, so just the reader's own logging is captured; events below
    // WARN are left out.
    LogCapture logs(logging::Level::Warn);
    const std::string outcome = table.read(dir.path());
    const std::string_view name = file_kind_name(kind);
    std::vector<CapturedLine> expected;
    if (kind == FileKind::Good) {
      EXPECT_EQ(outcome, table.good) << name;
    } else {
      EXPECT_EQ(outcome, table.refused(kind)) << name;
      expected.push_back(
          {logging::Level::Warn, std::string(table.target), refusal_warning(file, kind)});
    }
    // For the good file `expected` is still empty, so any captured line of the target fails the
    // check; lines of other targets are ignored.
    EXPECT_EQ(logs.lines_of(table.target), expected) << name;
  }
}

}  // namespace korvane::testing
