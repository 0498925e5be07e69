#pragma once
// The page permission table: which of the shell's own "plugin:" commands a page may run, from
// which windows, and which addresses the opener may open. The program's own commands are
// outside it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::webui {

// The commands of one command group of the shell or of an extension, and its default set.
struct PermissionManifest {
  std::string name;  // "core:window", "opener", ...
  std::vector<std::string> commands;
  std::vector<std::string> default_set;  // permission names ("allow-<command>", other sets)
};

struct PermissionRule {
  std::vector<std::string> windows;  // label patterns, "*" matching any run of characters
  bool local_only = true;            // only from the program's own pages
};

struct PermissionTable {
  std::vector<PermissionManifest> manifests;
  // Keyed by the full command name "plugin:<group>|<command>".
  std::map<std::string, PermissionRule, std::less<>> grants;
  std::vector<std::string> opener_allow;  // URL patterns, "*" standing for any rest
  std::vector<std::string> opener_deny;
};

// The program's table: the default sets of the shell's core groups and of the opener, granted to
// the program's five kinds of window.
PermissionTable default_permission_table();

// Label pattern match; "*" matches any run of characters (also none).
bool matches_pattern(std::string_view pattern, std::string_view text);

// None when the page in window `label` may run `name`; otherwise the rejection text
// ("Command {} not allowed by ACL", "Command {} not found"). Names without the "plugin:" prefix
// are the program's own and always pass.
std::optional<std::string> check_command(const PermissionTable& table, std::string_view name,
                                         std::string_view label, bool from_own_origin);

// Whether the opener may open this address: it matches an allow pattern and no deny pattern.
// The scheme is compared without regard to case.
bool opener_allows(const PermissionTable& table, std::string_view url);

}  // namespace korvane::webui
