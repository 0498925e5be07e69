/*
 * Uploads one fight in a single pass: take the token, get the compressed slice, read the share
 * state, build the JSON body, post it and interpret the reply. Each step that cannot go on returns
 * an UploadFailure with the text to show and whether a later try may help. The share state is read
 * before the request because the body needs its uploader actor id, and that same record, with the
 * published address and visibility added, is written back only after a reply that parsed as an
 * upload result.
 */
#include "account/fight_upload.h"

#include <time.h>

#include <map>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include "account/reply_text.h"
#include "account/service_address.h"
#include "base/file_io.h"
#include "base/gzip.h"
#include "json/json_record.h"
#include "json/json_value.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "net/http_status_text.h"
#include "share/share_paths.h"

namespace korvane::account {
namespace {

// The settings store's own cap: a few dozen short entries.
constexpr std::size_t kMaxSettingsFileBytes = std::size_t{4} << 20;

spdlog::logger& upload_log() {
  static auto& log = logging::logger_for(kAccountTarget);
  return log;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::vector<std::uint8_t> as_bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The stored slice as it is on disk, else one rebuilt from the logs and compressed.
std::variant<std::vector<std::uint8_t>, UploadFailure> slice_bytes(
    const FightUploadServices& services, const records::FightRecord& record) {
  // An id that gives no path, or a stored file that cannot be read, is no failure yet: both fall
  // through to the rebuild below.
  if (const auto path = share::slice_file_path(services.data_dir, record.id)) {
    auto stored = logging::read_outside_file(upload_log(), *path, share::kMaxStoredSliceBytes);
    if (auto* bytes = std::get_if<std::string>(&stored)) return as_bytes(*bytes);
  }
  // An empty std::function throws when called, so this test must come before the call.
  if (!services.rebuild) return UploadFailure{std::string(kNoPacketsSavedText), false};
  auto rebuilt = services.rebuild(record, services.data_dir);
  auto* raw = std::get_if<std::vector<std::uint8_t>>(&rebuilt);
  // The rebuilder's own error text is dropped; the user gets the same message as when there is no
  // rebuilder. A later try is not offered, since the packets would still be absent.
  if (raw == nullptr) return UploadFailure{std::string(kNoPacketsSavedText), false};
  auto packed = base::gzip_bytes(*raw);
  if (auto* error = std::get_if<base::GzipError>(&packed))
    return UploadFailure{error->message, false};
  return std::get<std::vector<std::uint8_t>>(std::move(packed));
}

// Returns a pointer into `value`, so the result is usable only while that JSON value lives. A
// missing key and a member of another type both give null.
const std::string* string_member(const json::JsonValue& value, std::string_view key) {
  const json::JsonValue* member = value.find(key);
  if (member == nullptr || member->kind() != json::JsonValue::Kind::String) return nullptr;
  return &member->as_string();
}

// The upload's body, its keys in ascending order.
struct FightUploadBody {
  std::string app_version;
  std::int64_t fight_start_ms = 0;
  // Keys compare as text, so "10" comes before "9"; a later actor of the same id wins.
  std::map<std::string, std::string> names;
  std::string slice;  // the gzip bytes in base64
  std::string ui_language;
  std::optional<std::int32_t> uploader_actor_id;
  std::int32_t utc_offset_minutes = 0;
};

const json::JsonRecordSpec& json_record_spec(std::type_identity<FightUploadBody>) {
  using R = FightUploadBody;
  // The fields stand in ascending key order, which is the order the body promises; a new field
  // belongs at its alphabetical place, not at the end.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::app_version>("appVersion"),
      json::json_field<&R::fight_start_ms>("fightStartMs"),
      json::json_field<&R::names>("names"),
      json::json_field<&R::slice>("slice"),
      json::json_field<&R::ui_language>("uiLanguage"),
      json::json_field<&R::uploader_actor_id>("uploaderActorId"),
      json::json_field<&R::utc_offset_minutes>("utcOffsetMinutes"),
  };
  static constexpr json::JsonRecordSpec kSpec{"FightUploadBody", kFields};
  return kSpec;
}

// Turns a status outside 200..299 into a failure. The order matters: 401 and 429 have fixed texts
// whatever the reply says, a 403 gets its own text only with the "insufficient_scope" error, and
// the rest prefer the service's "message". For example, 503 without a message gives "Upload failed
// (...)." and may be retried, while 400 with a message shows that message and may not.
UploadFailure status_failure(std::uint16_t status, const json::JsonValue& reply) {
  if (status == 401) return {std::string(kUploadExpiredText), false};
  if (status == 429) return {std::string(kTooManyUploadsText), true};
  const std::string* error = string_member(reply, "error");
  if (status == 403 && error != nullptr && *error == "insufficient_scope")
    return {insufficient_scope_message(), false};
  // A request timeout and server errors can pass by themselves; other statuses reaching this point
  // would meet the same answer again.
  const bool retryable = status == 408 || (status >= 500 && status <= 599);
  if (const std::string* message = string_member(reply, "message")) return {*message, retryable};
  return {"Upload failed (" + net::status_with_reason(status) + ").", retryable};
}

}  // namespace

std::string insufficient_scope_message() {
  return "This sign-in was made before uploads existed. Sign out and connect again in Settings "
         "to allow them.";
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Every started group of three bytes becomes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit indexes, highest bits first.
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += kBase64Alphabet[(group >> 6) & 63];
    out += kBase64Alphabet[group & 63];
  }
  // One or two bytes can remain. The missing ones count as zero bits and "=" fills the group to
  // four characters: 4D 61 gives indexes 19, 22, 4 and so "TWE=", while 4D alone gives "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string read_ui_language(const std::filesystem::path& data_dir) {
  const auto text =
      logging::read_outside_file(upload_log(), data_dir / "settings.json", kMaxSettingsFileBytes);
  const auto* bytes = std::get_if<std::string>(&text);
  if (bytes == nullptr) return {};
  const auto parsed = json::parse_json_value(*bytes);
  if (!parsed || parsed->kind() != json::JsonValue::Kind::Object) return {};
  // The file counts only as a flat map of strings: a single number or nested object anywhere in it
  // makes the language empty, even when "dpsMeter.language" itself is a good string.
  for (const json::JsonMember& member : parsed->as_object())
    if (member.value.kind() != json::JsonValue::Kind::String) return {};
  const std::string* language = string_member(*parsed, "dpsMeter.language");
  return language != nullptr ? *language : std::string();
}

std::int32_t local_utc_offset_minutes() {
  // localtime_r is not required to look at TZ itself, so without this call a changed zone could go
  // unnoticed.
  tzset();
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // tm_gmtoff is in seconds, east positive: 19800 becomes 330, and -12600 becomes -210.
  return static_cast<std::int32_t>(local.tm_gmtoff / 60);
}

std::string fight_upload_body(const records::FightRecord& record,
                              std::span<const std::uint8_t> slice_gzip,
                              const share::SliceMeta& meta, std::string_view ui_language,
                              std::int32_t utc_offset_minutes) {
  FightUploadBody body;
  body.app_version = kUploadAppVersion;
  body.fight_start_ms = record.start_time_ms;
  for (const records::DetailsActorSummary& actor : record.actors)
    body.names[std::to_string(actor.actor_id)] = actor.nickname;
  body.slice = base64_encode(slice_gzip);
  body.ui_language = ui_language;
  body.uploader_actor_id = meta.uploader_actor_id;
  body.utc_offset_minutes = utc_offset_minutes;

  json::JsonWriter writer(json::JsonLayout::Compact);
  // The Base64 slice makes up nearly the whole body, so room for it plus some slack avoids
  // repeated growth; a longer list of names still fits, as this is no limit.
  writer.reserve(body.slice.size() + 256);
  json::JsonCodec<FightUploadBody>::write(writer, body);
  return writer.take();
}

std::variant<share::UploadResult, UploadFailure> upload_fight_to_service(
    const FightUploadServices& services, const records::FightRecord& record) {
  // Checked first, so that a signed-out user causes no slice to be read or rebuilt.
  const std::optional<std::string> token = services.tokens.load_account_token();
  if (!token) return UploadFailure{std::string(kUploadSignInText), false};

  auto slice = slice_bytes(services, record);
  if (auto* failure = std::get_if<UploadFailure>(&slice)) return std::move(*failure);
  share::SliceMeta meta = services.files.read(services.data_dir, record.id);

  const std::string host = account_service_name();
  const std::optional<std::string> base = api_base_url();
  if (!base)
    return UploadFailure{"Could not reach " + host + ": " + no_service_address_text(), true};

  net::HttpRequest request;
  request.method = "POST";
  request.url = *base + "/api/logs";
  request.headers.push_back({"authorization", "Bearer " + *token});
  request.headers.push_back({"content-type", "application/json"});
  request.body = fight_upload_body(record, std::get<std::vector<std::uint8_t>>(slice), meta,
                                   read_ui_language(services.data_dir), local_utc_offset_minutes());
  const net::HttpResult result = services.http.send(request);
  const net::HttpResponse* response = result.response();
  if (response == nullptr)
    return UploadFailure{"Could not reach " + host + ": " + result.failure(), true};

  // A body that is not JSON, such as a proxy's error page, leaves a default value here, so the
  // status can still decide the message.
  const auto parsed = json::parse_json_value(lossy_utf8_text(response->body));
  const json::JsonValue reply = parsed ? *parsed : json::JsonValue();
  if (response->status < 200 || response->status > 299)
    return status_failure(response->status, reply);

  auto upload = share::parse_upload_result(reply);
  if (!upload) return UploadFailure{"Unexpected reply from " + host + ".", true};
  // The address and visibility are copied, not moved, because `upload` is still returned whole
  // below.
  meta.url = upload->url;
  meta.visibility = upload->visibility;
  std::error_code ignored;
  // The on-disk writer silently does nothing without this folder, which may be absent when the
  // slice was rebuilt rather than stored. An error here is ignored: the fight is already
  // published, so the upload still counts as a success.
  std::filesystem::create_directories(share::slices_folder(services.data_dir), ignored);
  services.files.write(services.data_dir, record.id, meta);
  return std::move(upload).value();
}

std::function<std::variant<share::UploadResult, UploadFailure>(const records::FightRecord&)>
service_fight_uploader(std::function<FightUploadServices()> services) {
  // The closure owns the factory. The services it makes live until the upload returns, but they
  // hold the HTTP client and token store by reference, so those two must outlive the call.
  return [services = std::move(services)](const records::FightRecord& record) {
    return upload_fight_to_service(services(), record);
  };
}

}  // namespace korvane::account
