/*
 * Drives the Discord client over a socket in a temporary runtime folder and compares the raw
 * frames the fake endpoint records. A test points the socket lookup at its folder, connects,
 * issues commands and reads back opcodes and payloads. Connecting yields either a client or a
 * reason text, so the tests check which of the two is held before taking it out. Frame texts are
 * compared in full, so the order of JSON members matters as much as their values.
 */
#include "presence/discord_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fake_discord_ipc.h"
#include "support/temp_dir.h"

namespace korvane::presence {
namespace {

using testing::FakeDiscordIpc;
using testing::TempDir;

// Replaces the process environment for the socket lookup. The path is copied into the closure as
// text, so the returned function does not depend on the TempDir reference. TMPDIR names a
// subfolder that these tests do not create, so no socket turns up there.
platform::EnvironmentLookup runtime_folder(const TempDir& dir) {
  return [path = dir.path().string()](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_RUNTIME_DIR") return path;
    if (std::string_view(name) == "TMPDIR") return path + "/none";
    return std::nullopt;
  };
}

DiscordConnectResult connect_in(const TempDir& dir, const std::string& id = "1234567890") {
  return connect_discord(
      id, [&] { return platform::open_discord_ipc(runtime_folder(dir), std::chrono::seconds(5)); });
}

// The third text is empty and leaves no trace in the expected frame below: an empty text is
// omitted, not sent as "".
const DiscordActivity kActivity = build_discord_activity(
    {"Alice \u00B7 Cleric", "Cleric", "", "cleric", "Cleric"}, 1700000000000);

std::string pid() {
  return std::to_string(::getpid());
}

TEST(DiscordClient, SpeaksTheHandshakeAndOneCommandPerCall) {
  struct Case {
    const char* name;
    FakeDiscordIpc::Commands commands;
    std::optional<std::string> set_error;
    std::vector<std::pair<std::uint32_t, std::string>> frames;  // after the handshake
  };
  // The pid is this process's own, so the frame can only be put together at run time. The nonce
  // counts commands on one connection: "1" here, "2" for the clear that follows.
  const std::string set_frame = R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + pid() +
                                R"(,"activity":{"details":"Alice · Cleric",)"
                                R"("timestamps":{"start":1700000000000},"assets":{)"
                                R"("large_image":"cleric","large_text":"Cleric",)"
                                R"("small_image":"korvane","small_text":"Korvane DPS Meter"}}},)"
                                R"("nonce":"1"})";
  // Clearing is the same command with the activity member left out.
  const std::string clear_frame =
      R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + pid() + R"(},"nonce":"2"})";
  // Opcode 1 carries a command, 4 answers a ping with the ping's own payload, and 2 closes. A
  // refusal does not end the connection: the clear and the close still follow it.
  const Case cases[] = {
      {"accepted",
       FakeDiscordIpc::Commands::Accept,
       std::nullopt,
       {{1, set_frame}, {1, clear_frame}, {2, "{}"}}},
      {"refused with Discord's message",
       FakeDiscordIpc::Commands::Refuse,
       "child \"activity\" fails because [child \"details\" fails]",
       {{1, set_frame}, {1, clear_frame}, {2, "{}"}}},
      {"a ping on the way is answered and other events passed over",
       FakeDiscordIpc::Commands::PingFirst,
       std::nullopt,
       {{1, set_frame}, {4, R"({"ping":1})"}, {1, clear_frame}, {4, R"({"ping":1})"}, {2, "{}"}}},
  };
  for (const Case& c : cases) {
    TempDir runtime;
    FakeDiscordIpc discord(runtime / "discord-ipc-0", FakeDiscordIpc::Handshake::Ready, c.commands);
    DiscordConnectResult connected = connect_in(runtime);
    // The streamed text is evaluated only when the assertion fails, which is when the variant
    // holds the string; otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<DiscordClient>>(connected))
        << c.name << ": " << std::get<std::string>(connected);
    auto& client = std::get<std::unique_ptr<DiscordClient>>(connected);
    EXPECT_EQ(client->set_activity(kActivity), c.set_error) << c.name;
    client->clear_activity();
    client->close();
    // The wait counts the handshake too, hence 1 more than the frames listed in the case.
    ASSERT_TRUE(discord.wait_for_frames(1 + c.frames.size())) << c.name;
    const auto frames = discord.frames();
    EXPECT_EQ(frames[0].opcode, 0u) << c.name;
    EXPECT_EQ(frames[0].payload, R"({"v":1,"client_id":"1234567890"})") << c.name;
    std::vector<std::pair<std::uint32_t, std::string>> rest;
    for (std::size_t i = 1; i < frames.size(); ++i) {
      rest.emplace_back(frames[i].opcode, frames[i].payload);
    }
    EXPECT_EQ(rest, c.frames) << c.name;
  }
}

TEST(DiscordClient, ConnectFailuresCarryAReason) {
  TempDir runtime;
  {
    FakeDiscordIpc discord(runtime / "discord-ipc-0", FakeDiscordIpc::Handshake::RefuseClientId);
    DiscordConnectResult connected = connect_in(runtime, "1");
    ASSERT_TRUE(std::holds_alternative<std::string>(connected));
    EXPECT_EQ(std::get<std::string>(connected), "Invalid Client ID");
  }
  // The opener's own reason must come through unchanged, without a socket being involved.
  DiscordConnectResult nobody = connect_discord(
      "1", [] { return platform::DiscordIpcResult(std::string("no Discord IPC socket found")); });
  ASSERT_TRUE(std::holds_alternative<std::string>(nobody));
  EXPECT_EQ(std::get<std::string>(nobody), "no Discord IPC socket found");
}

TEST(DiscordClient, AHungUpDiscordFailsTheNextCommand) {
  TempDir runtime;
  FakeDiscordIpc discord(runtime / "discord-ipc-0");
  DiscordConnectResult connected = connect_in(runtime);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<DiscordClient>>(connected));
  auto& client = std::get<std::unique_ptr<DiscordClient>>(connected);
  // Hanging up first means the failure shows up in the write of the next command. The second
  // command then reports a different text, because the client has already closed its side.
  discord.hang_up();
  const std::optional<std::string> error = client->set_activity(kActivity);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "write failed: Broken pipe");
  EXPECT_EQ(client->set_activity(kActivity), "connection closed");  // it stays closed
}

}  // namespace
}  // namespace korvane::presence
