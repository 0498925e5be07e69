#pragma once
// The local override of the published supporter roster: "patrons-local.bin" in the data
// folder, in the same format. Read afresh at every call.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "supporters/supporter_roster.h"

namespace korvane::supporters {

inline constexpr std::string_view kAppLogTarget = "korvane_dps_meter_lib::app";
inline constexpr std::string_view kRosterOverrideFileName = "patrons-local.bin";
// Room for the largest roster the format allows (8 bytes a key) and its header.
inline constexpr std::size_t kMaxRosterOverrideBytes =
    std::size_t{kMaxRosterEntries} * 8 + (std::size_t{1} << 16);

// The override's roster, or none: a missing or unreadable file silently, an invalid one (or
// one that is not a regular file or is above kMaxRosterOverrideBytes) with a WARN line. A valid one
// is announced at INFO every time it is read.
std::optional<SupporterRoster> load_roster_override(const std::filesystem::path& data_folder);

}  // namespace korvane::supporters
