#pragma once
// Reading a call's JSON arguments by its command's table row: in table order, each by its
// exact key and kind, the first failure giving the whole call's rejection text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/commands/command_table.h"
#include "json/json_value.h"
#include "records/fight_record.h"

namespace korvane::app::commands {

// A call that carries raw bytes instead of JSON arguments.
struct RawBody {
  std::string bytes;
};

// What a page sends with a call: one JSON value (normally an object), or raw bytes.
using CallPayload = std::variant<json::JsonValue, RawBody>;

// One argument as read; monostate is an optional argument that was not given.
using ArgValue =
    std::variant<std::monostate, std::string, bool, double, std::int32_t, std::int64_t,
                 std::uint64_t, std::vector<std::int32_t>, json::JsonValue, records::FightRecord>;

// The arguments of one call, looked up by key. Asking for a key the command does not read,
// or with the wrong kind, is a fault of the body and throws std::logic_error.
class Arguments {
 public:
  Arguments() = default;
  Arguments(const CommandSpec& spec, std::vector<ArgValue> values)
      : spec_(&spec), values_(std::move(values)) {}

  const std::string& text(std::string_view key) const { return get<std::string>(key); }
  const std::string* optional_text(std::string_view key) const { return find<std::string>(key); }
  bool boolean(std::string_view key) const { return get<bool>(key); }
  std::optional<bool> optional_boolean(std::string_view key) const;
  double number(std::string_view key) const { return get<double>(key); }
  std::optional<double> optional_number(std::string_view key) const;
  std::int32_t int32(std::string_view key) const { return get<std::int32_t>(key); }
  std::int64_t int64(std::string_view key) const { return get<std::int64_t>(key); }
  std::uint64_t uint64(std::string_view key) const { return get<std::uint64_t>(key); }
  const std::vector<std::int32_t>* optional_int32_list(std::string_view key) const {
    return find<std::vector<std::int32_t>>(key);
  }
  const json::JsonValue& json(std::string_view key) const { return get<json::JsonValue>(key); }
  const records::FightRecord& fight_record(std::string_view key) const {
    return get<records::FightRecord>(key);
  }

 private:
  const ArgValue& slot(std::string_view key) const;
  // nullptr when the optional argument was not given.
  template <typename T>
  const T* find(std::string_view key) const;
  template <typename T>
  const T& get(std::string_view key) const;

  const CommandSpec* spec_ = nullptr;
  std::vector<ArgValue> values_;
};

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

// The arguments, or the text the call is rejected with.
std::variant<Arguments, std::string> read_arguments(const CommandSpec& spec,
                                                    const CallPayload& payload);

}  // namespace korvane::app::commands
