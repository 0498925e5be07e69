#include "webui/permissions.h"

#include <algorithm>

namespace korvane::webui {
namespace {

struct GroupCommands {
  const char* group;  // "window" for "core:window", "opener" for the extension
  bool core;
  std::vector<std::string> granted;  // the group's default set
  std::vector<std::string> others;   // known commands outside the default set
};

const std::vector<GroupCommands>& group_commands() {
  static const std::vector<GroupCommands> kGroups = {
      {"app",
       true,
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "shell_version"},
       {"app_hide", "app_show", "default_window_icon", "set_app_theme"}},
      {"event", true, {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"image", true, {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"menu",
       true,
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {}},
      {"path",
       true,
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {}},
      {"resources", true, {"close"}, {}},
      {"tray",
       true,
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {}},
      {"webview",
       true,
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom",
        "webview_close", "webview_hide", "webview_show"}},
      {"window",
       true,
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title"},
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_size",
        "set_skip_taskbar",
        "set_title",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
      {"opener", false, {"open_url", "reveal_item_in_dir"}, {"open_path"}},
      {"process", false, {}, {"exit", "restart"}},
  };
  return kGroups;
}

std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string out(prefix);
  for (char c : command) out.push_back(c == '_' ? '-' : c);
  return out;
}

std::string manifest_name(const GroupCommands& group) {
  return group.core ? std::string("core:") + group.group : std::string(group.group);
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

PermissionTable default_permission_table() {
  PermissionTable table;
  // Manifests: "core" first, then its nine groups, then the two extensions.
  PermissionManifest core{"core", {}, {}};
  for (const char* group :
       {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
    core.default_set.push_back(std::string("core:") + group + ":default");
  }
  table.manifests.push_back(core);
  for (const GroupCommands& group : group_commands()) {
    PermissionManifest manifest{manifest_name(group), {}, {}};
    for (const auto* list : {&group.granted, &group.others}) {
      for (const std::string& command : *list) manifest.commands.push_back(command);
    }
    std::sort(manifest.commands.begin(), manifest.commands.end());
    if (manifest.name == "opener") {
      manifest.default_set = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
    } else {
      for (const std::string& command : group.granted) {
        manifest.default_set.push_back(permission_name("allow-", command));
      }
    }
    table.manifests.push_back(std::move(manifest));
  }

  const PermissionRule rule{{"details", "details-*", "history", "main", "settings"}, true};
  for (const GroupCommands& group : group_commands()) {
    if (std::string_view(group.group) == "process") continue;
    for (const std::string& command : group.granted) {
      table.grants.emplace(std::string("plugin:") + group.group + "|" + command, rule);
    }
  }
  table.opener_allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return table;
}

bool matches_pattern(std::string_view pattern, std::string_view text) {
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> check_command(const PermissionTable& table, std::string_view name,
                                         std::string_view label, bool from_own_origin) {
  constexpr std::string_view kPrefix = "plugin:";
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string not_allowed = "Command " + std::string(name) + " not allowed by ACL";

  if (auto grant = table.grants.find(name); grant != table.grants.end()) {
    const PermissionRule& rule = grant->second;
    if (rule.local_only && !from_own_origin) return not_allowed;
    for (const std::string& pattern : rule.windows) {
      if (matches_pattern(pattern, label)) return std::nullopt;
    }
    return not_allowed;
  }

  // Not granted: refused when some group knows the command, unknown otherwise.
  const std::string_view rest = name.substr(kPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar != std::string_view::npos) {
    const std::string_view group = rest.substr(0, bar);
    const std::string_view command = rest.substr(bar + 1);
    for (const GroupCommands& known : group_commands()) {
      if (group != known.group) continue;
      for (const auto* list : {&known.granted, &known.others}) {
        if (std::find(list->begin(), list->end(), command) != list->end()) return not_allowed;
      }
    }
  }
  return "Command " + std::string(name) + " not found";
}

bool opener_allows(const PermissionTable& table, std::string_view url) {
  // URL schemes are case-insensitive: compare them in lower case, the rest as it is.
  std::string normalized(url);
  const std::size_t colon = normalized.find(':');
  if (colon == std::string::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) normalized[i] = ascii_lower(normalized[i]);

  const auto any_match = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return matches_pattern(p, normalized); });
  };
  return any_match(table.opener_allow) && !any_match(table.opener_deny);
}

}  // namespace korvane::webui
