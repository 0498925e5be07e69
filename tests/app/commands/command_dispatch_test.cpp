// The command handler's own rules: which names are commands, how arguments are read and
// rejected, and when calls are answered.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commands/command_groups.h"
#include "app/commands/command_table.h"
#include "app/commands/invoke_handler.h"
#include "app/commands/shell_hook.h"
#include "json/json_value.h"
#include "support/command_rig.h"

namespace korvane::app::commands {
namespace {

using testing::CommandRig;
using testing::describe;

// The arguments as the body saw them, one "key=value" per argument, "-" for none.
std::string echo_arguments(const CommandContext& context, const Arguments& args) {
  const CommandSpec& spec = *find_command(context.command);
  std::string out;
  for (const ArgSpec& arg : spec.args) {
    if (!out.empty()) out += ";";
    out += std::string(arg.key) + "=";
    switch (arg.kind) {
      case ArgKind::Text:
        out += args.optional_text(arg.key) ? *args.optional_text(arg.key) : "-";
        break;
      case ArgKind::Boolean:
        out += args.optional_boolean(arg.key) ? (*args.optional_boolean(arg.key) ? "true" : "false")
                                              : "-";
        break;
      case ArgKind::Number:
        out +=
            args.optional_number(arg.key) ? fmt::format("{}", *args.optional_number(arg.key)) : "-";
        break;
      case ArgKind::Int32:
        out += std::to_string(args.int32(arg.key));
        break;
      case ArgKind::Int64:
        out += std::to_string(args.int64(arg.key));
        break;
      case ArgKind::UInt64:
        out += std::to_string(args.uint64(arg.key));
        break;
      case ArgKind::Int32List:
        if (const auto* list = args.optional_int32_list(arg.key)) {
          out += "[" + fmt::format("{}", fmt::join(*list, ",")) + "]";
        } else {
          out += "-";
        }
        break;
      case ArgKind::Json:
        out += json::describe_json_value(args.json(arg.key));
        break;
      case ArgKind::FightRecord:
        out += args.fight_record(arg.key).id;
        break;
    }
  }
  return out;
}

// A registry whose every command echoes its arguments.
CommandRegistry echo_registry() {
  CommandRegistry registry;
  for (const CommandSpec& spec : command_table()) {
    registry.add(spec.name, [](const CommandContext& context, const Arguments& args) {
      return json_string_reply(echo_arguments(context, args));
    });
  }
  return registry;
}

TEST(CommandTable, HoldsEveryCommandOnceWithItsForm) {
  const auto table = command_table();
  ASSERT_EQ(table.size(), 67u);
  std::set<std::string_view> names;
  std::set<std::string_view> tasks;
  for (const CommandSpec& spec : table) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    if (spec.runs == Runs::Task) tasks.insert(spec.name);
    EXPECT_EQ(find_command(spec.name), &spec);
  }
  const std::set<std::string_view> expected_tasks = {"open_details_window",
                                                     "open_settings_window",
                                                     "request_details_view",
                                                     "capture_screenshot",
                                                     "choose_screenshot_folder",
                                                     "get_fight_history",
                                                     "replay_file",
                                                     "account_status",
                                                     "fetch_url",
                                                     "upload_fight",
                                                     "share_status",
                                                     "preview_share",
                                                     "show_update_window",
                                                     "send_logs_to_dev",
                                                     "account_begin_link"};
  EXPECT_EQ(tasks, expected_tasks);
}

TEST(CommandTable, RegistryRefusesWhatTheTableDoesNotAllow) {
  CommandRegistry registry;
  const CommandBody body = [](const CommandContext&, const Arguments&) {
    return CommandResult::null();
  };
  const TaskBody task = [](CommandContext, Arguments, Responder) {};
  EXPECT_THROW(registry.add("get_pingx", body), std::logic_error);
  EXPECT_THROW(registry.add_task("get_ping", task), std::logic_error);
  registry.add("get_ping", body);
  EXPECT_THROW(registry.add("get_ping", body), std::logic_error);
  registry.add_task("replay_file", task);
  EXPECT_NE(registry.find("get_ping"), nullptr);
  EXPECT_EQ(registry.find("reset_combat"), nullptr);
  EXPECT_EQ(registry.missing().size(), 65u);
}

TEST(CommandDispatch, NamesThatAreNotCommandsAreLeftUntouched) {
  CommandRig rig;
  rig.registry() = echo_registry();
  for (const char* name : {"GET_PING", "get_ping ", " get_ping", "get_pin", "get_pingx", "Get_Ping",
                           "download_and_install_msi", "", "get_ping\n"}) {
    auto answer = rig.send(name, "{}");
    EXPECT_FALSE(answer->handled) << name;
    EXPECT_FALSE(answer->answered) << name;
  }
  EXPECT_EQ(rig.runtime().pending(), 0u);
  // A table name without a body is not handled either.
  CommandRig bare;
  bare.registry() = CommandRegistry{};
  EXPECT_FALSE(bare.send("get_ping", "{}")->handled);
}

struct ArgumentCase {
  const char* name;
  std::string command;
  std::string args;
  std::string expected;  // describe() of the answer
};

TEST(CommandDispatch, ReadsArgumentsInTableOrderAndRejectsWithTheReadersText) {
  const std::vector<ArgumentCase> cases = {
      {"only key given", "update_settings", R"({"key":"a"})",
       "rejected invalid args `value` for command `update_settings`: command update_settings "
       "missing required key value"},
      {"neither key: the first read is named", "update_settings", "{}",
       "rejected invalid args `key` for command `update_settings`: command update_settings "
       "missing required key key"},
      {"both keys", "update_settings", R"({"value":"v","key":"k"})", R"(reply "key=k;value=v")"},
      {"keys are case-sensitive", "update_settings", R"({"Key":"k","value":"v"})",
       "rejected invalid args `key` for command `update_settings`: command update_settings "
       "missing required key key"},
      {"target id as text", "get_skill_details", R"({"targetId":"5"})",
       "rejected invalid args `targetId` for command `get_skill_details`: invalid type: string "
       "\"5\", expected i32"},
      {"target id with a fraction", "get_skill_details", R"({"targetId":5.5})",
       "rejected invalid args `targetId` for command `get_skill_details`: invalid type: floating "
       "point `5.5`, expected i32"},
      {"target id written 5.0", "get_skill_details", R"({"targetId":5.0})",
       "rejected invalid args `targetId` for command `get_skill_details`: invalid type: floating "
       "point `5.0`, expected i32"},
      {"target id written 5e0", "get_skill_details", R"({"targetId":5e0})",
       "rejected invalid args `targetId` for command `get_skill_details`: invalid type: floating "
       "point `5.0`, expected i32"},
      {"target id above 32 bits", "get_skill_details", R"({"targetId":3000000000})",
       "rejected invalid args `targetId` for command `get_skill_details`: invalid value: integer "
       "`3000000000`, expected i32"},
      {"target id below 32 bits", "get_skill_details", R"({"targetId":-2147483649})",
       "rejected invalid args `targetId` for command `get_skill_details`: invalid value: integer "
       "`-2147483649`, expected i32"},
      {"no actor list", "get_skill_details", R"({"targetId":5})",
       R"(reply "targetId=5;actorIds=-")"},
      {"actor list null", "get_skill_details", R"({"targetId":-5,"actorIds":null})",
       R"(reply "targetId=-5;actorIds=-")"},
      {"empty actor list", "get_skill_details", R"({"targetId":5,"actorIds":[]})",
       R"(reply "targetId=5;actorIds=[]")"},
      {"actor list", "get_skill_details", R"({"targetId":5,"actorIds":[1,-2]})",
       R"(reply "targetId=5;actorIds=[1,-2]")"},
      {"actor list with a fraction", "get_skill_details", R"({"targetId":5,"actorIds":[1,2.5]})",
       "rejected invalid args `actorIds` for command `get_skill_details`: invalid type: floating "
       "point `2.5`, expected i32"},
      {"actor list as a number", "get_skill_details", R"({"targetId":5,"actorIds":7})",
       "rejected invalid args `actorIds` for command `get_skill_details`: invalid type: integer "
       "`7`, expected a sequence"},
      {"id null", "delete_fight", R"({"id":null})",
       "rejected invalid args `id` for command `delete_fight`: invalid type: null, expected a "
       "string"},
      {"monitor index -1", "open_details_window", R"({"monitorIndex":-1})",
       "rejected invalid args `monitorIndex` for command `open_details_window`: invalid value: "
       "integer `-1`, expected u64"},
      {"monitor index at the unsigned maximum", "open_details_window",
       R"({"monitorIndex":18446744073709551615})", R"(reply "monitorIndex=18446744073709551615")"},
      {"actor id beyond 64 bits", "bind_local_actor_id", R"({"actorId":9223372036854775808})",
       "rejected invalid args `actorId` for command `bind_local_actor_id`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {"actor id at the signed minimum", "bind_local_actor_id",
       R"({"actorId":-9223372036854775808})", R"(reply "actorId=-9223372036854775808")"},
      {"number from an integer", "resize_window", R"({"width":800,"height":-1.5})",
       R"(reply "width=800;height=-1.5;scale=-")"},
      {"number as text", "resize_window", R"({"width":"800","height":600})",
       "rejected invalid args `width` for command `resize_window`: invalid type: string \"800\", "
       "expected f64"},
      {"boolean as a number", "set_overlay_locked", R"({"locked":1})",
       "rejected invalid args `locked` for command `set_overlay_locked`: invalid type: integer "
       "`1`, expected a boolean"},
      {"JSON value null is passed on", "request_details_view", R"({"payload":null})",
       R"(reply "payload=null")"},
      {"JSON value absent is missing", "request_details_view", "{}",
       "rejected invalid args `payload` for command `request_details_view`: command "
       "request_details_view missing required key payload"},
      {"fight record without its fields", "save_fight", R"({"record":{}})",
       "rejected invalid args `record` for command `save_fight`: missing field `id`"},
      {"unknown keys are ignored", "get_dps_snapshot", R"({"foo":1})", R"(reply "")"},
      {"arguments as an array: required missing", "delete_fight", R"(["x"])",
       "rejected invalid args `id` for command `delete_fight`: command delete_fight missing "
       "required key id"},
      {"arguments as an array: optional none", "choose_screenshot_folder", "[1,2]",
       R"(reply "current=-")"},
      {"arguments as a number", "set_language", "42",
       "rejected invalid args `language` for command `set_language`: command set_language "
       "missing required key language"},
      {"no arguments taken, any object", "quit_app", R"({"x":[1,{"y":null}]})", R"(reply "")"},
      {"every optional given", "capture_screenshot",
       R"({"x":1,"y":2,"width":3,"height":4,"scale":2,"includeMeter":true,"saveFile":false,)"
       R"("folder":"f","filename":"n"})",
       R"(reply "x=1;y=2;width=3;height=4;scale=2;includeMeter=true;saveFile=false;folder=f;)"
       R"(filename=n")"},
      {"optional of the wrong kind", "set_character_name", R"({"name":"A","manual":"yes"})",
       "rejected invalid args `manual` for command `set_character_name`: invalid type: string "
       "\"yes\", expected a boolean"},
  };
  CommandRig rig;
  rig.registry() = echo_registry();
  for (const ArgumentCase& c : cases) {
    EXPECT_EQ(describe(rig.call(c.command, c.args)), c.expected) << c.name;
  }
}

TEST(CommandDispatch, BytesPayloadIsRefusedByEveryJsonArgument) {
  CommandRig rig;
  rig.registry() = echo_registry();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"delete_fight",
       "rejected invalid args `id` for command `delete_fight`: command delete_fight expected a "
       "value for key id but the IPC call used a bytes payload"},
      {"choose_screenshot_folder",
       "rejected invalid args `current` for command `choose_screenshot_folder`: command "
       "choose_screenshot_folder expected a value for key current but the IPC call used a bytes "
       "payload"},
      {"get_settings", R"(reply "")"},
  };
  for (const auto& [command, expected] : cases) {
    auto answer = rig.send_bytes(command, "\x01\x02");
    rig.runtime().run_all();
    EXPECT_EQ(describe(*answer), expected) << command;
  }
}

TEST(CommandDispatch, StateIsLookedUpBeforeTheArguments) {
  CommandRig rig(/*with_state=*/false);
  EXPECT_EQ(describe(rig.call("get_settings")), "rejected " + state_missing_text("get_settings"));
  // The state is read first: a bad argument is not even looked at.
  EXPECT_EQ(describe(rig.call("delete_fight", R"({"id":5})")),
            "rejected " + state_missing_text("delete_fight"));
  EXPECT_EQ(describe(rig.call("replay_file", "{}")),
            "rejected " + state_missing_text("replay_file"));
  EXPECT_EQ(describe(rig.call("discord_activity_available")), "reply true");
  EXPECT_EQ(describe(rig.call("get_app_version")), R"(reply "2.0.44")");
  EXPECT_NE(state_missing_text("get_settings").find("state"), std::string::npos);
}

TEST(CommandDispatch, TaskCommandsAnswerWhenTheirTaskRuns) {
  CommandRig rig;
  auto history = rig.send("get_fight_history", "{}");
  EXPECT_TRUE(history->handled);
  EXPECT_FALSE(history->answered);
  // A bad argument is found by the task too, not by the handler.
  auto bad = rig.send("replay_file", R"({"filePath":5})");
  EXPECT_TRUE(bad->handled);
  EXPECT_FALSE(bad->answered);
  // Commands that run at once answer before the handler returns.
  auto version = rig.send("get_app_version", "{}");
  EXPECT_TRUE(version->answered);
  EXPECT_EQ(rig.runtime().pending(), 2u);
  rig.runtime().run_all();
  EXPECT_EQ(describe(*history), "reply []");
  EXPECT_EQ(describe(*bad),
            "rejected invalid args `filePath` for command `replay_file`: invalid type: integer "
            "`5`, expected a string");
}

TEST(CommandDispatch, EveryTakenCallIsAnsweredOnce) {
  CommandRig rig;
  CommandRegistry registry;
  registry.add("get_ping", [](const CommandContext&, const Arguments&) -> CommandResult {
    throw std::runtime_error("boom");
  });
  registry.add("is_admin", [](const CommandContext&, const Arguments& args) {
    (void)args.text("nothing");  // a body reading an argument it does not declare
    return CommandResult::null();
  });
  registry.add_task("fetch_url", [](CommandContext, Arguments, Responder) {});
  registry.add_task("upload_fight", [](CommandContext, Arguments, Responder responder) {
    responder.answer(CommandResult::error("first"));
    responder.answer(CommandResult::null());
  });
  rig.registry() = std::move(registry);
  EXPECT_EQ(describe(rig.call("get_ping")), "rejected command get_ping failed: boom");
  EXPECT_EQ(describe(rig.call("is_admin")),
            "rejected command is_admin failed: command reads no argument nothing");
  EXPECT_EQ(describe(rig.call("fetch_url", R"({"url":"x"})")),
            "rejected command fetch_url ended without a reply");
  EXPECT_EQ(describe(rig.call("upload_fight", R"({"fightId":"x"})")), "rejected first");
}

TEST(CommandDispatch, TheShellHookAnswersThroughThePagesReply) {
  CommandRig rig;
  auto registry = std::make_shared<CommandRegistry>(all_commands());
  rig.shell().set_command_handler(shell_command_handler(registry, rig.app()));
  struct Case {
    const char* name;
    std::string args;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"get_app_version", "{}", true, R"("2.0.44")"},
      {"get_settings", "", true, "{}"},
      {"delete_fight", R"({"id":"a/b"})", false, R"(Invalid fight id "a/b")"},
      // Text that is not JSON arrives as a raw body.
      {"delete_fight", "raw", false,
       "invalid args `id` for command `delete_fight`: command delete_fight expected a value for "
       "key id but the IPC call used a bytes payload"},
      {"reset_combat", "raw", true, "null"},
      {"get_pingx", "{}", false, "Command get_pingx not found"},
      {"download_and_install_msi", "{}", false, "Command download_and_install_msi not found"},
  };
  for (const Case& c : cases) {
    auto reply = rig.shell().invoke(c.name, c.args, "main");
    rig.runtime().run_all();
    const auto answer = rig.shell().reply_of(reply);
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(answer->ok, c.ok) << c.name;
    EXPECT_EQ(answer->text, c.text) << c.name;
  }
  // A task command answers through the same reply once its task has run.
  auto later = rig.shell().invoke("get_fight_history", "{}", "main");
  EXPECT_FALSE(rig.shell().reply_of(later).has_value());
  rig.runtime().run_all();
  ASSERT_TRUE(rig.shell().reply_of(later).has_value());
  EXPECT_EQ(rig.shell().reply_of(later)->text, "[]");
}

TEST(CommandDispatch, EveryRowOfTheTableHasItsBodyRegistered) {
  const CommandRegistry registry = all_commands();
  EXPECT_TRUE(registry.missing().empty());
  for (const char* name : {"get_ping",
                           "discord_activity_available",
                           "get_details_context",
                           "get_dps_snapshot",
                           "get_skill_details",
                           "set_target_mode",
                           "get_settings",
                           "update_settings",
                           "get_capture_status",
                           "delete_fight",
                           "save_fight",
                           "account_sign_out",
                           "get_app_version",
                           "load_fight",
                           "export_fight_json",
                           "bind_local_actor_id",
                           "set_character_name",
                           "reset_combat",
                           "bind_local_nickname",
                           "get_fight_history",
                           "replay_file"}) {
    EXPECT_NE(registry.find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace korvane::app::commands
