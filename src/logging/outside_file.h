#pragma once
// Reading a file from outside through the guarded reader, with a WARN that names the file
// when the reader refuses it (not a regular file, a folder, above its cap). A missing or
// unreadable file is left to each reader to report as its own rules say.

#include <spdlog/logger.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

#include "base/file_io.h"

namespace korvane::logging {

// "Refused to read <path>: <why>" at WARN when the failure is a refusal; nothing otherwise.
void warn_if_refused(spdlog::logger& log, const std::filesystem::path& path,
                     const base::ReadFailure& failure);

// base::read_whole_file, with that WARN.
std::variant<std::string, base::ReadFailure> read_outside_file(spdlog::logger& log,
                                                               const std::filesystem::path& path,
                                                               std::size_t max_bytes);

}  // namespace korvane::logging
