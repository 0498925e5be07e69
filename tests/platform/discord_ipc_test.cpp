/*
 * Tests the Discord IPC client from the inside out: first the frame encoding, then the list of
 * socket paths to try, then connections to real Unix sockets in temporary folders. Environment
 * variables come through a lookup function, so each test decides which folders are searched
 * without touching the process environment. Opening yields either a connection or an error text,
 * and receive likewise yields a frame or an error text. The socket tests cover stale files, a
 * foreign owner and frames that are too long or cut short. A final test checks how thread names
 * are shortened.
 */
#include "platform/discord_ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include "support/fake_discord_ipc.h"
#include "support/temp_dir.h"

namespace korvane::platform {
namespace {

using testing::FakeDiscordIpc;
using testing::TempDir;

// The map is moved into the returned function, which can therefore outlive this call. A name
// missing from the map reads as an unset variable.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(DiscordFrames, HeaderIsOpcodeAndLengthLittleEndian) {
  struct Case {
    DiscordOpcode opcode;
    std::string payload;
    std::string expected;
  };
  // The string lengths are given explicitly because the bytes contain zeros, at which a plain
  // literal would end. The payload of 258 bytes is 0x0102, so its length field reads 2, 1, 0, 0
  // and shows the byte order, which small lengths cannot.
  const Case cases[] = {
      {DiscordOpcode::Handshake, "{}", std::string("\0\0\0\0\2\0\0\0{}", 10)},
      {DiscordOpcode::Frame, "", std::string("\1\0\0\0\0\0\0\0", 8)},
      {DiscordOpcode::Close, std::string(258, 'x'),
       std::string("\2\0\0\0\2\1\0\0", 8) + std::string(258, 'x')},
      {DiscordOpcode::Pong, "p", std::string("\4\0\0\0\1\0\0\0p", 9)},
  };
  for (const Case& c : cases) {
    const std::string frame = encode_discord_frame(c.opcode, c.payload);
    EXPECT_EQ(frame, c.expected);
    std::uint8_t header[8];
    std::memcpy(header, frame.data(), 8);
    const DiscordFrameHeader decoded = decode_discord_frame_header(std::span(header));
    EXPECT_EQ(decoded.opcode, static_cast<std::uint32_t>(c.opcode));
    EXPECT_EQ(decoded.length, c.payload.size());
  }
  // Four different length bytes, so that a swapped or dropped one changes the result. Decoding
  // accepts this huge length; refusing it is left to receive.
  const std::uint8_t big[8] = {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(decode_discord_frame_header(std::span(big)).length, 0x12345678u);
}

TEST(DiscordIpcSockets, CandidatesFollowTheEnvironmentThenTmp) {
  // Reduces the candidates to one folder per block of ten, checking on the way that a block holds
  // discord-ipc-0 to discord-ipc-9 of one folder. It relies on the list's size being a multiple of
  // ten.
  auto folders_of = [](const std::vector<std::filesystem::path>& candidates) {
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < candidates.size(); i += 10) {
      folders.push_back(candidates[i].parent_path().string());
      for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(candidates[i + n].filename(), "discord-ipc-" + std::to_string(n));
        EXPECT_EQ(candidates[i + n].parent_path(), candidates[i].parent_path());
      }
    }
    return folders;
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> folders;
  };
  // A base folder gives three places in a row: itself, the Flatpak subfolder and the Snap
  // subfolder. /tmp comes last unless it was already named: with TMPDIR set to "/tmp/" it moves to
  // the front and is not repeated, so trailing slashes must be removed before comparing.
  const Case cases[] = {
      {"nothing set", {}, {"/tmp", "/tmp/app/com.discordapp.Discord", "/tmp/snap.discord"}},
      {"runtime folder first",
       {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}},
       {"/run/user/1000", "/run/user/1000/app/com.discordapp.Discord",
        "/run/user/1000/snap.discord", "/var/tmp", "/var/tmp/app/com.discordapp.Discord",
        "/var/tmp/snap.discord", "/tmp", "/tmp/app/com.discordapp.Discord", "/tmp/snap.discord"}},
      {"in the order TMPDIR, TMP, TEMP, each folder once",
       {{"TEMP", "/c"}, {"TMP", "/b/"}, {"TMPDIR", "/tmp/"}},
       {"/tmp", "/tmp/app/com.discordapp.Discord", "/tmp/snap.discord", "/b",
        "/b/app/com.discordapp.Discord", "/b/snap.discord", "/c", "/c/app/com.discordapp.Discord",
        "/c/snap.discord"}},
      {"relative folders are passed over",
       {{"XDG_RUNTIME_DIR", "run"}, {"TMP", "./x"}},
       {"/tmp", "/tmp/app/com.discordapp.Discord", "/tmp/snap.discord"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folders_of(discord_ipc_socket_candidates(environment(c.env))), c.folders) << c.name;
  }
}

TEST(DiscordIpcSockets, ConnectsToTheFirstSocketThatAnswers) {
  struct Case {
    const char* name;
    std::string socket;  // relative to the runtime folder; empty: none
    std::string stale;   // a socket file nobody listens on any more; empty: none
  };
  const Case cases[] = {
      {"discord-ipc-0", "discord-ipc-0", ""},
      {"a later number", "discord-ipc-3", ""},
      {"a stale socket before it is passed over", "discord-ipc-1", "discord-ipc-0"},
      {"Flatpak", "app/com.discordapp.Discord/discord-ipc-0", ""},
      {"Snap", "snap.discord/discord-ipc-2", ""},
  };
  for (const Case& c : cases) {
    TempDir runtime;
    if (!c.stale.empty()) {
      // Binding creates the socket file and closing the descriptor does not delete it. What
      // remains is a path that exists but refuses connections, like the one left behind by a
      // crashed client.
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The address starts out zeroed and one byte is held back, so the path stays terminated even
      // if it were cut.
      std::strncpy(address.sun_path, (runtime / c.stale).c_str(), sizeof address.sun_path - 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
    }
    FakeDiscordIpc discord(runtime / c.socket);
    DiscordIpcResult opened = open_discord_ipc(
        environment({{"XDG_RUNTIME_DIR", runtime.path().string()}, {"TMPDIR", "/nonexistent"}}),
        std::chrono::seconds(5));
    // The streamed text is evaluated only when the check fails, and in that case the variant does
    // hold the string.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<DiscordIpcConnection>>(opened))
        << c.name << ": " << std::get<std::string>(opened);
    auto& connection = std::get<std::unique_ptr<DiscordIpcConnection>>(opened);
    // send returns an error text, or nothing on success.
    EXPECT_EQ(connection->send(DiscordOpcode::Handshake, R"({"v":1,"client_id":"1"})"),
              std::nullopt);
    auto reply = connection->receive();
    ASSERT_TRUE(std::holds_alternative<DiscordFrame>(reply)) << c.name;
    // Opcode 1 is Frame, as the encoding test above shows.
    EXPECT_EQ(std::get<DiscordFrame>(reply).opcode, 1u) << c.name;
    EXPECT_EQ(discord.connections(), 1) << c.name;
  }
}

TEST(DiscordIpcSockets, NoSocketIsAnError) {
  // /tmp is searched whatever the environment says, so a real client there would be found and this
  // test could not see the error. It is skipped in that case.
  for (int n = 0; n < 10; ++n) {
    if (std::filesystem::exists("/tmp/discord-ipc-" + std::to_string(n))) {
      GTEST_SKIP() << "a Discord client listens in /tmp on this machine";
    }
  }
  TempDir runtime;
  DiscordIpcResult opened =
      open_discord_ipc(environment({{"XDG_RUNTIME_DIR", runtime.path().string()},
                                    {"TMPDIR", (runtime / "none").string()}}),
                       std::chrono::seconds(5));
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened), "no Discord IPC socket found");
}

// /tmp is shared by all users: a socket served by another user never gets the activity.
TEST(DiscordIpcSockets, ASocketOfAnotherUserIsRefused) {
  // Only root can switch to another user id, which the child process below has to do.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to serve a socket as another user";
  TempDir runtime;
  const std::filesystem::path shared = runtime / "shared";
  std::filesystem::create_directory(shared);
  // The other user must be able to create a socket in this folder. It also needs the execute bit
  // on the parent folder to reach it, which is added next.
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const std::filesystem::path path = shared / "discord-ipc-0";
  // The child writes one byte into this pipe once its socket listens, so the parent does not try
  // to connect too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  // The group is changed before the user, because after giving up root the process could no longer
  // change it. The child leaves through _exit, which skips destructors and exit handlers;
  // otherwise it would run the parent's cleanup a second time.
  if (child == 0) {
    // The other user: nobody.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
      ::_exit(1);
    }
    [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
    while (true) ::pause();  // until the parent ends it
  }
  ::close(ready[1]);
  char c = 0;
  // The parent has closed its own write end, so if the child ends early this read returns 0 and
  // the test fails instead of waiting forever.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  DiscordIpcResult opened = open_discord_ipc(
      environment({{"XDG_RUNTIME_DIR", shared.string()}, {"TMPDIR", (runtime / "none").string()}}),
      std::chrono::seconds(5));
  ::close(ready[0]);
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  // Checked after the child has been stopped and reaped, since a failed ASSERT returns at once and
  // would leave the process running.
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened), path.string() + ": belongs to another user");
}

// A peer that announces more than a reply can hold, or ends mid-frame, is an error, not a read
// of whatever follows.
TEST(DiscordIpcSockets, BrokenFramesAreErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // The oversized length bytes 01 00 01 00 are 1 + 65536 = 65537. No payload follows, so the
  // refusal has to come from the header alone. The last case announces five bytes and sends two;
  // ending there reads the same as ending within the header.
  const Case cases[] = {
      {"oversized", std::string("\1\0\0\0\x01\x00\x01\x00", 8),
       "frame of 65537 bytes is too large"},
      {"cut in the header", std::string("\1\0\0", 3), "connection closed"},
      {"cut in the payload", std::string("\1\0\0\0\5\0\0\0{}", 10), "connection closed"},
  };
  for (const Case& c : cases) {
    TempDir runtime;
    const std::filesystem::path path = runtime / "discord-ipc-0";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The connect completes through the listen queue, before accept is called, so one thread can
    // play both sides.
    DiscordIpcResult opened = open_discord_ipc(
        environment({{"XDG_RUNTIME_DIR", runtime.path().string()}}), std::chrono::seconds(5));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<DiscordIpcConnection>>(opened)) << c.name;
    const int peer = ::accept(listener, nullptr, nullptr);
    // The bytes stay readable after the peer closes. receive therefore sees them first and the end
    // of the stream after them.
    ASSERT_EQ(::write(peer, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    ::close(peer);
    auto reply = std::get<std::unique_ptr<DiscordIpcConnection>>(opened)->receive();
    ASSERT_TRUE(std::holds_alternative<std::string>(reply)) << c.name;
    EXPECT_EQ(std::get<std::string>(reply), c.error) << c.name;
    ::close(listener);
  }
}

}  // namespace
}  // namespace korvane::platform

namespace korvane::platform {
namespace {

// Linux keeps 15 bytes of a thread name plus the terminator, and pthread_setname_np rejects longer
// names instead of cutting them. "discord-activity" has 16 characters and loses its last one.
TEST(ThreadName, IsCutToWhatLinuxKeeps) {
  struct Case {
    std::string name;
    std::string kept;
  };
  const Case cases[] = {
      {"discord-activity", "discord-activit"},
      {"hotkeys", "hotkeys"},
  };
  for (const Case& c : cases) {
    std::string seen;
    // Uses a thread of its own so that the test runner keeps its name. The join right after makes
    // it correct to read seen below.
    std::thread([&] {
      set_current_thread_name(c.name);
      char buffer[32] = {};
      ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
      seen = buffer;
    }).join();
    EXPECT_EQ(seen, c.kept);
  }
}

}  // namespace
}  // namespace korvane::platform
