#pragma once
// One application for command tests: a fake window shell with the window "main", a queued
// runtime, and an application state over a temporary data folder, with every command body
// registered. call() sends one command as the page of "main" would and runs its task.

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/application.h"
#include "app/commands/command_registry.h"
#include "app/commands/invoke_handler.h"
#include "support/fake_shell.h"
#include "support/queued_runtime.h"
#include "support/temp_dir.h"

namespace korvane::testing {

struct CallAnswer {
  bool handled = false;
  bool answered = false;
  bool ok = false;
  std::string text;  // the reply's JSON text, or the rejection text
  bool operator==(const CallAnswer&) const = default;
};

// "reply <json>", "rejected <text>", "unanswered" or "unhandled": one line for tables.
std::string describe(const CallAnswer& answer);

class CommandRig {
 public:
  // Without state the application has none registered, as before set-up.
  explicit CommandRig(bool with_state = true);

  const std::filesystem::path& data_dir() const { return dir_.path(); }
  app::AppState& state() { return *state_; }
  FakeShell& shell() { return *shell_; }
  QueuedRuntime& runtime() { return *runtime_; }
  app::commands::CommandRegistry& registry() { return registry_; }
  const app::AppHandle& app() const { return app_; }

  // Sends the call; its task, if any, stays queued.
  std::shared_ptr<CallAnswer> send(const std::string& name, const std::string& args_json,
                                   const std::string& label = "main");
  // Sends a raw byte body instead of JSON.
  std::shared_ptr<CallAnswer> send_bytes(const std::string& name, const std::string& bytes);
  // Sends the call and runs the runtime until nothing is left.
  CallAnswer call(const std::string& name, const std::string& args_json = "{}");

 private:
  std::shared_ptr<CallAnswer> send_payload(const std::string& name,
                                           app::commands::CallPayload payload,
                                           const std::string& label);

  TempDir dir_;
  std::shared_ptr<FakeShell> shell_;
  std::shared_ptr<QueuedRuntime> runtime_;
  app::AppHandle app_;
  std::shared_ptr<app::AppState> state_;
  app::commands::CommandRegistry registry_;
};

// A state over the data folder as set-up builds it, without capture or network.
std::shared_ptr<app::AppState> make_test_state(const std::filesystem::path& data_dir);

}  // namespace korvane::testing
