// The decoder's observable output over a fixed set of inputs, one file per case: every log
// line (TRACE and up) and the store dump after decoding each input under several feeding
// settings, the flattener's frames, and what the two packet-log readers make of each log.
// scripts/decode-diff builds this program against two trees and compares the files, so a
// change that must not alter behaviour can show that it does not.
//
//   decode_diff sessions DIR        writes the generated inputs (bench sessions, mixtures)
//   decode_diff run OUT INPUT...    one output file per case in OUT
//
// Only interfaces that stay put between trees are used here (or, where one moved, either
// place), so the same source builds against an older tree.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/damage_records.h"
#include "decode/damage_sequence.h"
#include "decode/loot_records.h"
#include "decode/packet_accumulator.h"
#include "decode/party_records.h"
#include "decode/player_records.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "logging/packet_log_reader.h"
#include "share/packet_log_lines.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/log_capture.h"
#include "support/store_dump.h"

// The frame format moved from decode/ to wire/; the harness builds against trees of either.
#if __has_include("wire/framing.h")
#include "wire/framing.h"
namespace frame_format = korvane::wire;
#else
#include "decode/framing.h"
namespace frame_format = korvane::decode;
#endif

// The replay clock moved from store/ to base/; the harness builds against trees of either.
#if __has_include("base/replay_clock.h")
#include "base/replay_clock.h"
namespace replay_clock_home = korvane::base;
#else
#include "store/replay_clock.h"
namespace replay_clock_home = korvane::store;
#endif

namespace {

using namespace korvane;
using testing::Bytes;
namespace fs = std::filesystem;

constexpr std::int64_t kStartMs = 1'750'000'000'000;

const i18n::SkillNames& skills() {
  static const i18n::SkillNames table = [] {
    i18n::SkillNames names;
    i18n::load_skill_names(names, R"({"100": "Diff One", "11020000": "Diff Strike",
      "11020010": "Diff Strike Variant", "11030000": "Diff Burst", "12340000": "Diff Burst Two",
      "17010000": "Diff Smite", "99745942": "Diff Placeholder", "30000001": "Diff Gem"})");
    return names;
  }();
  return table;
}

const i18n::NpcTable& npcs() {
  static const i18n::NpcTable table = [] {
    i18n::NpcTable npc;
    i18n::load_npc_table(npc, R"({"2100001": "Diff Ogre",
      "100": {"name": "Diff Boss", "isBoss": true},
      "2100002": {"name": "Diff Dummy", "isDummy": true}})");
    return npc;
  }();
  return table;
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string log_text(const testing::LogCapture& logs) {
  std::string out;
  for (const testing::CapturedLine& line : logs.lines()) {
    out +=
        std::to_string(static_cast<int>(line.level)) + " " + line.target + " " + line.text + "\n";
  }
  return out;
}

// How the bytes reach the decoder.
struct Setting {
  std::string name;
  // 0: the whole input in one piece.
  std::size_t piece = 0;
  // Through an accumulator (live capture) or each piece straight to process_stream_chunk.
  bool accumulate = true;
  bool dot_skills = false;
  bool packet_time = false;
  // A local name the character list may bind.
  bool local_name = false;
};

std::vector<Setting> settings_for(std::size_t size) {
  std::vector<Setting> out = {
      {"acc-whole", 0, true, true, false, true},     {"acc-1400", 1400, true, false, true, false},
      {"acc-97", 97, true, true, false, false},      {"direct-whole", 0, false, false, false, true},
      {"direct-333", 333, false, true, true, false},
  };
  // Small pieces cost a pass over the buffered bytes each; keep them to small inputs.
  if (size <= 64 * 1024) {
    out.push_back({"acc-1", 1, true, true, true, true});
    out.push_back({"acc-7", 7, true, false, false, false});
    out.push_back({"acc-64", 64, true, true, false, true});
  }
  return out;
}

std::string decode_case(std::span<const std::uint8_t> bytes, const Setting& setting) {
  testing::LogCapture logs;
  replay_clock_home::ReplayClockScope clock(kStartMs);
  auto store = store::new_data_storage();
  if (setting.local_name) store->set_local_name("Alice");
  decode::StreamProcessor processor = decode::new_stream_processor(store, skills(), npcs());
  if (setting.dot_skills) processor.dot_skill_ids = {11'030'000, 110'200, 123'400, 11'020'000};
  const std::uint64_t base = decode::new_damage_event().sequence;
  decode::PacketAccumulator accumulator;
  const std::size_t piece =
      setting.piece == 0 ? std::max<std::size_t>(bytes.size(), 1) : setting.piece;
  std::string consumed;
  for (std::size_t from = 0; from < bytes.size(); from += piece) {
    const std::size_t count = std::min(piece, bytes.size() - from);
    const std::int64_t now = kStartMs + static_cast<std::int64_t>(from / 16);
    clock.set(now);
    if (setting.packet_time) processor.packet_time = now + 7;
    const auto part = bytes.subspan(from, count);
    if (setting.accumulate) {
      consumed += decode::accumulator_feed(accumulator, part, processor) ? '1' : '0';
    } else {
      consumed += std::to_string(decode::process_stream_chunk(processor, part)) + ",";
    }
  }
  return "consumed " + consumed + "\nlog\n" + log_text(logs) + "store\n" +
         testing::with_relative_sequences(testing::dump_store(*store), base) + "\n";
}

// The record decoders called one by one, as the records fuzzer does.
std::string records_case(std::span<const std::uint8_t> bytes) {
  testing::LogCapture logs;
  replay_clock_home::ReplayClockScope clock(kStartMs);
  auto store = store::new_data_storage();
  store->remember_low_entity_id(1);
  store->remember_low_entity_id(2);
  store->add_loot_eligible_entity(100);
  store->set_local_name("Ab");
  decode::StreamProcessor processor = decode::new_stream_processor(store, skills(), npcs());
  const std::uint64_t base = decode::new_damage_event().sequence;
  std::string taken;
  for (int switches = 0; switches < 4; ++switches) {
    const bool embedded = (switches & 1) != 0;
    const bool strict = (switches & 2) != 0;
    taken += decode::parse_damage_frame(processor, bytes, embedded, strict) ? '1' : '0';
    taken += decode::parse_damage_frame(processor, bytes, embedded, strict) ? '1' : '0';
  }
  decode::scan_loot_records(*store, bytes);
  decode::scan_character_list(*store, bytes);
  decode::scan_player_records(*store, bytes);
  decode::scan_party_roster(*store, bytes);
  return "taken " + taken + "\nlog\n" + log_text(logs) + "store\n" +
         testing::with_relative_sequences(testing::dump_store(*store), base) + "\n";
}

std::string flatten_case(std::span<const std::uint8_t> bytes) {
  testing::LogCapture logs;
  std::string out;
  for (const bool stream_level : {true, false}) {
    std::vector<std::uint8_t> flat;
    frame_format::flatten_frames(bytes, flat, 0, stream_level);
    out += "flat " + hex_of(flat) + "\n";
    frame_format::FlattenScratch scratch;
    frame_format::visit_flat_frames(
        bytes, 0, stream_level, scratch,
        [&out](frame_format::ByteView frame) { out += "frame " + hex_of(frame) + "\n"; });
  }
  return out + "log\n" + log_text(logs);
}

std::string packet_log_case(const fs::path& path) {
  testing::LogCapture logs;
  std::string out = "check " + logging::check_packet_log(path).value_or("ok") + "\n";
  const logging::ReadResult read = logging::read_packet_log(
      path, [&out](std::optional<std::int64_t> time_ms, std::span<const std::uint8_t> bytes) {
        out += "packet " + (time_ms ? std::to_string(*time_ms) : "-") + " " + hex_of(bytes) + "\n";
      });
  out += "read " + std::to_string(read.packets) + " " + read.error.value_or("") + "\n";
  const share::PacketLogRead lines = share::parse_packet_log_file(path);
  for (const share::ReplayPacket& packet : lines.packets) {
    out += "line " + packet.label + " " + std::to_string(packet.time_ms) + " " +
           hex_of(packet.bytes) + "\n";
  }
  out += "lines " + lines.error.value_or("") + "\n";
  // Every line on its own, through both line parsers.
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::optional<logging::LogLine> one = logging::parse_log_line(line);
    const std::optional<share::ReplayPacket> two = share::parse_packet_log_line(line);
    out += "one " +
           (one ? (one->time_ms ? std::to_string(*one->time_ms) : "-") + " " + hex_of(one->payload)
                : "none");
    out +=
        " two " +
        (two ? two->label + " " + std::to_string(two->time_ms) + " " + hex_of(two->bytes) : "none");
    out += "\n";
  }
  return out + "log\n" + log_text(logs);
}

// Packet-log lines and time stamps that probe the corners of both line formats.
std::string log_lines_case() {
  static const char* const kLines[] = {
      "# Format: TIMESTAMP|STREAMKEY|HEX_DATA",
      "",
      "   ",
      "1750000000000|Client:7777|0A0B0C",
      "1750000000000|Client:7777|0a 0b 0c",
      " 1750000000000 | Client:7777 | 0A0B0C ",
      "2025-06-01T14:00:40.123+09:00|Client:1|FF",
      "2025-06-01t14:00:40.123456789Z|Client:1|FF",
      "2025-06-01 14:00:40Z|Client:1|FF",
      "2025-06-01T14:00:40|Client:1|FF",
      "2025-13-01T14:00:40Z|Client:1|FF",
      "2025-02-29T14:00:40Z|Client:1|FF",
      "2024-02-29T14:00:40Z|Client:1|FF",
      "2025-06-01T24:00:00Z|Client:1|FF",
      "2025-06-01T14:00:40.+09:00|Client:1|FF",
      "2025-06-01T14:00:40-23:59|Client:1|FF",
      "2025-06-01T14:00:40+24:00|Client:1|FF",
      "9999999999999999999|Client:1|FF",
      "-5|Client:1|FF",
      "abc|Client:1|FF",
      "1|Client:1|F",
      "1|Client:1|GG",
      "1|Client:1|",
      "1||AA",
      "1|Client:1|AA|BB",
      "1|Client:1",
      "|Client:1|AA",
      "1|Client:1|\tAA\r",
      "1|Client:1|AA\r",
      "0001|Server:2|AA",
      "+1|Client:1|AA",
      // Two literals, so that the hex escape ends before "AA".
      ("1750000000000|Client:7777|\xC3\xA9"
       "AA"),
  };
  std::string out;
  for (const char* text : kLines) {
    const std::string_view line(text);
    const std::optional<logging::LogLine> one = logging::parse_log_line(line);
    const std::optional<share::ReplayPacket> two = share::parse_packet_log_line(line);
    out += "[" + std::string(line) + "] one " +
           (one ? (one->time_ms ? std::to_string(*one->time_ms) : "-") + " " + hex_of(one->payload)
                : "none") +
           " two " +
           (two ? two->label + " " + std::to_string(two->time_ms) + " " + hex_of(two->bytes)
                : "none") +
           "\n";
    const auto stamp = line.substr(0, line.find('|'));
    const std::optional<std::int64_t> a = logging::parse_log_timestamp(stamp);
    const std::optional<std::int64_t> b = share::parse_rfc3339_ms(stamp);
    out += "  stamp " + (a ? std::to_string(*a) : "none") + " " +
           (b ? std::to_string(*b) : "none") + "\n";
  }
  return out;
}

int run(const fs::path& out_dir, std::span<char*> inputs) {
  fs::create_directories(out_dir);
  write_file(out_dir / "log_lines.txt", log_lines_case());
  for (const char* input : inputs) {
    const fs::path path(input);
    // One name per input: its last two path parts.
    std::string name = path.parent_path().filename().string() + "__" + path.filename().string();
    const Bytes bytes = read_file(path);
    if (path.extension() == ".txt")
      write_file(out_dir / (name + ".packetlog"), packet_log_case(path));
    for (const Setting& setting : settings_for(bytes.size())) {
      write_file(out_dir / (name + "." + setting.name), decode_case(bytes, setting));
    }
    if (bytes.size() <= 256 * 1024) {
      write_file(out_dir / (name + ".records"), records_case(bytes));
      write_file(out_dir / (name + ".flatten"), flatten_case(bytes));
    }
  }
  return 0;
}

}  // namespace

#if __has_include("diff_inputs.h")
#include "diff_inputs.h"
#define KV_DIFF_HAS_SESSIONS 1
#endif

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "run" && argc > 2) return run(argv[2], std::span(argv + 3, argv + argc));
#ifdef KV_DIFF_HAS_SESSIONS
  if (mode == "sessions" && argc == 3) {
    fs::create_directories(argv[2]);
    for (const auto& [name, bytes] : korvane::diff_inputs::generated_inputs()) {
      write_file(fs::path(argv[2]) / name,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return 0;
  }
#endif
  std::fprintf(stderr, "usage: decode_diff sessions DIR | decode_diff run OUT INPUT...\n");
  return 2;
}
