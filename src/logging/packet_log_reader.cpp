#include "logging/packet_log_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>

#include "base/file_io.h"
#include "logging/logger.h"
#include "logging/outside_file.h"

namespace korvane::logging {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Length of the UTF-8 encoded Unicode white-space character at the start of text, or 0.
std::size_t white_space_length(std::string_view text) {
  if (text.empty()) return 0;
  auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (b0 == 0xC2 && text.size() >= 2) {
    auto b1 = static_cast<unsigned char>(text[1]);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  }
  if (text.size() < 3) return 0;
  auto b1 = static_cast<unsigned char>(text[1]);
  auto b2 = static_cast<unsigned char>(text[2]);
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

// Length of a white-space character ending at the end of text, or 0.
std::size_t trailing_white_space_length(std::string_view text) {
  for (std::size_t len : {1, 2, 3}) {
    if (text.size() >= len && white_space_length(text.substr(text.size() - len)) == len) {
      return len;
    }
  }
  return 0;
}

std::string_view trim(std::string_view text) {
  while (std::size_t n = white_space_length(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_white_space_length(text)) text.remove_suffix(n);
  return text;
}

// Optional sign then at least one digit, nothing else; none on overflow.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;  // accumulated negatively so INT64_MIN is reachable
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    if (__builtin_sub_overflow(value, c - '0', &value)) return std::nullopt;
  }
  if (!negative && __builtin_mul_overflow(value, -1, &value)) return std::nullopt;
  return value;
}

// The pieces of text between the separators: the first kMax kept, all of them counted. The
// time stamp needs no more than three, and a line's parse allocates nothing.
struct Pieces {
  static constexpr std::size_t kMax = 4;
  std::array<std::string_view, kMax> pieces{};
  std::size_t count = 0;
  std::size_t size() const { return count; }
  std::string_view operator[](std::size_t i) const { return pieces[i]; }
};

Pieces split(std::string_view text, char sep) {
  Pieces parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    const std::string_view piece =
        at == std::string_view::npos ? text.substr(start) : text.substr(start, at - start);
    if (parts.count < Pieces::kMax) parts.pieces[parts.count] = piece;
    ++parts.count;
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// 64-bit arithmetic that remembers whether any step overflowed.
struct Checked {
  std::int64_t value;
  bool ok = true;
  Checked(std::int64_t v) : value(v) {}  // NOLINT: implicit for arithmetic chains
  Checked(std::int64_t v, bool good) : value(v), ok(good) {}
};
Checked operator+(Checked a, Checked b) {
  std::int64_t r;
  bool over = __builtin_add_overflow(a.value, b.value, &r);
  return {r, a.ok && b.ok && !over};
}
Checked operator-(Checked a, Checked b) {
  std::int64_t r;
  bool over = __builtin_sub_overflow(a.value, b.value, &r);
  return {r, a.ok && b.ok && !over};
}
Checked operator*(Checked a, Checked b) {
  std::int64_t r;
  bool over = __builtin_mul_overflow(a.value, b.value, &r);
  return {r, a.ok && b.ok && !over};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr std::array<std::int8_t, 256> kHexValues = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<std::int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    table['a' + c] = static_cast<std::int8_t>(10 + c);
    table['A' + c] = static_cast<std::int8_t>(10 + c);
  }
  return table;
}();

// UTF-8 validity across chunks: rejects bad sequences, overlong forms, surrogates and
// values beyond U+10FFFF, carrying an incomplete sequence into the next chunk.
class Utf8Validator {
 public:
  bool feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
      // Logs are nearly all ASCII: eight such bytes at a time when no sequence is open.
      if (pending_ == 0) {
        while (end - p >= 8) {
          std::uint64_t word;
          std::memcpy(&word, p, 8);
          if ((word & 0x8080'8080'8080'8080ull) != 0) break;
          p += 8;
        }
        if (p == end) break;
      }
      auto b = static_cast<unsigned char>(*p++);
      if (pending_ > 0) {
        if ((b & 0xC0) != 0x80) return false;
        code_ = (code_ << 6) | (b & 0x3F);
        if (--pending_ == 0 && !complete()) return false;
        continue;
      }
      if (b < 0x80) continue;
      if ((b & 0xE0) == 0xC0) {
        start(b & 0x1F, 1);
      } else if ((b & 0xF0) == 0xE0) {
        start(b & 0x0F, 2);
      } else if ((b & 0xF8) == 0xF0) {
        start(b & 0x07, 3);
      } else {
        return false;
      }
    }
    return true;
  }
  bool finished() const { return pending_ == 0; }

 private:
  void start(std::uint32_t bits, int extra) {
    code_ = bits;
    pending_ = extra;
    length_ = extra;
  }
  bool complete() const {
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    return code_ >= kMin[length_] && code_ <= 0x10FFFF && !(code_ >= 0xD800 && code_ <= 0xDFFF);
  }
  std::uint32_t code_ = 0;
  int pending_ = 0;
  int length_ = 0;
};

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kNotRegularFile = "Not a regular file";
constexpr std::size_t kReadChunk = 1 << 20;

// The system's text for a failure ("No such file or directory"), as the replay reports it, or
// not_regular for a file that is not a regular file.
std::string reason_of(const base::ReadFailure& failure, const char* not_regular) {
  return failure.error_number != 0 ? std::string(std::strerror(failure.error_number))
                                   : std::string(not_regular);
}

// Opens a log to replay through the guarded reader: a refused file (not a regular file, a
// folder, above kMaxReplayLogBytes) is named at WARN.
std::variant<base::InputFile, base::ReadFailure> open_log(const std::filesystem::path& path) {
  auto opened = base::InputFile::open(path, kMaxReplayLogBytes);
  if (const auto* failure = std::get_if<base::ReadFailure>(&opened)) {
    static auto& log = logger_for(kLoggerTarget);
    warn_if_refused(log, path, *failure);
  }
  return opened;
}

}  // namespace

std::optional<std::int64_t> days_from_civil(std::int64_t year, std::int64_t month,
                                            std::int64_t day) {
  Checked y = month <= 2 ? Checked(year) - 1 : Checked(year);
  if (!y.ok) return std::nullopt;
  std::int64_t era = floor_div(y.value, 400);
  Checked yoe = y - Checked(era) * 400;
  Checked shifted_month = month > 2 ? Checked(month) - 3 : Checked(month) + 9;
  Checked doy_num = Checked(153) * shifted_month + 2;
  if (!doy_num.ok || !yoe.ok) return std::nullopt;
  Checked doy = Checked(doy_num.value / 5) + day - 1;
  Checked doe = yoe * 365 + Checked(yoe.value / 4) - Checked(yoe.value / 100) + doy;
  Checked days = Checked(era) * 146097 + doe - 719468;
  if (!days.ok) return std::nullopt;
  return days.value;
}

std::optional<std::int64_t> parse_log_timestamp(std::string_view text) {
  if (auto plain = parse_i64(text)) return plain;

  std::size_t t_at = text.find('T');
  if (t_at == std::string_view::npos) return std::nullopt;
  auto date = split(text.substr(0, t_at), '-');
  if (date.size() != 3) return std::nullopt;
  auto year = parse_i64(date[0]);
  auto month = parse_i64(date[1]);
  auto day = parse_i64(date[2]);
  if (!year || !month || !day) return std::nullopt;

  // An offset sign counts only from position 7 of the time part on (after "HH:MM:S").
  std::string_view time_part = text.substr(t_at + 1);
  std::string_view time_text = time_part;
  std::size_t plus = time_part.rfind('+');
  std::size_t sign_at = plus != std::string_view::npos ? plus : time_part.rfind('-');
  Checked adjustment = 0;
  if (sign_at == std::string_view::npos) {
    while (!time_text.empty() && time_text.back() == 'Z') time_text.remove_suffix(1);
  } else if (sign_at >= 7) {
    auto offset = split(time_part.substr(sign_at + 1), ':');
    time_text = time_part.substr(0, sign_at);
    auto offset_hours = parse_i64(offset[0]);
    if (!offset_hours) return std::nullopt;
    std::int64_t offset_minutes = offset.size() > 1 ? parse_i64(offset[1]).value_or(0) : 0;
    Checked offset_total = Checked(*offset_hours) * 60 + offset_minutes;
    adjustment = plus != std::string_view::npos ? Checked(0) - offset_total : offset_total;
    if (!adjustment.ok) return std::nullopt;
  }

  auto fields = split(time_text, ':');
  if (fields.size() < 3) return std::nullopt;
  auto hours = parse_i64(fields[0]);
  auto minutes = parse_i64(fields[1]);
  auto seconds_parts = split(fields[2], '.');
  auto seconds = parse_i64(seconds_parts[0]);
  if (!hours || !minutes || !seconds) return std::nullopt;
  std::int64_t millis = 0;
  if (seconds_parts.size() > 1) {
    std::string_view head = seconds_parts[1].substr(0, 3);
    auto value = parse_i64(head);  // an empty fraction fails here too
    if (!value) return std::nullopt;
    millis = head.size() == 3 ? *value : head.size() == 2 ? *value * 10 : *value * 100;
  }
  auto days = days_from_civil(*year, *month, *day);
  if (!days) return std::nullopt;
  Checked total = (Checked(*days) * 86400 + Checked(*hours) * 3600 +
                   (Checked(*minutes) + adjustment) * 60 + *seconds) *
                      1000 +
                  millis;
  if (!total.ok) return std::nullopt;
  return total.value;
}

bool decode_hex_payload_into(std::string_view text, std::vector<std::uint8_t>& bytes) {
  // At most one byte per two characters; written by index, then cut to what was written.
  bytes.resize(text.size() / 2);
  std::size_t written = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int high = -1;
  while (p < end) {
    // Digit pairs are nearly all of a payload; white space may fall anywhere, even in a pair.
    if (high < 0 && end - p >= 2) {
      const int a = kHexValues[static_cast<unsigned char>(p[0])];
      const int b = kHexValues[static_cast<unsigned char>(p[1])];
      if ((a | b) >= 0) {
        bytes[written++] = static_cast<std::uint8_t>(a << 4 | b);
        p += 2;
        continue;
      }
    }
    if (std::size_t n =
            white_space_length(std::string_view(p, static_cast<std::size_t>(end - p)))) {
      p += n;
      continue;
    }
    const int value = kHexValues[static_cast<unsigned char>(*p)];
    if (value < 0) return false;
    ++p;
    if (high < 0) {
      high = value;
    } else {
      bytes[written++] = static_cast<std::uint8_t>(high << 4 | value);
      high = -1;
    }
  }
  if (high >= 0) return false;  // odd number of digits
  bytes.resize(written);
  return true;
}

std::optional<std::vector<std::uint8_t>> decode_hex_payload(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  if (!decode_hex_payload_into(text, bytes)) return std::nullopt;
  return bytes;
}

bool parse_log_line_into(std::string_view line, std::optional<std::int64_t>& time_ms,
                         std::vector<std::uint8_t>& payload) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return false;
  std::size_t first = line.find('|');
  if (first == std::string_view::npos) return false;
  std::size_t second = line.find('|', first + 1);
  if (second == std::string_view::npos) return false;
  if (!decode_hex_payload_into(line.substr(second + 1), payload)) return false;
  time_ms = parse_log_timestamp(trim(line.substr(0, first)));
  return true;
}

std::optional<LogLine> parse_log_line(std::string_view line) {
  LogLine parsed;
  if (!parse_log_line_into(line, parsed.time_ms, parsed.payload)) return std::nullopt;
  return parsed;
}

ReadResult read_packet_log(const std::filesystem::path& path, const PacketSink& on_packet) {
  ReadResult result;
  auto fail = [&](std::string text) {
    result.error = std::move(text);
    return result;
  };
  // One open for both passes.
  auto opened = open_log(path);
  if (const auto* failure = std::get_if<base::ReadFailure>(&opened)) {
    return fail(reason_of(*failure, kNotRegularFile));
  }
  base::InputFile& file = std::get<base::InputFile>(opened);

  // First pass: the bytes must be UTF-8 before anything is handed on, so a bad file feeds
  // nothing. The second pass reads exactly as many bytes as were checked.
  std::vector<char> buffer(kReadChunk);
  std::uint64_t checked = 0;
  {
    Utf8Validator validator;
    for (;;) {
      auto got = file.read_some(buffer);
      if (const auto* failure = std::get_if<base::ReadFailure>(&got)) {
        return fail(reason_of(*failure, kNotRegularFile));
      }
      const std::size_t n = std::get<std::size_t>(got);
      if (n == 0) break;
      if (!validator.feed(std::string_view(buffer.data(), n))) return fail(kNotUtf8);
      checked += n;
    }
    if (!validator.finished()) return fail(kNotUtf8);
  }
  if (auto failure = file.rewind()) return fail(reason_of(*failure, kNotRegularFile));

  std::optional<std::int64_t> last_time;
  std::vector<std::uint8_t> payload;
  bool first_line = true;
  const auto on_line = [&](std::string_view view) {
    if (first_line) {
      while (view.starts_with(kBom)) view.remove_prefix(kBom.size());
      first_line = false;
    }
    std::optional<std::int64_t> time_ms;
    if (!parse_log_line_into(view, time_ms, payload)) return;
    if (time_ms) last_time = time_ms;
    ++result.packets;
    on_packet(last_time, payload);
  };

  // Lines are cut from the buffer in place; an over-long line is dropped as it is read, so
  // one line without a newline cannot fill memory.
  std::size_t start = 0;
  std::size_t filled = 0;
  bool skipping = false;
  std::uint64_t remaining = checked;
  for (;;) {
    while (start < filled) {
      const void* newline = std::memchr(buffer.data() + start, '\n', filled - start);
      if (newline == nullptr) break;
      const std::size_t at =
          static_cast<std::size_t>(static_cast<const char*>(newline) - buffer.data());
      if (skipping || at - start > kMaxLogLineLength) {
        first_line = false;
      } else {
        on_line(std::string_view(buffer.data() + start, at - start));
      }
      skipping = false;
      start = at + 1;
    }
    if (remaining == 0) {
      if (!skipping && start < filled && filled - start <= kMaxLogLineLength) {
        on_line(std::string_view(buffer.data() + start, filled - start));
      }
      break;
    }
    if (skipping) {
      start = filled = 0;
    } else {
      std::memmove(buffer.data(), buffer.data() + start, filled - start);
      filled -= start;
      start = 0;
      if (filled > kMaxLogLineLength) {
        skipping = true;
        first_line = false;
        filled = 0;
      }
    }
    if (buffer.size() - filled < kReadChunk) buffer.resize(filled + kReadChunk);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, remaining));
    auto got = file.read_some(std::span(buffer.data() + filled, want));
    if (const auto* failure = std::get_if<base::ReadFailure>(&got)) {
      return fail(reason_of(*failure, kNotRegularFile));
    }
    const std::size_t n = std::get<std::size_t>(got);
    // A file cut short since the first pass ends here.
    if (n == 0) {
      remaining = 0;
      continue;
    }
    filled += n;
    remaining -= n;
  }
  return result;
}

std::optional<std::string> check_packet_log(const std::filesystem::path& path) {
  auto opened = open_log(path);
  if (const auto* failure = std::get_if<base::ReadFailure>(&opened)) {
    return reason_of(*failure, "not a regular file");
  }
  base::InputFile& file = std::get<base::InputFile>(opened);
  Utf8Validator validator;
  std::string chunk(1 << 16, '\0');
  for (;;) {
    auto got = file.read_some(chunk);
    if (const auto* failure = std::get_if<base::ReadFailure>(&got)) {
      return reason_of(*failure, "not a regular file");
    }
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    if (!validator.feed(std::string_view(chunk.data(), n))) return std::string(kNotUtf8);
  }
  if (!validator.finished()) return std::string(kNotUtf8);
  return std::nullopt;
}

}  // namespace korvane::logging
