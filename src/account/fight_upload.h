#pragma once
// Sending one saved fight to the account service: its evidence slice (gzip, as Base64), the
// names of its actors, who recorded it, when it started, the program's version, the
// interface language and the time-zone offset, posted to "/api/logs" with the account's
// token. On success the fight's share state gets the published address and visibility.
// Nothing is ever retried here; the failure says whether a later try may succeed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "account/share_state_files.h"
#include "account/token_store.h"
#include "account/upload_failure.h"
#include "net/http_client.h"
#include "records/fight_record.h"
#include "share/upload_result.h"

namespace korvane::account {

// The program's version as the service is told it (the User-Agent carries the same).
inline constexpr std::string_view kUploadAppVersion = "2.0.44";

inline constexpr std::string_view kUploadSignInText =
    "Sign in under Settings \u2192 Korvane Account to upload fights.";
inline constexpr std::string_view kNoPacketsSavedText =
    "This fight has no packets saved, so it cannot be verified or uploaded. Fights recorded "
    "from this version on can be.";
inline constexpr std::string_view kUploadExpiredText =
    "Your sign-in has expired. Connect your account again in Settings.";
inline constexpr std::string_view kTooManyUploadsText =
    "Too many uploads in the last hour. Try again later.";

std::string insufficient_scope_message();

// The fight's slice rebuilt from the packet logs of the data folder (uncompressed), or why
// that failed.
using SliceRebuilder = std::function<std::variant<std::vector<std::uint8_t>, std::string>(
    const records::FightRecord& record, const std::filesystem::path& data_dir)>;

struct FightUploadServices {
  net::HttpClient& http;
  TokenStore& tokens;
  std::filesystem::path data_dir;
  ShareStateFiles files;
  SliceRebuilder rebuild;  // empty: a fight without a stored slice cannot be sent
};

std::variant<share::UploadResult, UploadFailure> upload_fight_to_service(
    const FightUploadServices& services, const records::FightRecord& record);

// The uploader handed to the command `upload_fight` and to the recorder: the services are
// taken anew for every upload.
std::function<std::variant<share::UploadResult, UploadFailure>(const records::FightRecord&)>
service_fight_uploader(std::function<FightUploadServices()> services);

// RFC 4648 section 4, padded.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// "dpsMeter.language" of the settings file on disk; empty when missing or unreadable.
std::string read_ui_language(const std::filesystem::path& data_dir);

// The local zone's offset from UTC now, in minutes east of Greenwich (TZ is read anew).
std::int32_t local_utc_offset_minutes();

// The JSON body of the upload, keys in ascending order, compact.
std::string fight_upload_body(const records::FightRecord& record,
                              std::span<const std::uint8_t> slice_gzip,
                              const share::SliceMeta& meta, std::string_view ui_language,
                              std::int32_t utc_offset_minutes);

}  // namespace korvane::account
