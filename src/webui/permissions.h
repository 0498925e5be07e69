#pragma once
// What pages may ask of the shell beyond the program's own commands: the windows the shell's
// page commands answer in, and the addresses the opener opens.

#include <string_view>

namespace korvane::webui {

// The program's five kinds of window; "details-*" covers every per-fight window.
inline constexpr std::string_view kProgramWindows[] = {"details", "details-*", "history", "main",
                                                       "settings"};

// Label pattern match; "*" matches any run of characters (also none).
bool matches_pattern(std::string_view pattern, std::string_view text);

// Whether the opener may open this address: a "mailto:", "tel:", "http://" or "https://" one.
// The scheme is compared without regard to case.
bool opener_allows(std::string_view url);

}  // namespace korvane::webui
