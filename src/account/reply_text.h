#pragma once
// Reply bodies read as text: each byte sequence that is not UTF-8 becomes U+FFFD.

#include <string>
#include <string_view>

namespace korvane::account {

std::string lossy_utf8_text(std::string_view bytes);

}  // namespace korvane::account
