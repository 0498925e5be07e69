#pragma once
// Reading a subcommand's input file: raw bytes from a path, or from standard input for "-".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::kvtool {

// Inputs above this (64 MiB) are refused rather than read on without end.
inline constexpr std::size_t kMaxInputBytes = std::size_t{64} << 20;

// The whole file; none with the reason in error when it cannot be read or is above the cap.
std::optional<std::vector<std::uint8_t>> read_input_file(std::string_view path, std::string& error);

}  // namespace korvane::kvtool
