/*
 * Carries out the commands with the objects and functions passed in and turns each outcome into a
 * value or a rejection. upload_fight and preview_share take the same path: check the id, load the
 * saved record, run the given function on it, then translate its result or failure. Exceptions
 * from the scan and the preview are caught here and become rejections.
 */
#include "account/web_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "account/account_status.h"
#include "account/reply_text.h"
#include "json/json_writer.h"
#include "net/http_url.h"

namespace korvane::account {
namespace {

bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // A plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative and
    // pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool is_openable_address(std::string_view target) {
  if (has_control_characters(target)) return false;
  const auto scheme = net::url_scheme(target);
  if (!scheme) return false;
  // Something must follow the prefix: the 7 characters of the bare scheme are refused.
  if (*scheme == "mailto") return target.size() > std::string_view("mailto:").size();
  if (*scheme != "http" && *scheme != "https") return false;
  // Blanks are sent as they are: the opener hands the text on whole, never to a shell.
  std::string encoded;
  // This copy serves the check alone: a path with "a b" is parsed as "a%20b".
  for (const char c : target) {
    if (c == ' ') {
      encoded += "%20";
    } else {
      encoded += c;
    }
  }
  return net::parse_http_url(encoded).has_value();
}

// The folder the text names, links and ".." resolved; none when it is no existing folder.
std::optional<std::filesystem::path> resolved_folder(const std::filesystem::path& path) {
  std::error_code error;
  // The overloads with an error code make a missing or unreadable path give none instead of an
  // exception.
  auto resolved = std::filesystem::canonical(path, error);
  if (error || !std::filesystem::is_directory(resolved, error) || error) return std::nullopt;
  return resolved;
}

// A fight id from a page names a file only as one plain component.
bool is_plain_file_name(std::string_view name) {
  // Separators could lead into another folder, and a colon has a meaning of its own in Windows
  // paths. "a/b" is refused, while "a..b" is accepted.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

}  // namespace

std::string invalid_fight_id_text(std::string_view fight_id) {
  std::string quoted;
  // As a JSON string, so quotes and control characters in the id show up escaped in the message.
  json::append_json_string(quoted, fight_id);
  return fmt::format("invalid fight id {}", quoted);
}

CommandReply account_status(TokenStore& tokens, net::HttpClient& http, AccountStatusCache& cache) {
  std::optional<AccountSummary> summary = fetch_account_summary(tokens, http);
  // Has to come before the move into the cache, after which the summary's content can no longer be
  // relied on.
  std::string reply = serialize_account_summary(summary);
  cache.set_asked(std::move(summary));
  return CommandReply::value(std::move(reply));
}

CommandReply fetch_url(std::string_view url, net::HttpClient& http) {
  const auto scheme = net::url_scheme(url);
  if (!scheme || (*scheme != "http" && *scheme != "https") || !net::parse_http_url(url)) {
    std::string quoted;
    json::append_json_string(quoted, url);
    return CommandReply::rejected(fmt::format("not an absolute http or https URL: {}", quoted));
  }
  const net::HttpResult result = http.send({"GET", std::string(url), {}, std::nullopt, {}});
  const net::HttpResponse* response = result.response();
  if (response == nullptr) return CommandReply::rejected(result.failure());
  std::string quoted;
  // The body may hold any bytes, but a JSON string needs valid text, hence the lossy conversion
  // first.
  json::append_json_string(quoted, lossy_utf8_text(response->body));
  return CommandReply::value(std::move(quoted));
}

// The returned function shares ownership of the store, so it may outlive the caller's pointer; the
// pointer must not be null. The token is looked up at each call, so signing in later changes the
// message without a new uploader. Both failures are marked as not retryable.
FightUploader upload_not_available(std::shared_ptr<TokenStore> tokens) {
  return [tokens = std::move(tokens)](
             const records::FightRecord&) -> std::variant<share::UploadResult, UploadFailure> {
    if (!tokens->load_account_token()) {
      return UploadFailure{"Sign in under Settings → Korvane Account to upload fights.", false};
    }
    return UploadFailure{"Upload failed (501 Not Implemented).", false};
  };
}

CommandReply upload_fight(const history::FightHistory& history, std::string_view fight_id,
                          const FightUploader& upload) {
  // Checked before the history gets the id, because it comes from a page and may name a file.
  if (!is_plain_file_name(fight_id)) {
    return CommandReply::rejected(invalid_fight_id_text(fight_id));
  }
  auto record = history.load_saved_fight(fight_id);
  if (!record) return CommandReply::rejected(record.error());
  auto outcome = upload(*record);
  if (auto* failure = std::get_if<UploadFailure>(&outcome)) {
    return CommandReply::rejected(std::move(failure->message));
  }
  return CommandReply::value(share::upload_result_response(std::get<share::UploadResult>(outcome)));
}

std::string serialize_share_status(const std::map<std::string, ShareStatusEntry>& entries) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  writer.open_object();
  for (const auto& [id, entry] : entries) {
    writer.key(id);
    writer.open_object();
    writer.key("hasSlice");
    writer.boolean(entry.has_slice);
    writer.key("url");
    // The key is written even without a link, as null, so every entry has the same two fields.
    if (entry.url) {
      writer.string(*entry.url);
    } else {
      writer.null();
    }
    writer.close_object();
  }
  writer.close_object();
  return writer.take();
}

CommandReply share_status(const std::filesystem::path& data_dir, const ShareScanner& scan) {
  try {
    return CommandReply::value(serialize_share_status(scan(data_dir)));
  } catch (const std::exception& failure) {
    return CommandReply::rejected(fmt::format("share scan failed: {}", failure.what()));
  }
}

CommandReply preview_share(const history::FightHistory& history, std::string_view fight_id,
                           const std::filesystem::path& data_dir, const SharePreviewer& preview) {
  if (!is_plain_file_name(fight_id)) {
    return CommandReply::rejected(invalid_fight_id_text(fight_id));
  }
  auto record = history.load_saved_fight(fight_id);
  if (!record) return CommandReply::rejected(record.error());
  // A failure the previewer returns is passed on word for word; one it throws gets the prefix
  // below.
  try {
    auto outcome = preview(*record, data_dir);
    if (auto* failure = std::get_if<std::string>(&outcome)) {
      return CommandReply::rejected(std::move(*failure));
    }
    return CommandReply::value(
        share::share_preview_response(std::get<share::SharePreviewReport>(outcome)));
  } catch (const std::exception& failure) {
    return CommandReply::rejected(fmt::format("preview task failed: {}", failure.what()));
  }
}

CommandReply open_url(std::string_view target, const std::filesystem::path& data_dir,
                      const UrlOpener& opener) {
  if (is_openable_address(target)) {
    opener(std::string(target));
    return CommandReply::value("null");
  }
  // Text with a scheme that was refused above must not get a second chance as a path.
  if (target.empty() || has_control_characters(target) || net::url_scheme(target)) {
    return CommandReply::value("null");
  }
  // A local path opens only when it is the share-preview folder itself, compared by its
  // components after links are resolved, letter case included.
  const auto folder = resolved_folder(std::filesystem::path(target));
  const auto preview = resolved_folder(data_dir / kSharePreviewFolder);
  // When either folder does not exist, nothing opens. The opener gets the resolved path, which is
  // the one that was compared, not the text from the page.
  if (folder && preview && *folder == *preview) opener(folder->string());
  return CommandReply::value("null");
}

}  // namespace korvane::account
