#pragma once
// The bodies of the account, sharing and web commands, as plain functions of what they use.
// Registration in the command table adds the application state's parts and runs the
// asynchronous ones as tasks; the sharing bodies take the share-file operations as functions.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "account/account_status_cache.h"
#include "account/command_reply.h"
#include "account/sign_in_services.h"
#include "account/token_store.h"
#include "account/upload_failure.h"
#include "history/fight_history.h"
#include "net/http_client.h"
#include "share/share_reports.h"
#include "share/upload_result.h"

namespace korvane::account {

inline constexpr std::string_view kSharePreviewFolder = "share-preview";

// Checks the stored sign-in with the service and caches the answer; never rejects.
CommandReply account_status(TokenStore& tokens, net::HttpClient& http, AccountStatusCache& cache);

// The text of an http or https resource, whatever its status. `http` is a client of the
// web-fetch settings (net::web_fetch_client_settings), not the shared one.
CommandReply fetch_url(std::string_view url, net::HttpClient& http);

using FightUploader = std::function<std::variant<share::UploadResult, UploadFailure>(
    const records::FightRecord& record)>;

// Until fights can be sent: the sign-in message without a token, else a refusal.
FightUploader upload_not_available(std::shared_ptr<TokenStore> tokens);

CommandReply upload_fight(const history::FightHistory& history, std::string_view fight_id,
                          const FightUploader& upload);

struct ShareStatusEntry {
  bool has_slice = false;
  std::optional<std::string> url;
  bool operator==(const ShareStatusEntry&) const = default;
};
// Lists the share files of the data folder ("slices"); may throw when the job fails.
using ShareScanner =
    std::function<std::map<std::string, ShareStatusEntry>(const std::filesystem::path& data_dir)>;
// {"<id>":{"hasSlice":true,"url":null},...}
std::string serialize_share_status(const std::map<std::string, ShareStatusEntry>& entries);

CommandReply share_status(const std::filesystem::path& data_dir, const ShareScanner& scan);

// Writes the preview of one fight into "share-preview"; the report or the failure text.
using SharePreviewer = std::function<std::variant<share::SharePreviewReport, std::string>(
    const records::FightRecord& record, const std::filesystem::path& data_dir)>;

CommandReply preview_share(const history::FightHistory& history, std::string_view fight_id,
                           const std::filesystem::path& data_dir, const SharePreviewer& preview);

// Opens an http, https or mailto address, or the share-preview folder of the data folder;
// anything else is not opened. Replies null in every case.
CommandReply open_url(std::string_view target, const std::filesystem::path& data_dir,
                      const UrlOpener& opener);

// The rejection of a fight id that cannot name a file.
std::string invalid_fight_id_text(std::string_view fight_id);

}  // namespace korvane::account
