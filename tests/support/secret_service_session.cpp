/*
 * Runs a private D-Bus daemon and a keyring daemon in a temporary folder, so tests can use the
 * Secret Service apart from the user's own session. shared() brings them up once per process:
 * folders, bus, keyring, then polling through dbus-send until the login collection is listed. Only
 * then does it put the bus address into this process's environment. A stage that fails leaves a
 * reason and a null session.
 */
#include "support/secret_service_session.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace korvane::testing {
namespace {

// Start-up of a helper daemon: polled, at most a few seconds.
template <typename Ready>
bool wait_until(Ready ready) {
  // 200 tries 25 ms apart make about 5 s, plus the time the checks themselves take.
  for (int i = 0; i < 200; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace

CommandOutput run_command(const std::string& command_line) {
  CommandOutput result;
  // popen captures standard output alone, so the redirect is what brings error messages into the
  // result.
  FILE* pipe = ::popen((command_line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // -1 stands for a command that did not exit normally, such as one ended by a signal, and cannot
  // be confused with an exit code from 0 to 255.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The socket and configuration live in folder, so it has to stay in place while the bus is in use.
// why is written only on failure.
std::optional<PrivateSessionBus> PrivateSessionBus::start(const std::filesystem::path& folder,
                                                          std::string& why) {
  const auto daemon = find_program("dbus-daemon");
  if (!daemon) {
    why = "dbus-daemon is not installed";
    return std::nullopt;
  }
  const std::filesystem::path socket = folder / "bus";
  const std::filesystem::path config = folder / "bus.conf";
  // The policy lets clients own names on this bus, without which the keyring daemon could not
  // claim org.freedesktop.secrets.
  write_file(config,
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             "  <listen>unix:path=" +
                 socket.string() +
                 "</listen>\n"
                 "  <auth>EXTERNAL</auth>\n"
                 "  <policy context=\"default\">\n"
                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                 "    <allow eavesdrop=\"true\"/>\n"
                 "    <allow own=\"*\"/>\n"
                 "  </policy>\n"
                 "</busconfig>\n");
  // With --nofork the daemon stays the direct child, so the process handle refers to the running
  // bus and not to a parent that has already exited.
  auto process = ChildProcess::start(
      *daemon, {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"}, {});
  if (!process) {
    why = "dbus-daemon does not start";
    return std::nullopt;
  }
  // A started process is not yet a listening one; the socket's appearance in the folder is the
  // sign that clients can connect.
  if (!wait_until([&] { return std::filesystem::exists(socket); })) {
    why = "dbus-daemon opened no socket";
    return std::nullopt;
  }
  return PrivateSessionBus(std::move(*process), "unix:path=" + socket.string());
}

std::optional<std::string> SecretServiceSession::dbus_send(const std::string& arguments) const {
  // The quotes keep the shell from interpreting the address, while arguments is left for the shell
  // to split into words.
  const CommandOutput out =
      run_command("dbus-send --bus='" + bus_address() + "' --print-reply " + arguments);
  if (out.status != 0) return std::nullopt;
  return out.output;
}

SecretServiceSession* SecretServiceSession::shared(std::string& why) {
  static std::string failure;
  // The lambda runs on the first call only, and its outcome is kept: after a failure, later calls
  // return null with the same reason and start nothing. failure is declared first because the
  // lambda writes to it.
  static std::unique_ptr<SecretServiceSession> session =
      [&]() -> std::unique_ptr<SecretServiceSession> {
    const auto keyring = find_program("gnome-keyring-daemon");
    if (!keyring || !find_program("dbus-send")) {
      failure = "gnome-keyring-daemon or dbus-send is not installed (scripts/install-deps)";
      return nullptr;
    }
    auto folder = std::make_unique<TempDir>();
    for (const char* sub : {"home", "data", "run"}) {
      std::filesystem::create_directories(folder->path() / sub);
    }
    // The XDG rules want the runtime directory to be accessible to its owner alone.
    std::filesystem::permissions(folder->path() / "run", std::filesystem::perms::owner_all);
    auto bus = PrivateSessionBus::start(folder->path(), failure);
    if (!bus) return nullptr;
    int password[2];
    // Close-on-exec keeps the write end out of the daemon. If it inherited that end, closing it
    // here would not give the daemon end-of-file on its standard input.
    if (::pipe2(password, O_CLOEXEC) != 0) {
      failure = "no pipe for the keyring password";
      return nullptr;
    }
    ChildProcess::Options options;
    options.stdin_fd = password[0];
    options.extra_env = {"HOME=" + (folder->path() / "home").string(),
                         "XDG_DATA_HOME=" + (folder->path() / "data").string(),
                         "XDG_RUNTIME_DIR=" + (folder->path() / "run").string(),
                         "DBUS_SESSION_BUS_ADDRESS=" + bus->address()};
    auto daemon = ChildProcess::start(
        *keyring, {"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"},
        options);
    (void)!::write(password[1], "kv-test", 7);
    ::close(password[1]);
    ::close(password[0]);
    if (!daemon) {
      failure = "gnome-keyring-daemon does not start";
      return nullptr;
    }
    // From here the session object holds the folder, the bus and the daemon, so giving up below
    // releases them together.
    std::unique_ptr<SecretServiceSession> started(
        new SecretServiceSession(std::move(folder), std::move(*bus), std::move(*daemon)));
    // Ready once the unlocked login keyring is listed.
    const bool ready = wait_until([&] {
      const auto reply = started->dbus_send(
          "--dest=org.freedesktop.secrets /org/freedesktop/secrets "
          "org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service "
          "string:Collections");
      // A successful reply is not enough: the service may answer before the login collection
      // exists.
      return reply && reply->find("/collection/login") != std::string::npos;
    });
    if (!ready) {
      failure = "gnome-keyring-daemon did not offer an unlocked login keyring";
      return nullptr;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", started->bus_address().c_str(), 1);
    // By now the environment names the private bus, so code in this process that looks up the
    // session bus through that variable finds this one.
    return started;
  }();
  why = failure;
  return session.get();
}

}  // namespace korvane::testing
