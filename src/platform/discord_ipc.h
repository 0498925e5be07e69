#pragma once
// The local IPC endpoint of the Discord desktop client: a stream socket "discord-ipc-N"
// (N 0..9) in the user's runtime or temporary folder, carrying frames of an opcode and a
// length (both 32-bit little-endian) followed by that many bytes of JSON. This layer moves
// frames; what the JSON says is the presence client's business.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::platform {

enum class DiscordOpcode : std::uint32_t {
  Handshake = 0,
  Frame = 1,
  Close = 2,
  Ping = 3,
  Pong = 4,
};

struct DiscordFrame {
  std::uint32_t opcode = 0;
  std::string payload;
  bool operator==(const DiscordFrame&) const = default;
};

inline constexpr std::size_t kDiscordFrameHeaderSize = 8;
// Replies are small JSON objects; a longer announced frame is a broken or foreign peer.
inline constexpr std::uint32_t kMaxDiscordFramePayload = 64 * 1024;

// Header and payload, ready to write.
std::string encode_discord_frame(DiscordOpcode opcode, std::string_view payload);

struct DiscordFrameHeader {
  std::uint32_t opcode = 0;
  std::uint32_t length = 0;
};
// The 8 header bytes read as opcode and payload length.
DiscordFrameHeader decode_discord_frame_header(std::span<const std::uint8_t, 8> bytes);

// Where the client may listen, in the order to try: each of $XDG_RUNTIME_DIR, $TMPDIR, $TMP,
// $TEMP that is set, then /tmp (each folder once); in each folder the socket itself and the
// ones of the sandboxed packages (Flatpak "app/com.discordapp.Discord", Snap "snap.discord");
// in each of those discord-ipc-0 to discord-ipc-9.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::vector<std::filesystem::path> discord_ipc_socket_candidates(const EnvironmentLookup& env);

// One open connection. Used by one thread at a time.
class DiscordIpcConnection {
 public:
  virtual ~DiscordIpcConnection() = default;
  // None, or why the frame could not be written.
  virtual std::optional<std::string> send(DiscordOpcode opcode, std::string_view payload) = 0;
  // The next frame, or why none came (closed, timed out, an oversized frame).
  virtual std::variant<DiscordFrame, std::string> receive() = 0;
};

using DiscordIpcResult = std::variant<std::unique_ptr<DiscordIpcConnection>, std::string>;

// Connects to the first candidate socket that accepts and belongs to this user; a reply that
// takes longer than `reply_timeout` is a failure. The error text says why nothing was found.
DiscordIpcResult open_discord_ipc(const EnvironmentLookup& env,
                                  std::chrono::milliseconds reply_timeout);

// The process's environment, for open_discord_ipc.
std::optional<std::string> process_environment(const char* name);

// This process's id, as Discord wants it with an activity.
std::uint32_t current_process_id();

// Names the calling thread for debuggers and process listings (cut to what the system keeps).
void set_current_thread_name(std::string_view name);

}  // namespace korvane::platform
