#pragma once
// Reads JSON tokens from text, for the record readers and the value parser. Remembers the
// first error with its position; error texts end in " at line L column C" (both from 1).
//
// Nesting is limited to kMaxDepth levels of objects and arrays: the text comes from files
// and pages, and without a bound its brackets alone would decide how deep the readers recurse.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::json {

struct JsonNumber {
  enum class Kind : std::uint8_t { Unsigned, Negative, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;  // Kind::Unsigned
  std::int64_t negative_value = 0;   // Kind::Negative (also "-0")
  double float_value = 0.0;          // Kind::Float: a fraction, an exponent or beyond 64 bits
};

// "integer `5`", "floating point `5.0`": how a number found in the input is named in errors.
std::string describe_json_number(const JsonNumber& number);

class JsonCursor {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kMaxDepth = 128;

  explicit JsonCursor(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Skips blanks (space, tab, line feed, carriage return); the next byte, or kEnd.
  int peek() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    return p_ < end_ ? static_cast<unsigned char>(*p_) : kEnd;
  }
  void advance() { ++p_; }
  const char* position() const { return p_; }

  // Each starts at the token's first byte (as peek() saw it).
  bool read_string(std::string& out);
  // The key stays valid until the next read_key.
  bool read_key(std::string_view& key);
  bool read_number(JsonNumber& out);
  bool read_bool(bool& out);
  bool read_null();
  bool skip_value();

  // At '{': for each member reads the key and the colon and calls on_member(key, key_end),
  // which reads the value (key_end: the key's closing quote, for errors about the key). The
  // key is only valid until the value is read. Consumes the closing brace.
  template <typename OnMember>
  bool read_object(OnMember&& on_member);
  // At '[': calls on_element() for each element, which reads it. Consumes the bracket.
  template <typename OnElement>
  bool read_array(OnElement&& on_element);

  // After taking '{' or '['; fails past kMaxDepth.
  bool enter();
  void leave() { --depth_; }

  // Only blanks may follow the value just read.
  bool finish();

  // Each records the first error and returns false.
  bool fail(std::string message) { return fail_at(std::move(message), p_); }
  bool fail_at(std::string message, const char* where);
  // "invalid type: <what stands here>, expected <expected>"; reads the value to name it.
  bool fail_invalid_type(std::string_view expected);
  // "invalid value: <number>, expected <expected>" at the number's last byte.
  bool fail_invalid_value(const JsonNumber& number, std::string_view expected);
  // "EOF while parsing ..." at the end, else `otherwise`.
  bool fail_unexpected(std::string_view eof_context, std::string_view otherwise);

  bool failed() const { return !error_.empty(); }
  // The first error with " at line L column C".
  std::string error_text() const;

 private:
  bool read_string_body(std::string* out, std::string_view* view);
  bool read_escape(std::string& out);
  bool read_hex4(std::uint32_t& value);
  bool skip_utf8_sequence();
  bool read_literal(std::string_view word);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  std::string scratch_;
  std::string error_;
  const char* error_at_ = nullptr;
};

template <typename OnMember>
bool JsonCursor::read_object(OnMember&& on_member) {
  advance();
  if (!enter()) return false;
  int c = peek();
  if (c != '}') {
    for (;;) {
      if (c != '"') return fail_unexpected("an object", "key must be a string");
      std::string_view key;
      if (!read_key(key)) return false;
      const char* key_end = p_ - 1;
      if (peek() != ':') return fail_unexpected("an object", "expected `:`");
      advance();
      if (!on_member(key, key_end)) return false;
      c = peek();
      if (c == ',') {
        advance();
        c = peek();
        if (c == '}') return fail("trailing comma");
        continue;
      }
      if (c == '}') break;
      return fail_unexpected("an object", "expected `,` or `}`");
    }
  }
  advance();
  leave();
  return true;
}

template <typename OnElement>
bool JsonCursor::read_array(OnElement&& on_element) {
  advance();
  if (!enter()) return false;
  if (peek() != ']') {
    for (;;) {
      if (!on_element()) return false;
      const int c = peek();
      if (c == ',') {
        advance();
        if (peek() == ']') return fail("trailing comma");
        continue;
      }
      if (c == ']') break;
      return fail_unexpected("a list", "expected `,` or `]`");
    }
  }
  advance();
  leave();
  return true;
}

}  // namespace korvane::json
