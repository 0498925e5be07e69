/*
 * Turns a call's payload into typed values and hands them to command bodies by key. Reading walks
 * the command's argument table and stores one value per row, so the values and the table rows
 * share their indexes; lookup relies on this by finding the key's row and taking the value at the
 * same position. Bad input from a page is returned as a rejection text, while a body asking for
 * the wrong key or type gets an exception. The table row is kept by pointer and must outlive the
 * arguments made from it.
 */
#include "app/commands/arguments.h"

#include <fmt/format.h>

#include <stdexcept>

#include "json/json_errors.h"
#include "json/json_record.h"

namespace korvane::app::commands {
namespace {

using json::JsonValue;

// The value, or the JSON reader's description of why it is not one of `kind`.
std::variant<ArgValue, std::string> read_value(ArgKind kind, const JsonValue& value) {
  // The tag parameter only carries the type to read, letting one lambda serve each kind that has a
  // direct JSON reader.
  auto read = [&]<typename T>(std::type_identity<T>) -> std::variant<ArgValue, std::string> {
    auto result = json::read_json_value<T>(value);
    if (!result) return result.error();
    // The explicit wrap matters for text: a bare string would select the outer variant's error
    // alternative and be taken for a failure.
    return ArgValue(std::move(result).value());
  };
  switch (kind) {
    case ArgKind::Text:
      return read(std::type_identity<std::string>{});
    case ArgKind::Boolean:
      return read(std::type_identity<bool>{});
    case ArgKind::Int32:
      return read(std::type_identity<std::int32_t>{});
    case ArgKind::Int64:
      return read(std::type_identity<std::int64_t>{});
    case ArgKind::UInt64:
      return read(std::type_identity<std::uint64_t>{});
    case ArgKind::Int32List:
      return read(std::type_identity<std::vector<std::int32_t>>{});
    case ArgKind::Number:
      // Each JSON number form is accepted: 5 is read as 5.0 and -2 as -2.0. Integers beyond 2^53
      // may be rounded, so 9007199254740993 becomes 9007199254740992. A quoted "5" is a string and
      // is rejected.
      switch (value.kind()) {
        case JsonValue::Kind::Unsigned:
          return ArgValue(static_cast<double>(value.as_unsigned()));
        case JsonValue::Kind::Negative:
          return ArgValue(static_cast<double>(value.as_negative()));
        case JsonValue::Kind::Float:
          return ArgValue(value.as_float());
        default:
          return json::invalid_type_text(json::describe_json_value(value), "f64");
      }
    case ArgKind::Json:
      // Taken as it is, so a required argument of this kind may hold JSON null.
      return ArgValue(value);
    case ArgKind::FightRecord: {
      auto record = records::fight_record_from_value(value);
      if (!record) return record.error();
      return ArgValue(std::move(record).value());
    }
  }
  return std::string("unknown argument kind");
}

}  // namespace

// A default-constructed object has no table row, so a lookup of any key in it throws.
const ArgValue& Arguments::slot(std::string_view key) const {
  if (spec_ != nullptr) {
    for (std::size_t i = 0; i < spec_->args.size() && i < values_.size(); ++i) {
      if (spec_->args[i].key == key) return values_[i];
    }
  }
  throw std::logic_error(fmt::format("command reads no argument {}", key));
}

template <typename T>
const T* Arguments::find(std::string_view key) const {
  const ArgValue& value = slot(key);
  // This test comes before the type check, so an optional argument that was not given reads as
  // absent whatever type is asked for.
  if (std::holds_alternative<std::monostate>(value)) return nullptr;
  // There is no conversion between kinds: asking for an int32 where the table says Int64 throws,
  // even if the number would fit.
  const T* typed = std::get_if<T>(&value);
  if (typed == nullptr)
    throw std::logic_error(fmt::format("argument {} read as another kind", key));
  return typed;
}

template <typename T>
const T& Arguments::get(std::string_view key) const {
  const T* value = find<T>(key);
  if (value == nullptr) throw std::logic_error(fmt::format("argument {} was not given", key));
  return *value;
}

// The kinds the accessors in the header read.
template const std::string* Arguments::find<std::string>(std::string_view) const;
template const std::vector<std::int32_t>* Arguments::find<std::vector<std::int32_t>>(
    std::string_view) const;
// The template bodies live in this file while the header's inline accessors call them, so an
// accessor for a new type needs its own line here or it will not link. Types used only inside this
// file, such as `find<bool>`, need none.
template const std::string& Arguments::get<std::string>(std::string_view) const;
template const bool& Arguments::get<bool>(std::string_view) const;
template const double& Arguments::get<double>(std::string_view) const;
template const std::int32_t& Arguments::get<std::int32_t>(std::string_view) const;
template const std::int64_t& Arguments::get<std::int64_t>(std::string_view) const;
template const std::uint64_t& Arguments::get<std::uint64_t>(std::string_view) const;
template const json::JsonValue& Arguments::get<json::JsonValue>(std::string_view) const;
template const records::FightRecord& Arguments::get<records::FightRecord>(std::string_view) const;

// Keeps an argument that was not given apart from one given as false.
std::optional<bool> Arguments::optional_boolean(std::string_view key) const {
  const bool* value = find<bool>(key);
  return value ? std::optional<bool>(*value) : std::nullopt;
}

std::optional<double> Arguments::optional_number(std::string_view key) const {
  const double* value = find<double>(key);
  return value ? std::optional<double>(*value) : std::nullopt;
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::variant<Arguments, std::string> read_arguments(const CommandSpec& spec,
                                                    const CallPayload& payload) {
  std::vector<ArgValue> values;
  values.reserve(spec.args.size());
  const JsonValue* object = std::get_if<JsonValue>(&payload);
  for (const ArgSpec& arg : spec.args) {
    // Checked per argument, so a command whose table lists none accepts a raw bytes payload.
    if (object == nullptr) {
      return invalid_args_text(
          arg.key, spec.name,
          fmt::format(
              "command {} expected a value for key {} but the IPC call used a bytes payload",
              spec.name, arg.key));
    }
    // Arguments that are not an object have no keys at all.
    const JsonValue* value =
        object->kind() == JsonValue::Kind::Object ? object->find(arg.key) : nullptr;
    // An explicit null counts as not given. This must come before the missing-key check, which
    // would otherwise reject an absent optional argument.
    if (arg.optional && (value == nullptr || value->is_null())) {
      // The empty placeholder keeps later values at the index of their table row; skipping it
      // would shift them onto the wrong keys.
      values.emplace_back();
      continue;
    }
    if (value == nullptr) {
      return invalid_args_text(
          arg.key, spec.name,
          fmt::format("command {} missing required key {}", spec.name, arg.key));
    }
    // A null for a required argument gets this far and is judged by the reader of its kind.
    auto read = read_value(arg.kind, *value);
    // This looks at the outer variant, where a string is always a reason for failure; a text
    // argument sits inside the ArgValue.
    if (auto* reason = std::get_if<std::string>(&read)) {
      return invalid_args_text(arg.key, spec.name, *reason);
    }
    values.push_back(std::move(std::get<ArgValue>(read)));
  }
  return Arguments(spec, std::move(values));
}

}  // namespace korvane::app::commands
