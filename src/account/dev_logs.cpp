/*
 * Picks the newest packet logs, compresses them all in memory, registers them as one report and
 * uploads them one by one. Nothing is sent until each log has been read and packed, and no log
 * leaves until each upload address has been accepted. Failures travel as text in the string side
 * of the variants, and the first one ends the whole send; logs uploaded before it are not taken
 * back. `prepared` and `urls` run in step, so one index names a log and its address.
 */
#include "account/dev_logs.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "account/fight_upload.h"
#include "account/reply_text.h"
#include "account/service_address.h"
#include "base/file_io.h"
#include "base/gzip.h"
#include "base/unicode_text.h"
#include "json/json_record.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "logging/packet_log.h"
#include "net/http_status_text.h"
#include "net/http_url.h"

namespace korvane::account {
namespace {

constexpr std::size_t kMaxLogs = 3;

// A body that is not JSON becomes a default value instead of an error, so that a failed request
// can still be reported by its status.
json::JsonValue parse_reply(const std::string& body) {
  auto parsed = json::parse_json_value(lossy_utf8_text(body));
  return parsed ? std::move(parsed).value() : json::JsonValue();
}

std::string string_member_or_empty(const json::JsonValue& value, std::string_view key) {
  const json::JsonValue* member = value.find(key);
  if (member == nullptr || member->kind() != json::JsonValue::Kind::String) return {};
  return member->as_string();
}

// A plain absolute path from the service: no authority, query, fragment, backslash, dot
// segments or control characters, so that it can only name a place on the same host.
bool is_plain_upload_path(std::string_view path) {
  // A path starting with two slashes would be read as naming another host.
  if (path.empty() || path.front() != '/' || path.starts_with("//")) return false;
  for (const unsigned char c : path) {
    // The percent sign is refused too, so an encoded dot segment such as "%2e%2e" cannot pass the
    // segment check below.
    if (c < 0x20 || c == 0x7f || c == '@' || c == '?' || c == '#' || c == '\\' || c == '%' ||
        c == ' ')
      return false;
  }
  // Looks at each piece between slashes. "/a/../b" gives "a" at 1, then ".." at 3, and is refused.
  // A trailing slash only adds an empty last piece, which is allowed.
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

// Works on bytes, not characters: a space becomes "%20" and a two-byte UTF-8 letter becomes two
// escapes. A slash is escaped as well, so a name cannot add path segments.
std::string percent_encode(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string unexpected_reply_text() {
  return "Unexpected reply from " + account_service_name() + ".";
}

}  // namespace

bool packet_log_entry(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error) return false;
  const std::string name = path.filename().string();
  // The name is later written into JSON and shown in messages, so it has to be valid text.
  if (!base::is_valid_utf8(name)) return false;
  if (!name.starts_with("packets_") || !name.ends_with(".txt")) return false;
  const auto size = std::filesystem::file_size(path, error);
  // On failure file_size returns the largest possible value, so the size alone would look like a
  // filled file.
  return !error && size > 0;
}

std::vector<std::filesystem::path> newest_packet_logs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> logs;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return logs;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    // A listing that breaks off keeps the logs found so far.
    if (error) break;
    const std::filesystem::path path = folder / it->path().filename();
    if (packet_log_entry(path)) logs.push_back(path);
  }
  logging::sort_packet_logs(logs);
  // The sort leaves the oldest first. Turning the list round before the cut makes the resize drop
  // the oldest: of five logs, the two oldest go.
  std::reverse(logs.begin(), logs.end());
  if (logs.size() > kMaxLogs) logs.resize(kMaxLogs);
  return logs;
}

std::variant<PreparedLog, std::string> read_packet_log_file(const std::filesystem::path& path) {
  PreparedLog log;
  const std::string name = path.filename().string();
  if (base::is_valid_utf8(name)) log.name = name;
  static auto& dev_log = logging::logger_for(kDevLogsTarget);
  auto content = logging::read_outside_file(dev_log, path, logging::kMaxPacketLogBytes);
  if (auto* failure = std::get_if<base::ReadFailure>(&content))
    return "Could not read " + log.name + ": " + failure->message;
  std::string bytes = std::get<std::string>(std::move(content));
  // Taken while the plain text still exists; the registration gives this size, not that of the
  // gzip data.
  log.size = bytes.size();
  auto packed = base::gzip_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::string().swap(bytes);  // the plain text goes as soon as its gzip form exists
  if (auto* error = std::get_if<base::GzipError>(&packed)) return error->message;
  log.gzip = std::get<std::vector<std::uint8_t>>(std::move(packed));
  return log;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<PreparedLog>) {
  // The gzip bytes have no row, so they stay out of the registration.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&PreparedLog::name>("name"),
      json::json_field<&PreparedLog::size>("size"),
  };
  static constexpr json::JsonRecordSpec kSpec{"PreparedLog", kFields};
  return kSpec;
}

std::string dev_logs_registration(const std::vector<PreparedLog>& logs) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  writer.open_object();
  writer.plain_key("appVersion");
  writer.string(kUploadAppVersion);
  json::write_json_member(writer, "files", logs);
  writer.close_object();
  return writer.take();
}

std::string service_error_message(const json::JsonValue& reply, std::uint16_t status) {
  const json::JsonValue* message = reply.find("message");
  if (message != nullptr && message->kind() == json::JsonValue::Kind::String)
    return message->as_string();
  return account_service_name() + " answered " + net::status_with_reason(status) + ".";
}

// The three parts are joined without a separator, so the service's path decides the shape:
// "/up/7/" with "packets_1.txt" gives "/up/7/packets_1.txt", while "/up/7" would give
// "/up/7packets_1.txt".
std::optional<std::string> dev_log_upload_url(std::string_view base, std::string_view upload_path,
                                              std::string_view name) {
  if (!is_plain_upload_path(upload_path)) return std::nullopt;
  const auto base_url = net::parse_http_url(base);
  if (!base_url) return std::nullopt;
  std::string url(base);
  url += upload_path;
  url += percent_encode(name);
  // The joined text is parsed again as a whole, so the origin check covers the address really used
  // and not just its parts.
  const auto joined = net::parse_http_url(url);
  if (!joined || !net::same_origin(*base_url, *joined)) return std::nullopt;
  return url;
}

std::variant<DevLogsReport, std::string> send_logs_to_dev(const std::filesystem::path& data_dir,
                                                          TokenStore& tokens,
                                                          net::HttpClient& http) {
  const std::vector<std::filesystem::path> selected = newest_packet_logs(data_dir);
  if (selected.empty()) return std::string(kNoPacketLogsText);

  std::vector<PreparedLog> prepared;
  // Covers exceptions such as running out of memory. Each plain text is released before the next
  // file is read, so only the packed forms add up.
  try {
    for (const std::filesystem::path& path : selected) {
      auto log = read_packet_log_file(path);
      if (auto* error = std::get_if<std::string>(&log)) return std::move(*error);
      prepared.push_back(std::get<PreparedLog>(std::move(log)));
    }
  } catch (const std::exception& failure) {
    return std::string("Could not prepare the logs: ") + failure.what();
  }

  const std::optional<std::string> token = tokens.load_account_token();
  const std::string host = account_service_name();
  // Read once and used for the registration and the uploads, so both go to the same service.
  const std::optional<std::string> base = api_base_url();
  if (!base) return "Could not reach " + host + ": " + no_service_address_text();

  net::HttpRequest registration;
  registration.method = "POST";
  registration.url = *base + "/api/dev-logs";
  registration.headers.push_back({"content-type", "application/json"});
  // A token is optional: without one the report is registered with no authorization header.
  if (token) registration.headers.push_back({"authorization", "Bearer " + *token});
  registration.body = dev_logs_registration(prepared);
  const net::HttpResult registered = http.send(registration);
  const net::HttpResponse* reply = registered.response();
  if (reply == nullptr) return "Could not reach " + host + ": " + registered.failure();
  // Parsed before the status is checked, because an error reply may carry the message to show.
  const json::JsonValue ticket = parse_reply(reply->body);
  if (reply->status < 200 || reply->status > 299)
    return service_error_message(ticket, reply->status);
  const std::string code = string_member_or_empty(ticket, "code");
  const std::string upload_path = string_member_or_empty(ticket, "uploadPath");
  if (code.empty() || upload_path.empty()) return unexpected_reply_text();

  // Every URL is checked before the first log leaves.
  std::vector<std::string> urls;
  // One unacceptable address stops the send while no log has been uploaded yet.
  for (const PreparedLog& log : prepared) {
    auto url = dev_log_upload_url(*base, upload_path, log.name);
    if (!url) return unexpected_reply_text();
    urls.push_back(std::move(*url));
  }

  std::uint64_t sent = 0;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    PreparedLog& log = prepared[i];
    net::HttpRequest put;
    put.method = "PUT";
    put.url = urls[i];
    put.headers.push_back({"content-type", "application/gzip"});
    put.body = std::string(log.gzip.begin(), log.gzip.end());
    // The request now holds its own copy. Swapping with an empty vector frees the memory, which
    // clear() need not do, so the log is not held twice during the send.
    std::vector<std::uint8_t>().swap(log.gzip);
    const net::HttpResult result = http.send(put);
    const net::HttpResponse* response = result.response();
    if (response == nullptr) return "Could not send " + log.name + ": " + result.failure();
    if (response->status < 200 || response->status > 299)
      return log.name + ": " + service_error_message(parse_reply(response->body), response->status);
    ++sent;
  }

  static auto& log = logging::logger_for(kDevLogsTarget);
  log.info("Sent {} packet logs to the developer as report {}", sent, code);
  // Reached only when each upload succeeded, so the count equals the number of prepared logs.
  return DevLogsReport{code, sent};
}

}  // namespace korvane::account
