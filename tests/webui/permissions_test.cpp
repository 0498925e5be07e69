#include "webui/permissions.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvane::webui {
namespace {

TEST(Permissions, ChecksEachCommandByNameWindowAndOrigin) {
  const PermissionTable table = default_permission_table();
  const std::string ok;  // allowed
  struct Case {
    std::string name;
    std::string label;
    bool own_origin;
    std::string refusal;  // empty: allowed
  };
  const std::vector<Case> cases = {
      // Listening and reading the own window work from the program's five kinds of window.
      {"plugin:event|listen", "main", true, ok},
      {"plugin:event|listen", "details", true, ok},
      {"plugin:event|unlisten", "details-auto_1_2", true, ok},
      {"plugin:event|listen", "history", true, ok},
      {"plugin:window|inner_size", "settings", true, ok},
      {"plugin:window|outer_position", "main", true, ok},
      {"plugin:opener|open_url", "main", true, ok},
      // "details-*" needs the dash; other labels get nothing.
      {"plugin:event|listen", "detailsX", true, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:event|listen", "overlay", true, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:window|inner_size", "", true, "Command plugin:window|inner_size not allowed by ACL"},
      // Only the program's own pages.
      {"plugin:event|listen", "main", false, "Command plugin:event|listen not allowed by ACL"},
      // Window-changing commands, open_path and the process commands are never granted.
      {"plugin:window|show", "main", true, "Command plugin:window|show not allowed by ACL"},
      {"plugin:window|set_focus", "settings", true,
       "Command plugin:window|set_focus not allowed by ACL"},
      {"plugin:window|set_ignore_cursor_events", "main", true,
       "Command plugin:window|set_ignore_cursor_events not allowed by ACL"},
      // Tool windows move by the drag regions of their headers, which the shell serves itself.
      {"plugin:window|start_dragging", "settings", true,
       "Command plugin:window|start_dragging not allowed by ACL"},
      {"plugin:opener|open_path", "main", true,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:process|exit", "main", true, "Command plugin:process|exit not allowed by ACL"},
      {"plugin:process|restart", "settings", true,
       "Command plugin:process|restart not allowed by ACL"},
      // Names that match nothing.
      {"plugin:window|fly", "main", true, "Command plugin:window|fly not found"},
      {"plugin:nothing|listen", "main", true, "Command plugin:nothing|listen not found"},
      {"plugin:event", "main", true, "Command plugin:event not found"},
      {"plugin:", "main", true, "Command plugin: not found"},
      // The program's own commands are outside the table, from any window.
      {"get_settings", "main", true, ok},
      {"get_settings", "some-other-window", true, ok},
      {"plugin_like_name", "x", true, ok},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> refusal = check_command(table, c.name, c.label, c.own_origin);
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.name << " from " << c.label;
  }
}

TEST(Permissions, GrantsExactlyTheTwoDefaultSetsToTheFiveWindowKinds) {
  const PermissionTable table = default_permission_table();
  EXPECT_EQ(table.grants.size(), 90u);
  for (const auto& [name, rule] : table.grants) {
    EXPECT_EQ(rule.windows,
              (std::vector<std::string>{"details", "details-*", "history", "main", "settings"}))
        << name;
    EXPECT_TRUE(rule.local_only) << name;
    EXPECT_TRUE(name.starts_with("plugin:")) << name;
    EXPECT_FALSE(name.starts_with("plugin:process|")) << name;
  }
  std::vector<std::string> manifests;
  for (const auto& m : table.manifests) manifests.push_back(m.name);
  EXPECT_EQ(manifests,
            (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview",
                                      "core:window", "opener", "process"}));
  EXPECT_EQ(table.manifests.front().default_set.size(), 9u);
  EXPECT_EQ(table.manifests[10].default_set,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  EXPECT_EQ(table.opener_allow,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(table.opener_deny.empty());
}

TEST(Permissions, OpenerOpensOnlyItsFourSchemes) {
  const PermissionTable table = default_permission_table();
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a?b#c", true}, {"http://127.0.0.1:8080/", true},
      {"HTTPS://example.com/", true},      {"mailto:someone@example.com", true},
      {"tel:+1-555-0100", true},           {"https://", true},
      {"file:///etc/passwd", false},       {"javascript:alert(1)", false},
      {"ftp://example.com/", false},       {"https:example.com", false},
      {"/home/user/folder", false},        {"", false},
      {" https://example.com/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(opener_allows(table, c.url), c.allowed) << c.url;
}

TEST(Permissions, LabelPatternsMatchWithStars) {
  struct Case {
    std::string pattern;
    std::string text;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"details-*", "details-", true},
      {"details-*", "details-a-b", true},
      {"details-*", "details", false},
      {"main", "main", true},
      {"main", "mainx", false},
      {"*", "", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*-*", "details-1", true},
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_pattern(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
}  // namespace korvane::webui
