#pragma once
// The command set of the pages: every command name with how it runs, which parameters the
// handler supplies itself and the JSON arguments it reads, in the order they are read.

#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::app::commands {

enum class ArgKind : std::uint8_t {
  Text,         // a string
  Boolean,      // true or false
  Number,       // any number, as a 64-bit float
  Int32,        // an integer within the signed 32-bit range
  Int64,        // an integer within the signed 64-bit range
  UInt64,       // an integer from 0 to the unsigned 64-bit maximum
  Int32List,    // an array of 32-bit integers
  Json,         // any value, null included
  FightRecord,  // a fight record in its JSON form (object, or the array of its values)
};

struct ArgSpec {
  std::string_view key;  // the camelCase JSON key, matched exactly
  ArgKind kind;
  bool optional = false;  // absent or null: not given
};

enum class Runs : std::uint8_t {
  AtOnce,  // inside the handler call, on the thread that delivered it
  Task,    // as a task on the runtime; replies when the task ends
};

// The parameters the handler supplies, never sent by the page.
enum Injected : std::uint8_t {
  kNothing = 0,
  kState = 1 << 0,   // the application state; fails while none is registered
  kApp = 1 << 1,     // the application handle
  kWindow = 1 << 2,  // the calling window
};

struct CommandSpec {
  std::string_view name;
  Runs runs;
  std::uint8_t injected;
  std::span<const ArgSpec> args;
};

inline constexpr std::size_t kCommandCount = 67;

// Every command, in a fixed order.
std::span<const CommandSpec> command_table();

// The command of exactly this name (byte for byte, case-sensitive), or nullptr.
const CommandSpec* find_command(std::string_view name);

// The command's position in command_table().
std::size_t command_index(const CommandSpec& spec);

}  // namespace korvane::app::commands
