#include "webui/page_commands.h"

#include <fmt/format.h>

#include "json/json_value.h"
#include "shell/shell_errors.h"

namespace korvane::webui {
namespace {

const std::string* string_arg(const json::JsonValue& args, std::string_view key) {
  const json::JsonValue* value = args.find(key);
  if (!value || value->kind() != json::JsonValue::Kind::String) return nullptr;
  return &value->as_string();
}

template <typename T, typename F>
void answer(const shell::CommandReply& reply, const shell::ShellResult<T>& result, F&& to_json) {
  if (result) {
    reply.resolve(to_json(result.value()));
  } else {
    reply.reject(result.error());
  }
}

std::string size_json(const shell::PhysicalSize& s) {
  return fmt::format(R"({{"width":{},"height":{}}})", s.width, s.height);
}
std::string position_json(const shell::PhysicalPosition& p) {
  return fmt::format(R"({{"x":{},"y":{}}})", p.x, p.y);
}
std::string bool_json(bool b) {
  return b ? "true" : "false";
}

}  // namespace

PageCommandRouter::PageCommandRouter(PermissionTable permissions, shell::Shell& shell,
                                     Opener opener)
    : permissions_(std::move(permissions)), shell_(shell), opener_(std::move(opener)) {}

void PageCommandRouter::set_handler(shell::CommandHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void PageCommandRouter::route(shell::CommandCall& call, bool from_own_origin) {
  // Only the program's own pages reach the back end at all.
  if (!from_own_origin) {
    call.reply.reject(fmt::format("Command {} not allowed by ACL", call.name));
    return;
  }
  if (auto refusal = check_command(permissions_, call.name, call.label, true)) {
    call.reply.reject(*refusal);
    return;
  }
  if (call.name.starts_with("plugin:")) {
    plugin_command(call);
    return;
  }
  shell::CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (!handler || !handler(call)) call.reply.reject(shell::command_not_found(call.name));
}

std::uint64_t PageCommandRouter::listens_answered() {
  std::lock_guard lock(mutex_);
  return next_listener_id_ - 1;
}

void PageCommandRouter::plugin_command(shell::CommandCall& call) {
  const auto parsed = json::parse_json_value(call.args_json);
  if (!parsed || parsed->kind() != json::JsonValue::Kind::Object) {
    call.reply.reject(fmt::format("invalid args for command {}: expected an object", call.name));
    return;
  }
  const json::JsonValue& args = *parsed;
  const std::string& name = call.name;
  const std::string& label = call.label;
  const shell::CommandReply& reply = call.reply;

  if (name == "plugin:event|listen") {
    if (!string_arg(args, "event")) {
      reply.reject("invalid args `event` for command `listen`: expected a string");
      return;
    }
    std::uint64_t id;
    {
      std::lock_guard lock(mutex_);
      id = next_listener_id_++;
    }
    reply.resolve(std::to_string(id));
  } else if (name == "plugin:event|unlisten") {
    reply.resolve("null");
  } else if (name == "plugin:opener|open_url") {
    const std::string* url = string_arg(args, "url");
    if (!url) {
      reply.reject("invalid args `url` for command `open_url`: expected a string");
    } else if (!opener_allows(permissions_, *url)) {
      reply.reject(fmt::format("Not allowed to open url {}", *url));
    } else if (!opener_ || !opener_(*url)) {
      reply.reject(fmt::format("Failed to open url {}", *url));
    } else {
      reply.resolve("null");
    }
  } else if (name == "plugin:window|inner_size") {
    answer(reply, shell_.inner_size(label), size_json);
  } else if (name == "plugin:window|outer_size") {
    answer(reply, shell_.outer_size(label), size_json);
  } else if (name == "plugin:window|inner_position") {
    answer(reply, shell_.inner_position(label), position_json);
  } else if (name == "plugin:window|outer_position") {
    answer(reply, shell_.outer_position(label), position_json);
  } else if (name == "plugin:window|scale_factor") {
    answer(reply, shell_.scale_factor(label), [](double s) { return fmt::format("{}", s); });
  } else if (name == "plugin:window|is_visible") {
    answer(reply, shell_.is_visible(label), bool_json);
  } else if (name == "plugin:window|is_minimized") {
    answer(reply, shell_.is_minimized(label), bool_json);
  } else if (name == "plugin:window|is_maximized") {
    answer(reply, shell_.is_maximized(label), bool_json);
  } else if (name == "plugin:window|is_focused") {
    answer(reply, shell_.is_focused(label), bool_json);
  } else {
    // Granted to pages, but this shell has no such command.
    reply.reject(shell::command_not_found(name));
  }
}

}  // namespace korvane::webui
