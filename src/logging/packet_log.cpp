/*
 * Writes captured packets as text lines to a file that is replaced once it reaches a size limit.
 * set_enabled prunes old logs, opens a file and installs it under the mutex; log_packet then
 * appends lines and, at the limit, has roll_over_locked swap in the next file. The atomic switch
 * is read without the lock, while the writer, path, folder and byte count are guarded by the
 * mutex. The switch can be on with no writer, so log_packet tests both.
 */
#include "logging/packet_log.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "logging/local_timestamp.h"
#include "logging/logger.h"

namespace korvane::logging {
namespace {

spdlog::logger& log() {
  // Loggers live for the whole process, so the reference is looked up once and kept.
  static spdlog::logger& instance = logger_for(kLoggerTarget);
  return instance;
}

// Structural UTF-8 check (lead byte, continuation bytes); enough to reject names that
// are not text.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = lead < 0x80             ? 0
                        : (lead & 0xE0) == 0xC0 ? 1
                        : (lead & 0xF0) == 0xE0 ? 2
                        : (lead & 0xF8) == 0xF0 ? 3
                                                : 4;
    // 4 marks a byte that cannot lead a sequence. The lead and its extra bytes must fit: a lead
    // wanting 2 more with 2 bytes left in total fails.
    if (extra == 4 || (extra > 0 && text.size() - i <= extra)) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

bool entry_exists(const std::filesystem::path& path) {
  // symlink_status does not follow links, so a dangling link still counts as taken.
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() !=
             std::filesystem::file_type::not_found &&
         !ec;
}

}  // namespace

void FileCloser::operator()(std::FILE* file) const {
  if (file != nullptr) std::fclose(file);
}

void hex_upper(std::span<const std::uint8_t> bytes, std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::size_t at = text.size();
  text.resize(at + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text[at++] = kDigits[b >> 4];
    text[at++] = kDigits[b & 0xF];
  }
}

std::vector<std::filesystem::path> list_packet_logs(const std::filesystem::path& data_folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(data_folder, ec), end;
  // An error ends the walk and returns what was gathered; a missing folder gives an empty list.
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!valid_utf8(name)) continue;
    if (name.starts_with("packets_") && name.ends_with(".txt")) out.push_back(it->path());
  }
  return out;
}

// Fixed-width stamps make byte order follow the local time in the names, and set_enabled relies on
// the oldest being first.
void sort_packet_logs(std::vector<std::filesystem::path>& paths) {
  // path::compare is element-wise: component by component, each compared as bytes.
  std::stable_sort(paths.begin(), paths.end(),
                   [](const auto& a, const auto& b) { return a.compare(b) < 0; });
}

std::optional<PacketLogFile> open_packet_log_file(const std::filesystem::path& data_folder,
                                                  const WallClock& clock) {
  std::string stamp = format_file_stamp_local(clock());
  std::filesystem::path path = data_folder / fmt::format("packets_{}.txt", stamp);
  // Two starts at 20250601_140307 get packets_20250601_140307.txt and
  // packets_20250601_140307_1.txt.
  for (int n = 1; entry_exists(path) && n <= kPacketLogMaxVariant; ++n) {
    path = data_folder / fmt::format("packets_{}_{}.txt", stamp, n);
  }
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (raw == nullptr) return std::nullopt;
  FileWriter writer(raw);
  // setvbuf has to come before any other operation on the stream.
  std::setvbuf(writer.get(), nullptr, _IOFBF, kPacketLogBufferBytes);
  std::string header = fmt::format("# Packet capture started at {}\n{}\n\n",
                                   format_rfc3339_local(clock()), kPacketLogFormatHeader);
  if (std::fwrite(header.data(), 1, header.size(), writer.get()) != header.size()) {
    return std::nullopt;
  }
  std::fflush(writer.get());
  return PacketLogFile{std::move(writer), std::move(path)};
}

RawPacketLog::RawPacketLog(WallClock clock, std::uint64_t rollover_bytes)
    : clock_(std::move(clock)), rollover_bytes_(rollover_bytes) {}

RawPacketLog::~RawPacketLog() = default;

std::optional<std::filesystem::path> RawPacketLog::current_path() {
  std::lock_guard lock(mutex_);
  if (!writer_) return std::nullopt;
  return path_;
}

void RawPacketLog::log_packet(std::uint16_t src_port, std::span<const std::uint8_t> payload) {
  if (!enabled()) return;
  std::lock_guard lock(mutex_);
  if (!writer_) return;
  std::string line = format_rfc3339_local(clock_());
  // The 16 covers "|Client:" (8), up to 5 port digits, the separator and the newline, 15 in all.
  line.reserve(line.size() + 16 + payload.size() * 2);
  line += "|Client:";
  line += std::to_string(src_port);
  line += '|';
  hex_upper(payload, line);
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), writer_.get()) == line.size()) {
    std::fflush(writer_.get());
    written_ += line.size();
  }
  // Tested after the write, so a line is never split between two files.
  if (written_ >= rollover_bytes_) roll_over_locked();
}

// Needs mutex_ held. The new file is opened first, so the old one stays in use until its successor
// exists.
void RawPacketLog::roll_over_locked() {
  auto next = open_packet_log_file(data_folder_, clock_);
  if (next) {
    std::filesystem::path old = path_;
    writer_ = std::move(next->writer);  // closes the old file
    path_ = std::move(next->path);
    written_ = 0;
    log().info("Packet capture rolled over: {} -> {}", old.string(), path_.string());
  } else {
    log().warn("Could not roll over packet capture; stopping capture");
    // Set directly, since set_enabled would lock mutex_ again; the next switch-on then counts as a
    // change and tries anew.
    enabled_.store(false);
    writer_.reset();
  }
}

void RawPacketLog::set_enabled(bool enabled, const std::filesystem::path& data_folder) {
  bool was = enabled_.exchange(enabled);
  if (was == enabled) return;
  if (enabled) {
    auto logs = list_packet_logs(data_folder);
    if (logs.size() > kPacketLogsKept) {
      sort_packet_logs(logs);
      // With 6 logs and 4 kept, i takes 0 and 1, the two oldest.
      for (std::size_t i = 0; i + kPacketLogsKept < logs.size(); ++i) {
        std::error_code ec;
        auto size = std::filesystem::file_size(logs[i], ec);
        if (ec) size = 0;
        if (std::filesystem::remove(logs[i], ec) && !ec) {
          log().info("Removed old packet capture {} ({} bytes)", logs[i].string(), size);
        } else {
          // remove returning false without an error means the entry was already gone, so the
          // warning needs a reason supplied.
          if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
          log().warn("Could not remove {}: {}", logs[i].string(), ec.message());
        }
      }
    }
    auto file = open_packet_log_file(data_folder, clock_);
    if (!file) return;  // stays on without a file until switched off and on again
    std::filesystem::path started;
    {
      // The file was opened before locking, so packets do not wait for it; started is copied so
      // the message can be logged after unlocking.
      std::lock_guard lock(mutex_);
      writer_ = std::move(file->writer);
      path_ = std::move(file->path);
      data_folder_ = data_folder;
      written_ = 0;
      started = path_;
    }
    log().info("Raw packet logging started: {}", started.string());
  } else {
    std::optional<std::filesystem::path> stopped;
    {
      std::lock_guard lock(mutex_);
      // No writer, as after a failed start, means there is no stop to report.
      if (writer_) {
        stopped = path_;
        writer_.reset();
      }
    }
    if (stopped) log().info("Raw packet logging stopped: {}", stopped->string());
  }
}

RawPacketLog& raw_packet_log() {
  static RawPacketLog instance;
  return instance;
}

void set_raw_packet_logging(bool enabled, const std::filesystem::path& data_folder) {
  raw_packet_log().set_enabled(enabled, data_folder);
}

void log_raw_packet(std::uint16_t src_port, std::span<const std::uint8_t> payload) {
  raw_packet_log().log_packet(src_port, payload);
}

}  // namespace korvane::logging
