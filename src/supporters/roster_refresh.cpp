/*
 * Keeps the installed supporter roster current, one turn at a time. A turn tries the local
 * override first and the published roster after it, installs what it found and returns the wait
 * before the next turn. Flags kept between turns let it notice that an override has gone and
 * report a missing address once.
 */
#include "supporters/roster_refresh.h"

#include <utility>

#include "base/build_settings.h"
#include "logging/logger.h"
#include "supporters/roster_override.h"

namespace korvane::supporters {
namespace {

std::optional<SupporterRoster> fetch_published(const RosterFetch& fetch) {
  RosterFetchResult result = fetch(kMaxRosterBodyBytes);
  const auto* response = std::get_if<RosterResponse>(&result);
  if (response == nullptr) return std::nullopt;
  if (response->status < 200 || response->status > 299) return std::nullopt;
  // A fetcher that ignored the limit still never gets a larger roster installed.
  if (response->body.size() > kMaxRosterBodyBytes) return std::nullopt;
  return parse_supporter_roster(
      {reinterpret_cast<const std::uint8_t*>(response->body.data()), response->body.size()});
}

}  // namespace

RosterRefresh::RosterRefresh(RosterRefreshSources sources) : sources_(std::move(sources)) {}

std::chrono::seconds RosterRefresh::run_turn() {
  auto& log = logging::logger_for(kAppLogTarget);
  if (std::optional<SupporterRoster> local = load_roster_override(sources_.data_folder)) {
    override_in_use_ = true;
    sources_.install(std::move(*local));
    // The retry pause applies although the install succeeded, so an edited or deleted override is
    // picked up at the next short turn.
    return kRosterRetryPause;
  }
  // The exchange clears the flag, so a removal is acted on in one turn only.
  const bool override_removed = std::exchange(override_in_use_, false);
  if (override_removed) log.info("Supporter roster override removed");

  std::optional<SupporterRoster> published;
  if (sources_.fetch) {
    published = fetch_published(sources_.fetch);
  } else if (!std::exchange(told_no_address_, true)) {
    log.info("Supporter roster: this build has no published roster address; only {} counts",
             kRosterOverrideFileName);
  }
  if (published) {
    log.info("Supporter roster: {} entries", published->key_hashes.size());
    sources_.install(std::move(*published));
    return kRosterRefreshPeriod;
  }
  log.debug("Supporter roster unavailable");
  // Without this the removed override's entries would stay in use. In other failed turns the
  // roster installed last is left alone.
  if (override_removed) sources_.install(SupporterRoster{});
  return kRosterRetryPause;
}

void run_roster_refresh(RosterRefresh& refresh,
                        const std::function<bool(std::chrono::seconds)>& pause) {
  // The first turn runs before any pause, and a false from `pause` ends the loop.
  while (pause(refresh.run_turn())) {
  }
}

std::optional<std::string> published_roster_url() {
  if (base::kContentServerOrigin.empty()) return std::nullopt;
  return std::string(base::kContentServerOrigin) + std::string(kPublishedRosterPath);
}

}  // namespace korvane::supporters
