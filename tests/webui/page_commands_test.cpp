/*
 * Checks which commands a page may send to the shell and what it gets back. The first test asks
 * the permission table directly by command name, window label and page origin. The others send
 * commands through a fake shell into the router, which refuses them, answers them itself or passes
 * them to the program's handler. Window values come from the fake shell, and opened addresses are
 * recorded instead of opened.
 */
#include "webui/page_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_shell.h"

namespace korvane::webui {
namespace {

using korvane::testing::FakeReply;
using korvane::testing::FakeShell;

TEST(PageCommandTable, ChecksEachCommandByNameWindowAndOrigin) {
  // Stands for "no refusal" in the rows below, where an empty text means allowed.
  const std::string ok;  // allowed
  struct Case {
    std::string name;
    std::string label;
    bool own_origin;
    std::string refusal;  // empty: allowed
  };
  // The name is looked up before the window: "plugin:menu|new" from "overlay" is "not found",
  // although "overlay" may not use known commands either. A new command needs a row for a
  // permitted window and one for a refused window.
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
      // Names that match nothing, among them commands of other shells that this one has not.
      {"plugin:window|fly", "main", true, "Command plugin:window|fly not found"},
      {"plugin:menu|new", "main", true, "Command plugin:menu|new not found"},
      {"plugin:menu|new", "overlay", true, "Command plugin:menu|new not found"},
      {"plugin:window|title", "main", true, "Command plugin:window|title not found"},
      {"plugin:opener|reveal_item_in_dir", "main", true,
       "Command plugin:opener|reveal_item_in_dir not found"},
      {"plugin:nothing|listen", "main", true, "Command plugin:nothing|listen not found"},
      {"plugin:event", "main", true, "Command plugin:event not found"},
      {"plugin:", "main", true, "Command plugin: not found"},
      // The program's own commands are outside the table, from any window.
      {"get_settings", "main", true, ok},
      {"get_settings", "some-other-window", true, ok},
      {"plugin_like_name", "x", true, ok},
  };
  for (const Case& c : cases) {
    // No refusal becomes an empty text here, so that it can be compared with the rows' empty ones.
    const std::optional<std::string> refusal = check_command(c.name, c.label, c.own_origin);
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.name << " from " << c.label;
  }
}

// Joins a fake shell to the router under test. Tests steer it through own_origin_ and
// opener_works_, which are read at each command, so a change takes effect with the next send.
class PageCommandsTest : public ::testing::Test {
 protected:
  // The opener given to the router records each address before it reports success or failure, so
  // an attempt that fails still shows in opened_.
  PageCommandsTest()
      : router_(shell_, [this](std::string_view url) {
          opened_.emplace_back(url);
          return opener_works_;
        }) {
    // These values come back in the replies: the size as {"width":400,"height":300} and the
    // position as {"x":-20,"y":35}. The negative x makes sure that the sign survives.
    shell_.add_window("main").size = {400, 300};
    shell_.edit_window("main", [](testing::FakeWindow& w) { w.position = {-20, 35}; });
    // A window that exists but has none of the program's labels, so a refusal comes from its label
    // and not from a missing window.
    shell_.add_window("stranger");
    // The fake's pages reach the router as the real shell's do.
    shell_.set_command_handler([this](shell::CommandCall& call) {
      // The origin is handed in with each call; the router does not work it out from the window.
      router_.route(call, own_origin_);
      return true;
    });
  }

  // Returns a copy of the reply as it stands right after the call, so a command answered later
  // would show as unanswered.
  FakeReply send(const std::string& name, const std::string& args, const std::string& label) {
    return *shell_.invoke(name, args, label);
  }

  // The order matters: members are built from the top down, and router_ is made from shell_, so it
  // has to stay below it.
  FakeShell shell_;
  std::vector<std::string> opened_;
  bool opener_works_ = true;
  bool own_origin_ = true;
  PageCommandRouter router_;
};

TEST_F(PageCommandsTest, AnswersTheShellsOwnCommandsAndPassesTheRestOn) {
  std::vector<std::string> handled;
  // Returning false means "not mine" and leaves the reply untouched; the router then answers "not
  // found", as for no_such_command.
  router_.set_handler([&](shell::CommandCall& call) {
    if (call.name != "get_settings") return false;
    handled.push_back(call.label + " " + call.args_json);
    call.reply.resolve(R"({"a":"b"})");
    return true;
  });
  struct Case {
    std::string name;
    std::string args;
    std::string label;
    bool ok;
    std::string text;
  };
  // The rows share one router and run in order, so the listens get the ids 1 and 2; a listen added
  // or moved changes the ids after it. The unlisten row names event "x" although id 1 was given
  // out for "dps-update", and is still answered with null.
  const std::vector<Case> cases = {
      {"get_settings", "{}", "stranger", true, R"({"a":"b"})"},
      {"get_settings", R"({"x":1})", "main", true, R"({"a":"b"})"},
      {"no_such_command", "{}", "main", false, "Command no_such_command not found"},
      {"plugin:event|listen", R"({"event":"dps-update"})", "main", true, "1"},
      {"plugin:event|listen", R"({"event":"ping-update"})", "main", true, "2"},
      {"plugin:event|listen", R"({"event":5})", "main", false,
       "invalid args `event` for command `listen`: expected a string"},
      {"plugin:event|listen", R"({"event":"x"})", "stranger", false,
       "Command plugin:event|listen not allowed by ACL"},
      {"plugin:event|unlisten", R"({"event":"x","eventId":1})", "main", true, "null"},
      {"plugin:window|inner_size", "{}", "main", true, R"({"width":400,"height":300})"},
      {"plugin:window|outer_position", "{}", "main", true, R"({"x":-20,"y":35})"},
      {"plugin:window|scale_factor", "{}", "main", true, "1"},
      {"plugin:window|is_visible", "{}", "main", true, "true"},
      {"plugin:window|is_minimized", "{}", "main", true, "false"},
      {"plugin:window|show", "{}", "main", false, "Command plugin:window|show not allowed by ACL"},
      // Granted to pages, but no part of this shell.
      {"plugin:menu|new", "{}", "main", false, "Command plugin:menu|new not found"},
      {"plugin:window|inner_size", "[]", "main", false,
       "invalid args for command plugin:window|inner_size: expected an object"},
  };
  for (const Case& c : cases) {
    const FakeReply reply = send(c.name, c.args, c.label);
    EXPECT_TRUE(reply.answered) << c.name;
    EXPECT_EQ(reply.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(reply.text, c.text) << c.name << " " << c.args;
  }
  // The program's own command arrives from either window, with label and arguments unchanged.
  EXPECT_EQ(handled, (std::vector<std::string>{"stranger {}", R"(main {"x":1})"}));
  // Only the listens that were granted count.
  EXPECT_EQ(router_.listens_answered(), 2u);
}

TEST_F(PageCommandsTest, TheShellsOwnCommandsAnswerInTheFiveWindowKindsOnly) {
  // Must list the commands the table grants to program windows; one left out here is not checked
  // for each kind of window.
  const std::vector<std::string> answered = {
      "plugin:event|listen",          "plugin:event|unlisten",      "plugin:opener|open_url",
      "plugin:window|inner_size",     "plugin:window|outer_size",   "plugin:window|inner_position",
      "plugin:window|outer_position", "plugin:window|scale_factor", "plugin:window|is_visible",
      "plugin:window|is_minimized",   "plugin:window|is_maximized", "plugin:window|is_focused",
  };
  opener_works_ = true;
  for (const std::string label : {"main", "details", "details-auto_1_2", "history", "settings"}) {
    // The fixture has already made "main"; the other windows are added when their turn comes.
    if (!shell_.exists(label)) shell_.add_window(label);
    for (const std::string& name : answered) {
      // One set of arguments serves every command: listen reads the event, open_url the address,
      // and the rest succeed without needing either. It holds no eventId, so unlisten has to
      // succeed without one.
      const FakeReply reply =
          send(name, R"({"event":"dps-update","url":"https://example.com/"})", label);
      EXPECT_TRUE(reply.ok) << name << " from " << label << ": " << reply.text;
    }
  }
  // The empty arguments play no part, since the window is refused before they are looked at.
  for (const std::string& name : answered) {
    EXPECT_EQ(send(name, "{}", "stranger").text, "Command " + name + " not allowed by ACL");
  }
}

TEST_F(PageCommandsTest, OpenerOpensAllowedAddressesOnly) {
  // "works" is what the opener will report, "ok" and "text" are the reply expected by the page,
  // and "reaches_opener" tells a refused address from one that was tried and failed.
  struct Case {
    std::string url;
    bool works;
    bool ok;
    std::string text;
    bool reaches_opener;
  };
  // The scheme decides: https and mailto pass, javascript and file are refused before the opener
  // is called. The last address is allowed, but its opener fails, so the page gets a different
  // message. The space in the first address has to arrive unchanged.
  const std::vector<Case> cases = {
      {"https://example.com/a b?c=d&e", true, true, "null", true},
      {"mailto:a@example.com", true, true, "null", true},
      {"javascript:alert(1)", true, false, "Not allowed to open url javascript:alert(1)", false},
      {"file:///etc/passwd", true, false, "Not allowed to open url file:///etc/passwd", false},
      {"https://example.com/", false, false, "Failed to open url https://example.com/", true},
  };
  for (const Case& c : cases) {
    // Cleared before both sends of a row, so the comparison at the end also proves that the
    // refused send opened nothing.
    opened_.clear();
    opener_works_ = c.works;
    // The address is put into the JSON as it is, so a row must not contain a quote or a backslash.
    std::string args = R"({"url":")" + c.url + R"("})";
    // The label begins like "settings" but is not equal to it; only "details-" works as a prefix.
    const FakeReply reply = send("plugin:opener|open_url", args, "settings-less");
    // "settings-less" is not a program window: refused before the URL is looked at.
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, "Command plugin:opener|open_url not allowed by ACL");
    shell_.add_window("settings");
    const FakeReply granted = send("plugin:opener|open_url", args, "settings");
    EXPECT_EQ(granted.ok, c.ok) << c.url;
    EXPECT_EQ(granted.text, c.text) << c.url;
    EXPECT_EQ(opened_,
              c.reaches_opener ? std::vector<std::string>{c.url} : std::vector<std::string>{})
        << c.url;
  }
}

TEST_F(PageCommandsTest, RefusesEveryCommandFromAForeignPage) {
  bool handled = false;
  router_.set_handler([&](shell::CommandCall& call) {
    handled = true;
    call.reply.resolve("null");
    return true;
  });
  // Only the origin changes; "main" would otherwise be allowed both commands.
  own_origin_ = false;
  // One command of the program and one of the shell: the program's commands are open to any
  // window, but not to a foreign page.
  for (const std::string name : {"get_settings", "plugin:event|listen"}) {
    const FakeReply reply = send(name, "{}", "main");
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.text, "Command " + name + " not allowed by ACL");
  }
  // The handler would have accepted anything, so this shows that the refusal comes before it is
  // asked.
  EXPECT_FALSE(handled);
}

}  // namespace
}  // namespace korvane::webui
