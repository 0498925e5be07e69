/*
 * Builds and reads the fixed frame header and lists the socket paths worth trying; no socket is
 * touched here. The byte order is spelled out with shifts, so the result does not depend on the
 * machine's own. The environment comes in as a function, so the list depends on nothing but what
 * that function returns.
 */
#include "platform/discord_ipc.h"

#include <algorithm>

namespace korvane::platform {
namespace {

// Lowest byte first: 258 becomes 02 01 00 00.
void append_le32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint32_t read_le32(std::span<const std::uint8_t> bytes) {
  // Each byte is widened before the shift; as a promoted int, a top byte of 0x80 or more would not
  // fit after << 24.
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

}  // namespace

std::string encode_discord_frame(DiscordOpcode opcode, std::string_view payload) {
  std::string out;
  out.reserve(kDiscordFrameHeaderSize + payload.size());
  append_le32(out, static_cast<std::uint32_t>(opcode));
  append_le32(out, static_cast<std::uint32_t>(payload.size()));
  out += payload;
  return out;
}

DiscordFrameHeader decode_discord_frame_header(std::span<const std::uint8_t, 8> bytes) {
  return {read_le32(bytes.subspan<0, 4>()), read_le32(bytes.subspan<4, 4>())};
}

std::vector<std::filesystem::path> discord_ipc_socket_candidates(const EnvironmentLookup& env) {
  std::vector<std::filesystem::path> folders;
  // Only absolute folders: a relative one would name a different place in every working
  // folder. "/run/user/1000/" and "/run/user/1000" are the same folder.
  auto add = [&folders](const std::string& text) {
    std::filesystem::path folder = std::filesystem::path(text).lexically_normal();
    if (!folder.is_absolute()) return;
    // A trailing slash leaves an empty file name, and parent_path takes it off. The root has no
    // file name either and must stay as it is.
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
    folders.push_back(folder);
  };
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    if (std::optional<std::string> value = env(name)) add(*value);
  }
  add("/tmp");
  std::vector<std::filesystem::path> candidates;
  // Each folder adds 3 x 10 paths, so with none of the variables set the list holds the 30 under
  // /tmp.
  for (const std::filesystem::path& folder : folders) {
    for (const char* sandbox : {"", "app/com.discordapp.Discord", "snap.discord"}) {
      const std::filesystem::path base = *sandbox == '\0' ? folder : folder / sandbox;
      for (int n = 0; n < 10; ++n)
        candidates.push_back(base / ("discord-ipc-" + std::to_string(n)));
    }
  }
  return candidates;
}

}  // namespace korvane::platform
