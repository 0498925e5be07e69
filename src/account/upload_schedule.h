#pragma once
// When automatic uploads run: a fresh fight's first attempt, the retries of failed ones with
// a growing delay, and what a failed attempt writes down. All of it lives in each fight's
// share state, so the schedule survives a restart; "now" (ms since 1970) is always the
// caller's, no clock is read here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/share_state_files.h"
#include "records/fight_record.h"

namespace korvane::account {

// The fight must have ended this long ago before its first automatic upload.
inline constexpr std::int64_t kFirstUploadSettleMs = 10'000;

// The wait after a failure, by the number of failed attempts before it; none from the 7th
// attempt on (the fight is then given up).
std::optional<std::int64_t> upload_retry_delay_ms(std::uint32_t failed_before);

bool first_auto_upload_due(const ShareStateFiles& files, const std::filesystem::path& data_dir,
                           const records::FightRecord& record, std::int64_t now_ms);

bool upload_retry_due(const ShareStateFiles& files, const std::filesystem::path& data_dir,
                      std::int64_t now_ms, std::string_view fight_id);

// The fights of "slices/*.json" due for another attempt, in listing order.
std::vector<std::string> list_due_upload_retries(const ShareStateFiles& files,
                                                 const std::filesystem::path& data_dir,
                                                 std::int64_t now_ms);

void record_upload_failure(const ShareStateFiles& files, const std::filesystem::path& data_dir,
                           std::string_view fight_id, bool retryable, std::int64_t now_ms);

}  // namespace korvane::account
