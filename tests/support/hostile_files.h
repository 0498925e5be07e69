#pragma once
// What a reader of outside files meets instead of its file: a FIFO that nobody writes to, a
// link to /dev/zero, a folder and a sparse file one byte over the reader's cap, beside a good
// file. Each reader's test runs them all as one table:
//
//   for (FileKind kind : kFileKinds) {
//     TempDir dir;
//     place_file(dir / "settings.json", kind, kMaxSettingsFileBytes, R"({"k":"v"})");
//     ...read it, then expect the good content or the refusal and refusal_warning(...)...
//   }

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace korvane::testing {

enum class FileKind { Fifo, DevZeroLink, Folder, SparseOverCap, Good };
inline constexpr FileKind kFileKinds[] = {FileKind::Fifo, FileKind::DevZeroLink, FileKind::Folder,
                                          FileKind::SparseOverCap, FileKind::Good};

std::string_view file_kind_name(FileKind kind);

// Makes `path` a file of that kind (its parent folders too); a sparse file is cap + 1 bytes of
// holes, so it costs no disk. good_bytes is the content of the good file.
void place_file(const std::filesystem::path& path, FileKind kind, std::uint64_t cap,
                std::string_view good_bytes);

// Why the guarded reader refuses a file of that kind ("Not a regular file", "Is a directory
// (os error 21)", "File too large (os error 27)"); empty for the good file.
std::string refusal_reason(FileKind kind);
// The WARN a reader logs for it: "Refused to read <path>: <reason>".
std::string refusal_warning(const std::filesystem::path& path, FileKind kind);

// The whole table for a reader that reads one file: for each kind, a fresh folder with the
// file of that kind at folder/relative, then read(folder) gives the outcome as text. The good
// file must give `good` and no WARN; every other kind `refused(kind)` and exactly one WARN of
// `target` naming the file.
struct ReaderTable {
  std::filesystem::path relative;
  std::uint64_t cap = 0;
  std::string good_bytes;
  std::string_view target;
  std::function<std::string(const std::filesystem::path& folder)> read;
  std::string good;
  std::function<std::string(FileKind kind)> refused;
};
void expect_refusals(const ReaderTable& table);

}  // namespace korvane::testing
