/*
 * Decides from a fight's share state whether an automatic upload is due, and moves that state on
 * after a failure. A stored slice without a link and with no counted attempt is a candidate for
 * the first upload; once record_upload_failure has counted one, only the retry checks can pick the
 * fight up, until it has a link or is given up. Nothing is kept here between calls: each decision
 * reads the state through ShareStateFiles.
 */
#include "account/upload_schedule.h"

#include <array>
#include <cstdint>
#include <system_error>

#include "share/share_paths.h"

namespace korvane::account {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::array<std::int64_t, 6> kRetryDelayMinutes = {1, 2, 5, 15, 30, 60};

}  // namespace

std::optional<std::int64_t> upload_retry_delay_ms(std::uint32_t failed_before) {
  if (failed_before >= kRetryDelayMinutes.size()) return std::nullopt;
  return kRetryDelayMinutes[failed_before] * kMinuteMs;
}

bool first_auto_upload_due(const ShareStateFiles& files, const std::filesystem::path& data_dir,
                           const records::FightRecord& record, std::int64_t now_ms) {
  const share::SliceMeta meta = files.read(data_dir, record.id);
  if (record.is_train) return false;
  const std::int64_t ended = record.start_time_ms + record.duration_ms;
  // A fight that starts at 100'000 and lasts 50'000 is due from 160'000 on.
  if (now_ms - ended < kFirstUploadSettleMs) return false;
  if (!stored_slice_exists(data_dir, record.id)) return false;
  return !meta.url && meta.auto_attempts == 0;
}

bool upload_retry_due(const ShareStateFiles& files, const std::filesystem::path& data_dir,
                      std::int64_t now_ms, std::string_view fight_id) {
  const share::SliceMeta meta = files.read(data_dir, fight_id);
  return !meta.url && meta.auto_attempts > 0 && !meta.gave_up && meta.retry_at_ms <= now_ms &&
         stored_slice_exists(data_dir, fight_id);
}

std::vector<std::string> list_due_upload_retries(const ShareStateFiles& files,
                                                 const std::filesystem::path& data_dir,
                                                 std::int64_t now_ms) {
  std::vector<std::string> due;
  std::error_code error;
  std::filesystem::directory_iterator it(share::slices_folder(data_dir), error);
  if (error) return due;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name.size() < share::kShareStateSuffix.size() || !name.ends_with(share::kShareStateSuffix))
      continue;
    std::string id = name.substr(0, name.size() - share::kShareStateSuffix.size());
    if (upload_retry_due(files, data_dir, now_ms, id)) due.push_back(std::move(id));
  }
  return due;
}

void record_upload_failure(const ShareStateFiles& files, const std::filesystem::path& data_dir,
                           std::string_view fight_id, bool retryable, std::int64_t now_ms) {
  share::SliceMeta meta = files.read(data_dir, fight_id);
  const std::uint32_t previous = meta.auto_attempts;
  // Stops at the maximum, since wrapping to 0 would make the fight look untried and due for a
  // first upload again.
  meta.auto_attempts = previous == UINT32_MAX ? previous : previous + 1;
  // Looked up with the count before this failure: the first failure (0) waits 1 minute, the sixth
  // (5) waits 60, and the seventh (6) finds no delay and gives up even when retryable.
  const auto delay = upload_retry_delay_ms(previous);
  if (retryable && delay) {
    meta.retry_at_ms = now_ms + *delay;
  } else {
    meta.gave_up = true;
  }
  files.write(data_dir, fight_id, meta);
}

}  // namespace korvane::account
