#pragma once
// The program's 32 × 32 window icon as straight RGBA bytes, generated at build time from
// data/icons/window_icon_32.rgba.

#include <string_view>

namespace korvane::webui {

std::string_view window_icon_rgba();

}  // namespace korvane::webui
