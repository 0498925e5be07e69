#pragma once
// What a command body gives the dispatcher: the reply's JSON text, or the text the page's
// call is rejected with.

#include <optional>
#include <string>

namespace korvane::account {

struct CommandReply {
  std::string json;                      // when not rejected
  std::optional<std::string> rejection;  // shown to the user unchanged

  static CommandReply value(std::string json) { return {std::move(json), std::nullopt}; }
  static CommandReply rejected(std::string text) { return {{}, std::move(text)}; }
  bool ok() const { return !rejection.has_value(); }
};

}  // namespace korvane::account
