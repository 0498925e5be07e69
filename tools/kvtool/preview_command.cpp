// kvtool preview --data DIR ID: the share preview of the saved fight ID of the data folder
// DIR (its packet logs, its "share-preview" folder); prints the report as compact JSON.
#include <ostream>
#include <string>
#include <variant>

#include "commands.h"
#include "history/fight_history.h"
#include "share/share_preview.h"
#include "share/share_reports.h"

namespace korvane::kvtool {

int preview_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage = "usage: kvtool preview --data DIR ID\n";
  if (args.size() != 3 || args[0] != "--data") {
    err << kUsage;
    return kExitUsage;
  }
  const std::filesystem::path data{std::string(args[1])};
  const history::FightHistory history(data / "history");
  const auto record = history.load_saved_fight(args[2]);
  if (!record) {
    err << "kvtool preview: " << record.error() << "\n";
    return kExitFailure;
  }
  auto preview = share::share_preview_task(*record, data);
  if (const auto* failure = std::get_if<std::string>(&preview)) {
    err << *failure << "\n";
    return kExitFailure;
  }
  out << share::share_preview_response(std::get<share::SharePreviewReport>(preview)) << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
