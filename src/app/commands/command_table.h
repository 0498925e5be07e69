#pragma once
// The command set of the pages, one row per command: its name, how it runs, which parameters
// the handler supplies itself, the JSON arguments it reads (in the order they are read) and
// its body (app/commands/command_bodies.h). Registration and the count follow from the rows.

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

struct CommandContext;
class Arguments;
struct CommandResult;
class Responder;

// A command's body: one that answers when it returns, or a task body that answers later
// through its responder.
struct CommandBodyRef {
  using Returns = CommandResult (*)(const CommandContext& context, const Arguments& args);
  using AnswersLater = void (*)(CommandContext context, Arguments args, Responder responder);
  constexpr CommandBodyRef(Returns body) : returns(body) {}             // NOLINT: implicit
  constexpr CommandBodyRef(AnswersLater body) : answers_later(body) {}  // NOLINT: implicit
  Returns returns = nullptr;
  AnswersLater answers_later = nullptr;
};

struct CommandSpec {
  std::string_view name;
  Runs runs;
  std::uint8_t injected;
  std::span<const ArgSpec> args;
  CommandBodyRef body;
};

// Every command, in a fixed order.
std::span<const CommandSpec> command_table();

// The command of exactly this name (byte for byte, case-sensitive), or nullptr.
const CommandSpec* find_command(std::string_view name);

// The command's position in command_table().
std::size_t command_index(const CommandSpec& spec);

}  // namespace korvane::app::commands
