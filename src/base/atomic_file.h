#pragma once
// Replacing a file that holds state so that an interrupted write never destroys the last
// good copy: the bytes go to a hidden temporary beside the file, are flushed to the disk,
// and the temporary is then renamed over the file.
//
// Temporary names are "." + file name + "." + random hex + ".tmp": they start with a dot
// and end in ".tmp", so listings that look for "*.json" or "settings.json" never see them.
// A writer holds its temporary under an flock until the rename, so the temporaries that no one
// holds are those of writers that died, and the next write of their file removes them.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace korvane::base {

// "No such file or directory (os error 2)": the system's message with its error number.
std::string os_error_text(const std::error_code& error);
std::string os_error_text(int error_number);

// A fresh temporary path beside `target` (not created).
std::filesystem::path temporary_path_for(const std::filesystem::path& target);
// Whether a file name has the form of such a temporary, so folder sweeps leave a write in
// progress alone.
bool is_temporary_file_name(std::string_view file_name);

// The permission bits of a file written anew (before the umask): read-write for its owner,
// readable by others. A file that is replaced keeps its own bits, but never more than these.
inline constexpr unsigned kNewFileMode = 0644;

// Why a write through a link is refused: it leads out of the folder the link lies in, or to
// nothing (a write there would have to create a file the link names, wherever that is).
inline constexpr std::string_view kLinkLeadsOutText = "Is a link to a file outside its folder";
inline constexpr std::string_view kLinkToNothingText = "Is a link to no file";

// Creates `temp` exclusively (kNewFileMode), writes the bytes and flushes them to the disk, as
// a writer that dies before its rename leaves it. On failure the temporary is removed and the
// error text returned.
std::optional<std::string> write_temporary_file(const std::filesystem::path& temp,
                                                std::string_view bytes);

// Renames a written temporary over `target` and flushes the folder. On failure the
// temporary is removed and `target` is as it was.
std::optional<std::string> replace_with_temporary(const std::filesystem::path& temp,
                                                  const std::filesystem::path& target);

// Writes the bytes to a temporary beside the file and renames it over the file, after removing
// the temporaries that writers of this file (and older ones of other files) left when they
// died. What is refused, with its error, and left as it is:
// - a target that could not be written in place: read-only, a folder, a FIFO, a device ("Not
//   a regular file"), or a link to one of these;
// - a link that leads to nothing (kLinkToNothingText) or out of the target's folder
//   (kLinkLeadsOutText).
// A link to a regular file inside the folder is written through: the file it names is
// replaced and the link stays. A replaced file keeps its permission bits within kNewFileMode
// (0600 stays 0600); a new file gets kNewFileMode less the umask. Callers hold the target's
// own lock around the call.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view bytes);

// Temporaries of other files older than this are left over from a writer that died; a live
// write is done in well under a second.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Removes the temporaries in folder that a crashed writer left: regular files of the
// temporary naming pattern, last written more than min_age before now, that no writer holds.
// A writer holds its temporary under a lock (flock) from its creation until its rename, and a
// writer's death lets go of it, so a live write in another process is never removed. Best
// effort.
void remove_stale_temporaries(const std::filesystem::path& folder,
                              std::chrono::seconds min_age = kStaleTemporaryAge);

// One mutex per file path, for owners that write many files (one per fight).
class FileLocks {
 public:
  std::shared_ptr<std::mutex> lock_for(const std::filesystem::path& path);

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, std::weak_ptr<std::mutex>> locks_;
};

}  // namespace korvane::base
