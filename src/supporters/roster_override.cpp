/*
 * Reads the override file under a size limit and parses its bytes into a roster. A failed read and
 * a failed parse both give none, which lets the caller go on to the published roster.
 */
#include "supporters/roster_override.h"

#include <string>
#include <variant>

#include "base/file_io.h"
#include "logging/logger.h"
#include "logging/outside_file.h"

namespace korvane::supporters {

std::optional<SupporterRoster> load_roster_override(const std::filesystem::path& data_folder) {
  const std::filesystem::path path = data_folder / kRosterOverrideFileName;
  auto& log = logging::logger_for(kAppLogTarget);
  auto read = logging::read_outside_file(log, path, kMaxRosterOverrideBytes);
  // Points into `read`, which must therefore stay alive until parsing is done.
  const std::string* bytes = std::get_if<std::string>(&read);
  if (bytes == nullptr) return std::nullopt;
  std::optional<SupporterRoster> roster =
      parse_supporter_roster({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  if (!roster) {
    log.warn("{} is not a supporter roster \u2014 rebuild it with `kvt-roster names.txt -o {}`",
             path.string(), path.string());
    return std::nullopt;
  }
  // The count is of distinct key hashes, since they are held in a set.
  log.info(
      "Supporter roster OVERRIDE in use: {} entries from {} \u2014 delete the file to go back to "
      "the published roster",
      roster->key_hashes.size(), path.string());
  return roster;
}

}  // namespace korvane::supporters
