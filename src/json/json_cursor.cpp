/*
 * Reads JSON text forward through p_, bounded by end_, without building a tree. A caller looks at
 * the next byte with peek() and picks the matching reader, which relies on that byte and on
 * success leaves p_ just past what it read. Failures come back as false; the first message and its
 * place are kept, and error_text() works out line and column from them. Strings and keys share one
 * body, and skipping a value or describing one of the wrong type uses these same readers, so such
 * values meet the same syntax checks.
 */
#include "json/json_cursor.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "json/json_errors.h"
#include "json/json_number_format.h"

namespace korvane::json {
namespace {

bool is_digit(const char* p, const char* end) {
  return p < end && *p >= '0' && *p <= '9';
}

// Example: 0x20AC takes the three-byte form and becomes E2 82 AC. Surrogates are not filtered
// here; read_escape has refused or combined them before the call.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string describe_json_number(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      return fmt::format("integer `{}`", number.unsigned_value);
    case JsonNumber::Kind::Negative:
      return fmt::format("integer `{}`", number.negative_value);
    case JsonNumber::Kind::Float:
      break;
  }
  std::string text = "floating point `";
  append_json_double(text, number.float_value);
  text += '`';
  return text;
}

// The first error wins, so an outer reader that fails in turn cannot cover the cause. An empty
// error_ means no error yet, which is why a message must not be empty. Returning false lets
// callers fail and return in one statement.
bool JsonCursor::fail_at(std::string message, const char* where) {
  if (error_.empty()) {
    error_ = std::move(message);
    error_at_ = where;
  }
  return false;
}

bool JsonCursor::fail_unexpected(std::string_view eof_context, std::string_view otherwise) {
  if (p_ >= end_) return fail(fmt::format("EOF while parsing {}", eof_context));
  return fail(std::string(otherwise));
}

std::string JsonCursor::error_text() const {
  // The position is that of the byte the error was found at; at the end of the text it is
  // the column of the last byte (0 on an empty line).
  const char* at = std::min(error_at_ ? error_at_ : p_, end_);
  // Lines are counted only when an error is reported, by going over the text again, so normal
  // reading keeps no line count.
  std::size_t line = 1;
  const char* line_start = begin_;
  for (const char* q = begin_; q < at; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  // In {"a":x} an error at x, offset 5, gives column 6; for [1 cut off at the end, offset 2, it
  // gives column 2.
  std::size_t column = static_cast<std::size_t>(at - line_start) + (at < end_ ? 1 : 0);
  return fmt::format("{} at line {} column {}", error_, line, column);
}

bool JsonCursor::enter() {
  // Reported at the bracket that opened one level too many.
  if (++depth_ > kMaxDepth) return fail_at("recursion limit exceeded", p_ - 1);
  return true;
}

bool JsonCursor::finish() {
  if (peek() != kEnd) return fail("trailing characters");
  return true;
}

bool JsonCursor::read_string(std::string& out) {
  out.clear();
  return read_string_body(&out, nullptr);
}

// The view points into the text, or into scratch_ once an escape was met. The next escaped key
// overwrites scratch_, so a caller that needs the key longer has to copy it.
bool JsonCursor::read_key(std::string_view& key) {
  return read_string_body(nullptr, &key);
}

// Reads from the opening quote to the closing one. Plain runs are copied in one piece;
// with `view` set the result points into the text while no escape was met.
bool JsonCursor::read_string_body(std::string* out, std::string_view* view) {
  ++p_;  // opening quote
  const char* run = p_;
  std::string* target = out;
  for (;;) {
    while (p_ < end_) {
      const auto byte = static_cast<unsigned char>(*p_);
      // Stops at the bytes that need a decision: control characters, the closing quote, a
      // backslash and anything outside ASCII.
      if (byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80) break;
      ++p_;
    }
    if (p_ >= end_) return fail("EOF while parsing a string");
    const auto byte = static_cast<unsigned char>(*p_);
    if (byte == '"') {
      if (target == nullptr) {
        *view = std::string_view(run, static_cast<std::size_t>(p_ - run));
      } else {
        target->append(run, p_);
        if (view != nullptr) *view = *target;
      }
      ++p_;
      return true;
    }
    if (byte >= 0x80) {
      // The sequence is checked but not copied; run stays where it was, so the bytes go out with
      // the plain text around them.
      if (!skip_utf8_sequence()) return false;
      continue;
    }
    if (byte < 0x20)
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    // A backslash: from here on the text is decoded into a buffer.
    if (target == nullptr) {
      scratch_.clear();
      target = &scratch_;
    }
    // Flushes the plain text before the backslash; run then restarts behind the escape. For ab\ncd
    // this appends "ab", the newline, and "cd" at the closing quote.
    target->append(run, p_);
    if (!read_escape(*target)) return false;
    run = p_;
  }
}

bool JsonCursor::skip_utf8_sequence() {
  const auto lead = static_cast<unsigned char>(*p_);
  int continuation = 0;
  // low and high narrow only the second byte. They shut out overlong forms (E0 80 80, as 80 is
  // below A0), surrogates (ED A0 and up) and values above 0x10FFFF (F4 90 and up). Leads C0 and C1
  // could only be overlong and are refused outright.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return fail("invalid unicode code point");
  }
  const char* q = p_ + 1;
  for (int i = 0; i < continuation; ++i, ++q) {
    if (q >= end_) {
      // Moves to the place of the fault first, because fail() reports the current position.
      p_ = q;
      return fail("EOF while parsing a string");
    }
    const auto byte = static_cast<unsigned char>(*q);
    const unsigned char lo = i == 0 ? low : 0x80;
    const unsigned char hi = i == 0 ? high : 0xBF;
    if (byte < lo || byte > hi) {
      p_ = q;
      return fail("invalid unicode code point");
    }
  }
  p_ = q;
  return true;
}

// Takes exactly four digits in either case: 0041 gives 65. On a bad digit p_ stays on it for the
// error position.
bool JsonCursor::read_hex4(std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (p_ >= end_) return fail("EOF while parsing a string");
    const char c = *p_;
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return fail("invalid escape");
    }
    value = value * 16 + digit;
    ++p_;
  }
  return true;
}

bool JsonCursor::read_escape(std::string& out) {
  ++p_;  // backslash
  if (p_ >= end_) return fail("EOF while parsing a string");
  const char c = *p_++;
  switch (c) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      // Steps back onto the unknown letter so that the error points at it.
      --p_;
      return fail("invalid escape");
  }
  std::uint32_t code = 0;
  if (!read_hex4(code)) return false;
  // A low surrogate may only follow a high one, so meeting it first is an error.
  if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
  if (code >= 0xD800 && code <= 0xDBFF) {
    // The length is tested first, so neither byte is read past the end of the text.
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
      return fail("lone leading surrogate in hex escape");
    }
    p_ += 2;
    std::uint32_t low = 0;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, code);
  return true;
}

// The caller must have seen a minus or a digit at p_, as the first byte is read without a bounds
// test.
bool JsonCursor::read_number(JsonNumber& out) {
  const char* start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (!is_digit(p_, end_))
    return p_ >= end_ ? fail("EOF while parsing a value") : fail("invalid number");

  std::uint64_t magnitude = 0;
  bool beyond_64_bits = false;
  const bool whole_part_zero = *p_ == '0';
  int whole_digits = 0;
  if (whole_part_zero) {
    ++p_;
    if (is_digit(p_, end_)) return fail("invalid number");  // leading zero
  } else {
    for (; is_digit(p_, end_); ++p_, ++whole_digits) {
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      // The overflow test is rearranged so that it cannot overflow itself. After
      // 1844674407370955161 a digit 5 still fits and gives the 64-bit maximum, while a 6 sets the
      // flag. Later digits are then only counted.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        beyond_64_bits = true;
      } else if (!beyond_64_bits) {
        magnitude = magnitude * 10 + digit;
      }
    }
  }
  bool is_float = beyond_64_bits;
  // These zeros and whole_digits serve only to estimate the power of ten if the conversion goes
  // out of range.
  int fraction_leading_zeros = 0;
  bool fraction_digit_seen = false;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (!is_digit(p_, end_))
      return p_ >= end_ ? fail("EOF while parsing a value") : fail("invalid number");
    for (; is_digit(p_, end_); ++p_) {
      if (*p_ != '0') fraction_digit_seen = true;
      if (!fraction_digit_seen) ++fraction_leading_zeros;
    }
    is_float = true;
  }
  long exponent = 0;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    bool exponent_negative = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) exponent_negative = *p_++ == '-';
    if (!is_digit(p_, end_))
      return p_ >= end_ ? fail("EOF while parsing a value") : fail("invalid number");
    for (; is_digit(p_, end_); ++p_) {
      // Stops growing after six digits, so a very long exponent cannot overflow.
      if (exponent < 100000) exponent = exponent * 10 + (*p_ - '0');
    }
    if (exponent_negative) exponent = -exponent;
    is_float = true;
  }

  if (!is_float) {
    if (!negative) {
      out.kind = JsonNumber::Kind::Unsigned;
      out.unsigned_value = magnitude;
      return true;
    }
    // A magnitude of 2^63 is valid only as the int64 minimum and has no positive counterpart, so
    // it is set directly instead of negated. Anything larger falls through to Float.
    constexpr auto kMinMagnitude = std::uint64_t{1} << 63;
    if (magnitude <= kMinMagnitude) {
      out.kind = JsonNumber::Kind::Negative;
      out.negative_value = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(magnitude);
      return true;
    }
  }
  out.kind = JsonNumber::Kind::Float;
  // Converts from the start of the token again, sign included, because magnitude holds neither
  // fraction nor exponent.
  auto [end, ec] = std::from_chars(start, p_, out.float_value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Tiny magnitudes become zero; huge ones are refused.
    const long decimal_exponent =
        whole_part_zero ? exponent - fraction_leading_zeros - 1 : exponent + whole_digits - 1;
    // 1e400 gives 400 + 1 - 1 = 400 and is refused; 0.001e-400 gives -400 - 2 - 1 = -403 and
    // becomes zero, keeping its sign.
    if (decimal_exponent >= 0) return fail_at("number out of range", p_ - 1);
    out.float_value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return fail("invalid number");
  }
  return true;
}

// Compares byte by byte so that cut-off text ("tru") and wrong text ("trux") get different errors,
// with p_ at the byte concerned.
bool JsonCursor::read_literal(std::string_view word) {
  for (char c : word) {
    if (p_ >= end_) return fail("EOF while parsing a value");
    if (*p_ != c) return fail("expected ident");
    ++p_;
  }
  return true;
}

bool JsonCursor::read_bool(bool& out) {
  // Needs a byte at p_. Whatever is not a t is held against "false", so a wrong first letter fails
  // in read_literal.
  out = *p_ == 't';
  return read_literal(out ? "true" : "false");
}

bool JsonCursor::read_null() {
  return read_literal("null");
}

bool JsonCursor::skip_value() {
  const int c = peek();
  switch (c) {
    case '{':
      return read_object([this](std::string_view, const char*) { return skip_value(); });
    case '[':
      return read_array([this] { return skip_value(); });
    case '"': {
      std::string_view text;
      // read_key rather than read_string: a string without escapes is checked without being
      // copied.
      return read_key(text);
    }
    case 't':
    case 'f': {
      bool flag = false;
      return read_bool(flag);
    }
    case 'n':
      return read_null();
    default:
      break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    JsonNumber number;
    return read_number(number);
  }
  return fail_unexpected("a value", "expected value");
}

// Returns false on every path. It reads the offending scalar to quote it in the message, and if
// that scalar is itself malformed, its syntax error is the one kept.
bool JsonCursor::fail_invalid_type(std::string_view expected) {
  const int c = peek();
  // Maps and sequences are not read through, so their error stays at the opening bracket; for
  // scalars it moves to their last byte.
  const char* at = p_;
  std::string found;
  switch (c) {
    case '{':
      found = "map";
      break;
    case '[':
      found = "sequence";
      break;
    case '"': {
      std::string text;
      if (!read_string(text)) return false;
      found = describe_json_string(text);
      at = p_ - 1;
      break;
    }
    case 't':
    case 'f': {
      bool flag = false;
      if (!read_bool(flag)) return false;
      found = flag ? "boolean `true`" : "boolean `false`";
      at = p_ - 1;
      break;
    }
    case 'n':
      if (!read_null()) return false;
      found = "null";
      at = p_ - 1;
      break;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        JsonNumber number;
        if (!read_number(number)) return false;
        found = describe_json_number(number);
        at = p_ - 1;
        break;
      }
      return fail_unexpected("a value", "expected value");
  }
  return fail_at(invalid_type_text(found, expected), at);
}

bool JsonCursor::fail_invalid_value(const JsonNumber& number, std::string_view expected) {
  // Must follow read_number directly, since p_ - 1 is taken to be the number's last byte.
  return fail_at(invalid_value_text(describe_json_number(number), expected), p_ - 1);
}

}  // namespace korvane::json
