#include "logging/packet_log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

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

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 validity across chunks: rejects bad sequences, overlong forms, surrogates and
// values beyond U+10FFFF, carrying an incomplete sequence into the next chunk.
class Utf8Validator {
 public:
  bool feed(std::string_view bytes) {
    for (char ch : bytes) {
      auto b = static_cast<unsigned char>(ch);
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

std::optional<std::vector<std::uint8_t>> decode_hex_payload(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  int high = -1;
  while (!text.empty()) {
    if (std::size_t n = white_space_length(text)) {
      text.remove_prefix(n);
      continue;
    }
    int value = hex_value(text[0]);
    if (value < 0) return std::nullopt;
    text.remove_prefix(1);
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;  // odd number of digits
  return bytes;
}

std::optional<LogLine> parse_log_line(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  std::size_t first = line.find('|');
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t second = line.find('|', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto payload = decode_hex_payload(line.substr(second + 1));
  if (!payload) return std::nullopt;
  return LogLine{parse_log_timestamp(trim(line.substr(0, first))), std::move(*payload)};
}

ReadResult read_packet_log(const std::filesystem::path& path, const PacketSink& on_packet) {
  ReadResult result;
  auto fail = [&](std::string text) {
    result.error = std::move(text);
    return result;
  };
  // First pass: the whole file must be readable UTF-8 before anything is handed on, as
  // when it is read whole; the second pass then streams it line by line.
  {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return fail(std::strerror(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    Utf8Validator validator;
    std::string chunk(1 << 16, '\0');
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      if (!validator.feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())))) {
        return fail(kNotUtf8);
      }
    }
    if (in.bad()) return fail(std::strerror(errno));
    if (!validator.finished()) return fail(kNotUtf8);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  std::optional<std::int64_t> last_time;
  std::string line;
  bool first_line = true;
  while (std::getline(in, line)) {
    std::string_view view(line);
    if (first_line) {
      while (view.starts_with(kBom)) view.remove_prefix(kBom.size());
      first_line = false;
    }
    auto parsed = parse_log_line(view);
    if (!parsed) continue;
    if (parsed->time_ms) last_time = parsed->time_ms;
    ++result.packets;
    on_packet(last_time, parsed->payload);
  }
  return result;
}

std::optional<std::string> check_packet_log(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO returns at once and fstat can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::string(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return std::string(std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::string("not a regular file");
  Utf8Validator validator;
  std::string chunk(1 << 16, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    if (!validator.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
      return std::string(kNotUtf8);
    }
  }
  if (!validator.finished()) return std::string(kNotUtf8);
  return std::nullopt;
}

}  // namespace korvane::logging
