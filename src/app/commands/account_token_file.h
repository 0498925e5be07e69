#pragma once
// The stored sign-in token's file in the data folder, "credentials.dat".

#include <filesystem>
#include <string_view>

namespace korvane::app::commands {

inline constexpr std::string_view kAccountTokenFileName = "credentials.dat";

// Removes the token file when it exists; a file that exists and cannot be removed is logged
// at WARN as "Could not remove {}: {}" with its path and the system's error text.
void delete_account_token(const std::filesystem::path& data_dir);

}  // namespace korvane::app::commands
