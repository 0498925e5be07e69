// kvtool history list|load|delete DIR [ID]: the fight history store of the data folder DIR.
// list prints the fight list, load the fight record (both compact JSON); delete prints
// nothing. The store's error texts go to standard error.
#include <ostream>
#include <string>

#include "commands.h"
#include "history/fight_history.h"

namespace korvane::kvtool {

int history_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage = "usage: kvtool history list|load|delete DIR [ID]\n";
  const bool wants_id = !args.empty() && (args[0] == "load" || args[0] == "delete");
  const bool listing = !args.empty() && args[0] == "list";
  if (!(wants_id && args.size() == 3) && !(listing && args.size() == 2)) {
    err << kUsage;
    return kExitUsage;
  }
  // A read of the data folder must leave it as it was: nothing is created.
  auto history = history::fight_history_in(std::string(args[1]));
  if (listing) {
    out << history::to_compact_json(history->list_saved_fights()) << "\n";
    return kExitOk;
  }
  const std::string_view id = args[2];
  if (args[0] == "load") {
    auto record = history->load_saved_fight(id);
    if (!record) {
      err << "kvtool history: " << record.error() << "\n";
      return kExitFailure;
    }
    out << history->fight_record_to_json(*record) << "\n";
    return kExitOk;
  }
  if (auto error = history->delete_saved_fight(id)) {
    err << "kvtool history: " << *error << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace korvane::kvtool
