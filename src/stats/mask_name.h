#pragma once
// Shortens other players' names before they are stored in saved fight records.

#include <string>
#include <string_view>

namespace korvane::stats {

// Counts Unicode characters (a Hangul or CJK character is one): up to 1 unchanged;
// 2 -> first + "*"; 3 -> first + "*" + last; 4..6 -> first two + (n - 3) stars + last;
// 7 or more -> first two + "****" + last.
std::string mask_name(std::string_view name);

}  // namespace korvane::stats
