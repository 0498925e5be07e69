#pragma once
// The composed texts and image of the Discord activity. Two are the same activity when every
// field is equal; only a change is sent to Discord.

#include <optional>
#include <string>

namespace korvane::presence {

struct ActivityContent {
  std::string details;         // first line
  std::string character_line;  // class and level, or the in-game text; the image's hover text
  std::string state;           // second line; empty: none
  std::optional<std::string> class_image_key;
  std::optional<std::string> class_name;
  bool operator==(const ActivityContent&) const = default;
};

}  // namespace korvane::presence
