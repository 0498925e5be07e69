#pragma once
// A Secret Service of the tests' own: a private session bus (it starts no services by
// itself) with gnome-keyring on it, holding an unlocked "login" keyring in a temporary
// folder. DBUS_SESSION_BUS_ADDRESS of the test process points at it.
//
// A process joins one session bus for good (GLib keeps that connection), so there is one
// such service per test process: started by the first test that asks, left running until
// the process ends.
//
//   std::string why;
//   if (!SecretServiceSession::shared(why)) GTEST_SKIP() << why;

#include <filesystem>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace korvane::testing {

// A session bus of its own, without any service on it.
class PrivateSessionBus {
 public:
  // None (and `why`) when dbus-daemon is missing or does not start.
  static std::optional<PrivateSessionBus> start(const std::filesystem::path& folder,
                                                std::string& why);
  const std::string& address() const { return address_; }

 private:
  PrivateSessionBus(ChildProcess daemon, std::string address)
      : daemon_(std::move(daemon)), address_(std::move(address)) {}
  ChildProcess daemon_;
  std::string address_;
};

class SecretServiceSession {
 public:
  // The running service, started on first use; null with the reason when it cannot run.
  static SecretServiceSession* shared(std::string& why);

  const std::string& bus_address() const { return bus_.address(); }
  // Runs dbus-send against the service's bus; the reply text, none when the call failed.
  std::optional<std::string> dbus_send(const std::string& arguments) const;

 private:
  SecretServiceSession(std::unique_ptr<TempDir> folder, PrivateSessionBus bus, ChildProcess keyring)
      : folder_(std::move(folder)), bus_(std::move(bus)), keyring_(std::move(keyring)) {}
  std::unique_ptr<TempDir> folder_;
  PrivateSessionBus bus_;
  ChildProcess keyring_;
};

// Runs a shell command line, its standard output and exit status (standard error joins
// standard output).
struct CommandOutput {
  int status = -1;
  std::string output;
};
CommandOutput run_command(const std::string& command_line);

}  // namespace korvane::testing
