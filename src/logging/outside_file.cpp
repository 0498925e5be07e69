/*
 * Reads a file through the base reader, logs a warning when it was refused, and hands the result
 * back unchanged, so callers still handle every failure themselves.
 */
#include "logging/outside_file.h"

namespace korvane::logging {

void warn_if_refused(spdlog::logger& log, const std::filesystem::path& path,
                     const base::ReadFailure& failure) {
  if (failure.refused) log.warn("Refused to read {}: {}", path.string(), failure.message);
}

std::variant<std::string, base::ReadFailure> read_outside_file(spdlog::logger& log,
                                                               const std::filesystem::path& path,
                                                               std::size_t max_bytes) {
  auto read = base::read_whole_file(path, max_bytes);
  if (const auto* failure = std::get_if<base::ReadFailure>(&read)) {
    // The failure is only looked at here, so read can still be returned whole.
    warn_if_refused(log, path, *failure);
  }
  return read;
}

}  // namespace korvane::logging
