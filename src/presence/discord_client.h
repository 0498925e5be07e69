#pragma once
// The four things the presence does with Discord: connect with the application id, set the
// activity, clear it, close. The real client speaks Discord's local RPC over the IPC socket:
// a handshake naming the application, then SET_ACTIVITY commands answered one by one.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/discord_ipc.h"
#include "presence/discord_activity.h"

namespace korvane::presence {

class DiscordClient {
 public:
  virtual ~DiscordClient() = default;
  // None, or the error text (the connection is then to be taken as lost).
  virtual std::optional<std::string> set_activity(const DiscordActivity& activity) = 0;
  virtual void clear_activity() = 0;
  virtual void close() = 0;
};

using DiscordConnectResult = std::variant<std::unique_ptr<DiscordClient>, std::string>;
using DiscordConnect = std::function<DiscordConnectResult(const std::string& application_id)>;

// How long Discord may take to answer one frame.
inline constexpr std::chrono::milliseconds kDiscordReplyTimeout{5000};

// Opens the socket `open_ipc` finds, says hello with the application id and waits for
// Discord's READY. The error text is Discord's own message when it refused the handshake.
DiscordConnectResult connect_discord(
    const std::string& application_id,
    const std::function<platform::DiscordIpcResult()>& open_ipc = [] {
      return platform::open_discord_ipc(platform::process_environment, kDiscordReplyTimeout);
    });

}  // namespace korvane::presence
