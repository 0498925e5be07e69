#pragma once
// Sending the newest raw packet logs to the developers: at most three, gzip-compressed,
// registered with the account service as one report and then uploaded one by one to where
// the service says. The command `send_logs_to_dev` answers with the report code and count.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "account/token_store.h"
#include "json/json_value.h"
#include "net/http_client.h"
#include "share/share_reports.h"

namespace korvane::account {

inline constexpr std::string_view kDevLogsTarget = "korvane_dps_meter_lib::share::dev_logs";
inline constexpr std::string_view kNoPacketLogsText =
    "There are no packet logs to send. Turn on packet logging, play until the problem "
    "happens, then send.";

struct PreparedLog {
  std::string name;
  std::uint64_t size = 0;  // before compression
  std::vector<std::uint8_t> gzip;
};

// The JSON form is the log's name and size.
const json::JsonRecordSpec& json_record_spec(std::type_identity<PreparedLog>);

// The reply's record and its JSON form {"code":"...","files":N}.
using share::dev_logs_response;
using share::DevLogsReport;

// A regular file (links followed) named "packets_*.txt", byte for byte, and not empty.
bool packet_log_entry(const std::filesystem::path& path);

// The three logs started last (by name), newest first; empty when none or unlistable.
std::vector<std::filesystem::path> newest_packet_logs(const std::filesystem::path& folder);

std::variant<PreparedLog, std::string> read_packet_log_file(const std::filesystem::path& path);

// What registers the logs: {"appVersion":"...","files":[{"name":"...","size":N},...]}.
std::string dev_logs_registration(const std::vector<PreparedLog>& logs);

// The reply's "message" string, else "{host} answered {status and phrase}."
std::string service_error_message(const json::JsonValue& reply, std::uint16_t status);

// Where one log goes: the base, the service's upload path and the name percent-encoded.
// None when the path is not a plain absolute path or the result leaves the base's origin.
std::optional<std::string> dev_log_upload_url(std::string_view base, std::string_view upload_path,
                                              std::string_view name);

std::variant<DevLogsReport, std::string> send_logs_to_dev(const std::filesystem::path& data_dir,
                                                          TokenStore& tokens,
                                                          net::HttpClient& http);

}  // namespace korvane::account
