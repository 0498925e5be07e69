/*
 * Sets up an application on a fake shell and a queued runtime and passes commands to it through
 * the handler registry. Each send returns a shared CallAnswer that the responder fills in, either
 * during the send or later when the runtime runs the queued task. A test can therefore look at the
 * answer before and after the work is done.
 */
#include "support/command_rig.h"

#include <mutex>

#include "app/commands/command_groups.h"
#include "json/json_value.h"

namespace korvane::testing {

std::string describe(const CallAnswer& answer) {
  // `handled` is checked first, since a command that no handler took has no answer to describe.
  if (!answer.handled) return "unhandled";
  if (!answer.answered) return "unanswered";
  return (answer.ok ? "reply " : "rejected ") + answer.text;
}

std::shared_ptr<app::AppState> make_test_state(const std::filesystem::path& data_dir) {
  auto state = std::make_shared<app::AppState>();
  state->data_dir = data_dir;
  state->settings = config::load_settings(data_dir);
  state->history = history::open_fight_history(data_dir);
  state->store = store::new_data_storage();
  state->capture_stats = std::make_shared<capture::PingTracker>();
  state->capture_control = std::make_shared<capture::CombatPortDetector>();
  state->capture_suspended = std::make_shared<std::atomic<bool>>(false);
  state->overlay = std::make_shared<app::OverlayState>();
  // Comes last because the calculator is given the store and the capture statistics created above.
  state->calculator.value = stats::new_dps_calculator(state->store, state->skill_names,
                                                      state->npc_names, state->capture_stats);
  return state;
}

CommandRig::CommandRig(bool with_state)
    : shell_(std::make_shared<FakeShell>()),
      runtime_(std::make_shared<QueuedRuntime>()),
      app_(std::make_shared<app::Application>(shell_, runtime_)),
      registry_(app::commands::all_commands()) {
  shell_->add_window("main");
  if (with_state) {
    // dir_ is the first member, so the folder exists before the state loads from it and is
    // destroyed after the rig's other members. Without state, state_ stays null and state() must
    // not be called.
    state_ = make_test_state(dir_.path());
    app_->manage(state_);
  }
}

std::shared_ptr<CallAnswer> CommandRig::send_payload(const std::string& name,
                                                     app::commands::CallPayload payload,
                                                     const std::string& label) {
  // The answer and its mutex are shared with the responder, which may run after this function has
  // returned.
  auto answer = std::make_shared<CallAnswer>();
  auto mutex = std::make_shared<std::mutex>();
  app::commands::CommandCall call{
      name, std::move(payload), label,
      app::commands::Responder(name, [answer, mutex](app::commands::CommandResult result) {
        std::lock_guard lock(*mutex);
        answer->answered = true;
        answer->ok = result.ok;
        answer->text = std::move(result.text);
      })};
  answer->handled = app::commands::invoke_handler(registry_, app_, call);
  return answer;
}

std::shared_ptr<CallAnswer> CommandRig::send(const std::string& name, const std::string& args_json,
                                             const std::string& label) {
  auto parsed = json::parse_json_value(args_json);
  // Throwing makes a typing error in a test stand out from a rejection by the command.
  if (!parsed) throw std::invalid_argument("test arguments are not JSON: " + args_json);
  return send_payload(name, std::move(parsed).value(), label);
}

std::shared_ptr<CallAnswer> CommandRig::send_bytes(const std::string& name,
                                                   const std::string& bytes) {
  return send_payload(name, app::commands::RawBody{bytes}, "main");
}

CallAnswer CommandRig::call(const std::string& name, const std::string& args_json) {
  auto answer = send(name, args_json);
  runtime_->run_all();
  // Copied after the queue has run dry; a command that has still not replied shows as unanswered.
  return *answer;
}

}  // namespace korvane::testing
