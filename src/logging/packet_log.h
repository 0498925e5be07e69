#pragma once
// Raw packet logs: while switched on, every packet taken from the combat connection is
// appended as "TIMESTAMP|Client:<src port>|HEX" to packets_<YYYYMMDD_HHMMSS>.txt in the data
// folder. Files roll over at 32 MiB; switching on keeps only the 4 newest older logs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane::logging {

inline constexpr std::uint64_t kPacketLogRolloverBytes = 33'554'432;
// A log of the data folder read whole (slice rebuild, logs for the developer) above this is
// refused: the writer rolls over at 32 MiB, one line past it at most.
inline constexpr std::size_t kMaxPacketLogBytes = std::size_t{64} << 20;
inline constexpr std::size_t kPacketLogsKept = 4;
inline constexpr int kPacketLogMaxVariant = 99;
inline constexpr std::size_t kPacketLogBufferBytes = 8192;
inline constexpr std::string_view kPacketLogFormatHeader = "# Format: TIMESTAMP|STREAMKEY|HEX_DATA";

using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct FileCloser {
  void operator()(std::FILE* file) const;
};
using FileWriter = std::unique_ptr<std::FILE, FileCloser>;

// A freshly opened log: its writer (header already written) and its path.
struct PacketLogFile {
  FileWriter writer;
  std::filesystem::path path;
};

// Appends each byte as two upper-case hex digits.
void hex_upper(std::span<const std::uint8_t> bytes, std::string& text);

// Entries of the folder named packets_*.txt (valid UTF-8 names); unreadable entries skipped.
std::vector<std::filesystem::path> list_packet_logs(const std::filesystem::path& data_folder);
// Ascending natural path order (component by component, bytes compared); stable.
void sort_packet_logs(std::vector<std::filesystem::path>& paths);

// Chooses the name for the clock's current second, creates the file, writes the header.
std::optional<PacketLogFile> open_packet_log_file(const std::filesystem::path& data_folder,
                                                  const WallClock& clock);

class RawPacketLog {
 public:
  explicit RawPacketLog(WallClock clock = std::chrono::system_clock::now,
                        std::uint64_t rollover_bytes = kPacketLogRolloverBytes);
  ~RawPacketLog();

  void set_enabled(bool enabled, const std::filesystem::path& data_folder);
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
  // Appends one packet's line; never fails, never blocks on anything but the log's mutex.
  void log_packet(std::uint16_t src_port, std::span<const std::uint8_t> payload);
  // The current file, for diagnostics and tests.
  std::optional<std::filesystem::path> current_path();

 private:
  void roll_over_locked();

  WallClock clock_;
  std::uint64_t rollover_bytes_;
  std::atomic<bool> enabled_{false};
  std::mutex mutex_;
  FileWriter writer_;
  std::filesystem::path path_;
  std::filesystem::path data_folder_;
  std::uint64_t written_ = 0;
};

// The process-wide raw packet log.
RawPacketLog& raw_packet_log();
void set_raw_packet_logging(bool enabled, const std::filesystem::path& data_folder);
// Called by the capture dispatcher for every packet it takes; reads only these two fields.
void log_raw_packet(std::uint16_t src_port, std::span<const std::uint8_t> payload);

}  // namespace korvane::logging
