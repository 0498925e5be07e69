// kvtool slice --logs DIR --fight FIGHT_JSON OUT: rebuilds the evidence slice of the fight
// in FIGHT_JSON (a saved fight record) from the packet logs in DIR, writes its KVRX bytes
// (uncompressed, every name id 0) to OUT and prints {"packets":N,"names":M}. When no log
// covers the fight, or the slice cannot be built, the reason goes to standard error.
#include <fstream>
#include <ostream>
#include <string>
#include <variant>

#include "commands.h"
#include "input_file.h"
#include "records/fight_record.h"
#include "share/packet_log_lines.h"
#include "share/slice_rebuild.h"

namespace korvane::kvtool {

int slice_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage = "usage: kvtool slice --logs DIR --fight FIGHT_JSON OUT\n";
  std::optional<std::string_view> logs, fight, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--logs" || args[i] == "--fight") && i + 1 < args.size()) {
      (args[i] == "--logs" ? logs : fight) = args[i + 1];
      ++i;
    } else if (!output && !args[i].starts_with("--")) {
      output = args[i];
    } else {
      err << kUsage;
      return kExitUsage;
    }
  }
  if (!logs || !fight || !output) {
    err << kUsage;
    return kExitUsage;
  }

  std::string error;
  const auto text = read_input_file(*fight, error);
  if (!text) {
    err << "kvtool slice: " << error << "\n";
    return kExitFailure;
  }
  const auto record = records::fight_record_from_text(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!record) {
    err << "kvtool slice: " << record.error() << "\n";
    return kExitFailure;
  }
  auto rebuilt =
      share::replay_fight_slice(*record, share::packet_logs_newest_first(std::string(*logs)));
  if (const auto* failure = std::get_if<std::string>(&rebuilt)) {
    err << *failure << "\n";
    return kExitFailure;
  }
  const share::RebuiltSlice& slice = std::get<share::RebuiltSlice>(rebuilt);
  std::ofstream file(std::string(*output), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(slice.bytes.data()),
             static_cast<std::streamsize>(slice.bytes.size()));
  file.close();
  if (!file) {
    err << "kvtool slice: cannot write " << *output << "\n";
    return kExitFailure;
  }
  out << "{\"packets\":" << slice.slice.packets.size() << ",\"names\":" << slice.slice.names.size()
      << "}\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
