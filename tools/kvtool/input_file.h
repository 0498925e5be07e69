#pragma once
// Reading a subcommand's input file: raw bytes from a path, or from standard input for "-".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::kvtool {

// The whole file; none with the reason in error when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_input_file(std::string_view path, std::string& error);

}  // namespace korvane::kvtool
