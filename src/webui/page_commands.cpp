/*
 * Decides what a page may ask of the back end and carries out the shell's own page commands.
 * PageCommandRouter::route refuses foreign origins, hands names without the "plugin:" prefix to
 * the program's handler, and looks the others up in one constant table that holds both their
 * answer function and the windows allowed to use them. check_command applies the same table rule
 * without running anything. The handler is guarded by a mutex and the listen count is atomic.
 */
#include "webui/page_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "json/json_value.h"
#include "json/json_writer.h"
#include "shell/shell_errors.h"
#include "webui/permissions.h"

namespace korvane::webui {
namespace {

// What the shell's own page commands reach.
struct Services {
  // References only, put together for a single call in route; an answer function must not keep
  // them after it returns.
  shell::Shell& shell;
  const PageCommandRouter::Opener& opener;
  std::atomic<std::uint64_t>& listens;
};

constexpr std::string_view kShellPrefix = "plugin:";

// One command of the shell's own: what answers it, and the windows whose pages may run it.
struct PageCommand {
  std::string_view name;
  // Null for the shell's commands that no page may run (the windows' changes, opening paths,
  // ending the program): the program does those through its own commands.
  void (*answer)(Services& services, const json::JsonValue& args, const shell::CommandCall& call);
  std::span<const std::string_view> windows;
};

// An absent key and a value of another kind both give null. The result points into args and lives
// no longer than they do.
const std::string* string_arg(const json::JsonValue& args, std::string_view key) {
  const json::JsonValue* value = args.find(key);
  if (!value || value->kind() != json::JsonValue::Kind::String) return nullptr;
  return &value->as_string();
}

// {"<first>":a,"<second>":b} for two integers.
template <typename A, typename B>
std::string integer_pair_json(std::string_view first, A a, std::string_view second, B b) {
  json::JsonWriter json(json::JsonLayout::Compact);
  json.open_object();
  json.plain_key(first);
  json.integer(a);
  json.plain_key(second);
  json.integer(b);
  json.close_object();
  return json.take();
}

std::string size_json(const shell::PhysicalSize& s) {
  return integer_pair_json("width", s.width, "height", s.height);
}

std::string position_json(const shell::PhysicalPosition& p) {
  return integer_pair_json("x", p.x, "y", p.y);
}

std::string bool_json(bool b) {
  return b ? "true" : "false";
}

// The shortest form that reads back as the same value: "1" for a whole scale, not "1.0".
std::string scale_json(double scale) {
  return fmt::format("{}", scale);
}

// A question about the calling page's own window.
template <auto Query, auto ToJson>
void window_query(Services& services, const json::JsonValue&, const shell::CommandCall& call) {
  // The label comes from the call and the arguments are ignored, so a page cannot ask about
  // another window by naming it. Query is a Shell member function and ToJson turns its value into
  // the reply text; both are fixed at compile time, giving each table row its own plain function
  // pointer.
  const auto result = (services.shell.*Query)(call.label);
  if (result) {
    call.reply.resolve(ToJson(result.value()));
  } else {
    call.reply.reject(result.error());
  }
}

void event_listen(Services& services, const json::JsonValue& args, const shell::CommandCall& call) {
  if (!string_arg(args, "event")) {
    call.reply.reject("invalid args `event` for command `listen`: expected a string");
    return;
  }
  // The atomic increment gives simultaneous calls different numbers. The event name is only
  // checked for being a string and is not stored here.
  call.reply.resolve(std::to_string(++services.listens));
}

// Changes nothing: the listen count is a running total and does not drop when a page stops
// listening.
void event_unlisten(Services&, const json::JsonValue&, const shell::CommandCall& call) {
  call.reply.resolve("null");
}

// The address must pass opener_allows before the opener sees it. A missing opener and one that
// returns false give the page the same failure message.
void open_url(Services& services, const json::JsonValue& args, const shell::CommandCall& call) {
  const std::string* url = string_arg(args, "url");
  if (!url) {
    call.reply.reject("invalid args `url` for command `open_url`: expected a string");
  } else if (!opener_allows(*url)) {
    call.reply.reject(fmt::format("Not allowed to open url {}", *url));
  } else if (!services.opener || !services.opener(*url)) {
    call.reply.reject(fmt::format("Failed to open url {}", *url));
  } else {
    call.reply.resolve("null");
  }
}

using shell::Shell;
constexpr std::span<const std::string_view> kAll = kProgramWindows;
// An empty list matches no label, so refusal turns down every row that uses it.
constexpr std::span<const std::string_view> kNone;

// Names are compared whole, prefix included. The rows without an answer still matter: they make a
// page's call fail as not allowed, where an unlisted name fails as not found. To open a command to
// pages, give its row both a function and a window list.
constexpr PageCommand kPageCommands[] = {
    {"plugin:event|listen", event_listen, kAll},
    {"plugin:event|unlisten", event_unlisten, kAll},
    {"plugin:opener|open_url", open_url, kAll},
    {"plugin:window|inner_size", window_query<&Shell::inner_size, size_json>, kAll},
    {"plugin:window|outer_size", window_query<&Shell::outer_size, size_json>, kAll},
    {"plugin:window|inner_position", window_query<&Shell::inner_position, position_json>, kAll},
    {"plugin:window|outer_position", window_query<&Shell::outer_position, position_json>, kAll},
    {"plugin:window|scale_factor", window_query<&Shell::scale_factor, scale_json>, kAll},
    {"plugin:window|is_visible", window_query<&Shell::is_visible, bool_json>, kAll},
    {"plugin:window|is_minimized", window_query<&Shell::is_minimized, bool_json>, kAll},
    {"plugin:window|is_maximized", window_query<&Shell::is_maximized, bool_json>, kAll},
    {"plugin:window|is_focused", window_query<&Shell::is_focused, bool_json>, kAll},
    {"plugin:opener|open_path", nullptr, kNone},
    {"plugin:process|exit", nullptr, kNone},
    {"plugin:process|restart", nullptr, kNone},
    {"plugin:window|center", nullptr, kNone},
    {"plugin:window|close", nullptr, kNone},
    {"plugin:window|create", nullptr, kNone},
    {"plugin:window|hide", nullptr, kNone},
    {"plugin:window|maximize", nullptr, kNone},
    {"plugin:window|minimize", nullptr, kNone},
    {"plugin:window|set_always_on_top", nullptr, kNone},
    {"plugin:window|set_focus", nullptr, kNone},
    {"plugin:window|set_ignore_cursor_events", nullptr, kNone},
    {"plugin:window|set_position", nullptr, kNone},
    {"plugin:window|set_size", nullptr, kNone},
    {"plugin:window|show", nullptr, kNone},
    {"plugin:window|start_dragging", nullptr, kNone},
    {"plugin:window|unmaximize", nullptr, kNone},
    {"plugin:window|unminimize", nullptr, kNone},
};

// A command that pages may run has what answers it, and only such a command.
static_assert(std::all_of(std::begin(kPageCommands), std::end(kPageCommands),
                          [](const PageCommand& command) {
                            // route depends on this: once refusal lets a command through, its
                            // window list is not empty, so its answer can be called without a null
                            // test.
                            return (command.answer != nullptr) == !command.windows.empty();
                          }));

const PageCommand* find_page_command(std::string_view name) {
  const auto* found =
      std::find_if(std::begin(kPageCommands), std::end(kPageCommands),
                   [&](const PageCommand& command) { return command.name == name; });
  return found == std::end(kPageCommands) ? nullptr : found;
}

std::string not_allowed(std::string_view name) {
  return fmt::format("Command {} not allowed by ACL", name);
}

// None means the command may run. An unknown name is reported first; a known one needs both the
// program's own origin and a window pattern that matches the label.
std::optional<std::string> refusal(const PageCommand* command, std::string_view name,
                                   std::string_view label, bool from_own_origin) {
  if (command == nullptr) return shell::command_not_found(name);
  const bool granted =
      from_own_origin && std::any_of(command->windows.begin(), command->windows.end(),
                                     [&](std::string_view p) { return matches_pattern(p, label); });
  if (granted) return std::nullopt;
  return not_allowed(name);
}

}  // namespace

std::optional<std::string> check_command(std::string_view name, std::string_view label,
                                         bool from_own_origin) {
  // Names without the prefix have no row in the table, so this gives none for them whatever the
  // label or origin; it does not mean that a handler knows the command.
  if (!name.starts_with(kShellPrefix)) return std::nullopt;
  return refusal(find_page_command(name), name, label, from_own_origin);
}

PageCommandRouter::PageCommandRouter(shell::Shell& shell, Opener opener)
    : shell_(shell), opener_(std::move(opener)) {}

// May be called while pages are already sending commands; a call that has taken its copy of the
// old handler finishes with that one.
void PageCommandRouter::set_handler(shell::CommandHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::uint64_t PageCommandRouter::listens_answered() const {
  return listens_.load();
}

void PageCommandRouter::route(shell::CommandCall& call, bool from_own_origin) {
  // Only the program's own pages reach the back end at all.
  if (!from_own_origin) {
    call.reply.reject(not_allowed(call.name));
    return;
  }
  if (!call.name.starts_with(kShellPrefix)) {
    shell::CommandHandler handler;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock and called after its release, so a slow command does not hold up
      // others and a handler may itself call set_handler without deadlock.
      handler = handler_;
    }
    // No handler set and a handler that returns false both end as command not found.
    if (!handler || !handler(call)) call.reply.reject(shell::command_not_found(call.name));
    return;
  }
  const PageCommand* command = find_page_command(call.name);
  // The origin was settled at the top, hence the fixed true. This also deals with a null command,
  // which makes the call at the end valid.
  if (auto refused = refusal(command, call.name, call.label, true)) {
    call.reply.reject(*refused);
    return;
  }
  // Parsed only after permission is given, so a refused page learns nothing about its arguments.
  // Valid JSON that is not an object, such as [], is rejected too.
  const auto args = json::parse_json_value(call.args_json);
  if (!args || args->kind() != json::JsonValue::Kind::Object) {
    call.reply.reject(fmt::format("invalid args for command {}: expected an object", call.name));
    return;
  }
  Services services{shell_, opener_, listens_};
  // services and args are locals, which suffices because the functions in the table reply before
  // they return.
  command->answer(services, *args, call);
}

}  // namespace korvane::webui
