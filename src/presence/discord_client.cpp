/*
 * Speaks Discord's local RPC over a connection that the caller's function opens. The client is
 * handed out only after its handshake got READY; from then on a command sends one frame and reads
 * until the answer with its own nonce arrives. Both waits read through next_payload, which deals
 * with pings and closes itself, so they see either a JSON object or an error text. The closed_
 * flag is never cleared once set: later commands fail without touching the connection, and only a
 * new client helps.
 */
#include "presence/discord_client.h"

#include <utility>

#include "json/json_value.h"
#include "json/json_writer.h"

namespace korvane::presence {
namespace {

using platform::DiscordFrame;
using platform::DiscordIpcConnection;
using platform::DiscordOpcode;

// Frames read while waiting for one answer; a peer that keeps talking without answering is
// not Discord.
constexpr int kMaxFramesPerAnswer = 32;

// A member of another type counts as absent. The pointer leads into the value, so it holds only
// while that value lives.
const std::string* string_member(const json::JsonValue& value, std::string_view key) {
  const json::JsonValue* member = value.find(key);
  if (member == nullptr || member->kind() != json::JsonValue::Kind::String) return nullptr;
  return &member->as_string();
}

// The text Discord gives with a refusal: {"code":..,"message":".."} for CLOSE, and the same
// under "data" for an ERROR event.
std::string refusal_text(const json::JsonValue& payload, std::string fallback) {
  // The message under "data" wins over one at the top level; the fallback is used when neither
  // place has a text.
  const json::JsonValue* data = payload.find("data");
  for (const json::JsonValue* where : {data, &payload}) {
    if (where == nullptr) continue;
    if (const std::string* message = string_member(*where, "message")) return *message;
  }
  return fallback;
}

// A null activity leaves the "activity" key out, so the arguments hold only the process id; that
// is how Discord is told to clear.
std::string set_activity_text(const DiscordActivity* activity, std::string_view nonce) {
  json::JsonWriter json(json::JsonLayout::Compact);
  json.open_object();
  json.plain_key("cmd");
  json.string("SET_ACTIVITY");
  json.plain_key("args");
  json.open_object();
  json.plain_key("pid");
  json.integer(platform::current_process_id());
  if (activity != nullptr) {
    json.plain_key("activity");
    write_discord_activity(json, *activity);
  }
  json.close_object();
  json.plain_key("nonce");
  json.string(nonce);
  json.close_object();
  return json.take();
}

class IpcDiscordClient final : public DiscordClient {
 public:
  explicit IpcDiscordClient(std::unique_ptr<DiscordIpcConnection> connection)
      : connection_(std::move(connection)) {}

  std::optional<std::string> handshake(const std::string& application_id) {
    json::JsonWriter json(json::JsonLayout::Compact);
    json.open_object();
    json.plain_key("v");
    json.integer(1);
    json.plain_key("client_id");
    json.string(application_id);
    json.close_object();
    if (auto error = connection_->send(DiscordOpcode::Handshake, json.take())) return error;
    // Events other than READY and ERROR are passed over, up to the frame limit. An error returned
    // from here makes connect_discord drop the whole client, so closed_ need not be set on every
    // path.
    for (int frames = 0; frames < kMaxFramesPerAnswer; ++frames) {
      auto reply = next_payload();
      if (auto* error = std::get_if<std::string>(&reply)) return *error;
      const json::JsonValue& payload = std::get<json::JsonValue>(reply);
      const std::string* event = string_member(payload, "evt");
      if (event != nullptr && *event == "READY") return std::nullopt;
      if (event != nullptr && *event == "ERROR") {
        return refusal_text(payload, "Discord refused the handshake");
      }
    }
    return std::string("no READY from Discord");
  }

  std::optional<std::string> set_activity(const DiscordActivity& activity) override {
    return command(&activity);
  }

  // A failure is not reported, but if the connection broke, closed_ is set and a following close
  // sends nothing.
  void clear_activity() override { command(nullptr); }

  void close() override {
    // The CLOSE frame goes out at most once, and not on a connection already known to be lost.
    if (!closed_) connection_->send(DiscordOpcode::Close, "{}");
    closed_ = true;
  }

 private:
  // SET_ACTIVITY with the activity, or without one to clear it; waits for its answer.
  std::optional<std::string> command(const DiscordActivity* activity) {
    if (closed_) return std::string("connection closed");
    // Counts up from "1" within one client, so a late answer to an earlier command cannot pass for
    // this one's.
    const std::string nonce = std::to_string(++nonce_);
    if (auto error = connection_->send(DiscordOpcode::Frame, set_activity_text(activity, nonce))) {
      closed_ = true;
      return error;
    }
    for (int frames = 0; frames < kMaxFramesPerAnswer; ++frames) {
      auto reply = next_payload();
      if (auto* error = std::get_if<std::string>(&reply)) return *error;
      const json::JsonValue& payload = std::get<json::JsonValue>(reply);
      const std::string* reply_nonce = string_member(payload, "nonce");
      if (reply_nonce == nullptr || *reply_nonce != nonce) continue;  // an event of its own
      const std::string* event = string_member(payload, "evt");
      // A refusal leaves closed_ as it is, because Discord did answer and the connection still
      // works.
      if (event != nullptr && *event == "ERROR") {
        return refusal_text(payload, "Discord refused the activity");
      }
      return std::nullopt;
    }
    // Without this the next command would go through the same fruitless wait again.
    closed_ = true;
    return std::string("no answer from Discord");
  }

  // The next FRAME's JSON. PINGs are answered on the way; CLOSE ends the connection.
  std::variant<json::JsonValue, std::string> next_payload() {
    while (true) {
      std::variant<DiscordFrame, std::string> received = connection_->receive();
      if (auto* error = std::get_if<std::string>(&received)) {
        closed_ = true;
        return *error;
      }
      DiscordFrame& frame = std::get<DiscordFrame>(received);
      // Parsed before the opcode is looked at because both CLOSE and FRAME use the result. A
      // failed parse ends the connection only for FRAME; CLOSE falls back to a fixed text, and
      // PING needs just the raw payload, which goes back unchanged.
      json::JsonResult<json::JsonValue> parsed = json::parse_json_value(frame.payload);
      if (frame.opcode == static_cast<std::uint32_t>(DiscordOpcode::Ping)) {
        if (auto error = connection_->send(DiscordOpcode::Pong, frame.payload)) {
          closed_ = true;
          return *error;
        }
        continue;
      }
      if (frame.opcode == static_cast<std::uint32_t>(DiscordOpcode::Close)) {
        closed_ = true;
        return parsed ? refusal_text(*parsed, "Discord closed the connection")
                      : std::string("Discord closed the connection");
      }
      if (frame.opcode != static_cast<std::uint32_t>(DiscordOpcode::Frame)) continue;
      if (!parsed || parsed->kind() != json::JsonValue::Kind::Object) {
        closed_ = true;
        return std::string("Discord sent a reply that is not a JSON object");
      }
      return std::move(parsed).value();
    }
  }

  std::unique_ptr<DiscordIpcConnection> connection_;
  std::uint64_t nonce_ = 0;
  bool closed_ = false;
};

}  // namespace

DiscordConnectResult connect_discord(const std::string& application_id,
                                     const std::function<platform::DiscordIpcResult()>& open_ipc) {
  platform::DiscordIpcResult opened = open_ipc();
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  auto client = std::make_unique<IpcDiscordClient>(
      std::move(std::get<std::unique_ptr<DiscordIpcConnection>>(opened)));
  // Returning here destroys the client and with it the connection it owns.
  if (std::optional<std::string> error = client->handshake(application_id)) return *error;
  return std::unique_ptr<DiscordClient>(std::move(client));
}

}  // namespace korvane::presence
