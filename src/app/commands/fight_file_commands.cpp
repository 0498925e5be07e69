// Deleting and saving a fight of the history by its page-given id.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/plain_file_name.h"
#include "share/share_files.h"

namespace korvane::app::commands {
namespace {

// True unless the file is certainly absent: a failed look counts as still there.
bool may_exist(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

CommandResult delete_fight(const CommandContext& context, const Arguments& args) {
  const std::string& id = args.text("id");
  if (!is_plain_file_name(id)) return CommandResult::error(invalid_fight_id_text(id));
  AppState& state = *context.state;
  const std::optional<std::string> error = state.history->delete_saved_fight(id);
  // The share files go only once the fight file is gone or was never there: a fight that
  // stays in the history keeps its evidence and its links.
  if (!error || !may_exist(state.history->folder() / (id + ".json"))) {
    share::delete_share_files(state.data_dir, id);
  }
  return error ? CommandResult::error(*error) : CommandResult::null();
}

CommandResult save_fight(const CommandContext& context, const Arguments& args) {
  const records::FightRecord& record = args.fight_record("record");
  if (!is_plain_file_name(record.id)) return CommandResult::error(invalid_fight_id_text(record.id));
  const std::optional<std::string> error = context.state->history->save_fight_file(record);
  return error ? CommandResult::error(*error) : CommandResult::null();
}

}  // namespace korvane::app::commands
