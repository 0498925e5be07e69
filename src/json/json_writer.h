#pragma once
// Token writer for the record JSON. Compact: no whitespace at all. Pretty: every member of a
// non-empty object or array on its own line, two spaces per level; empty ones stay "{}"/"[]".
// Neither layout adds anything after the closing bracket.

#include <concepts>
#include <string>
#include <string_view>

#include "json/json_number_format.h"

namespace korvane::json {

enum class JsonLayout { Compact, Pretty };

// Appends `text` as a JSON string: only '"', '\\' and U+0000..U+001F are escaped.
void append_json_string(std::string& out, std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(JsonLayout layout) : pretty_(layout == JsonLayout::Pretty) {}

  void open_object() { open('{'); }
  void close_object() { close('}'); }
  void open_array() { open('['); }
  void close_array() { close(']'); }

  // Starts an object member: separator, line break and indent, the key and the colon.
  void key(std::string_view name) {
    begin_member();
    append_json_string(out_, name);
    out_ += pretty_ ? ": " : ":";
  }
  // As key(), for names known to need no escape (a record's own field names).
  void plain_key(std::string_view name) {
    begin_member();
    out_ += '"';
    out_ += name;
    out_ += pretty_ ? "\": " : "\":";
  }
  // Starts an array element.
  void element() { begin_member(); }

  void null() { out_ += "null"; }
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  template <std::integral Integer>
  void integer(Integer value) {
    append_json_integer(out_, value);
  }
  void number(double value) { append_json_double(out_, value); }
  void string(std::string_view text) { append_json_string(out_, text); }

  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  std::string take() { return std::move(out_); }

 private:
  void open(char bracket) {
    out_ += bracket;
    ++level_;
    first_ = true;
  }
  void close(char bracket) {
    --level_;
    if (pretty_ && !first_) new_line();
    out_ += bracket;
    first_ = false;
  }
  void begin_member() {
    if (!first_) out_ += ',';
    first_ = false;
    if (pretty_) new_line();
  }
  void new_line() {
    // A line break and up to 31 levels of indent in one append.
    static constexpr std::string_view kBreak =
        "\n                                                              ";
    const auto width = static_cast<std::size_t>(level_) * 2;
    if (width < kBreak.size()) {
      out_.append(kBreak.data(), width + 1);
    } else {
      out_ += '\n';
      out_.append(width, ' ');
    }
  }

  std::string out_;
  bool pretty_;
  bool first_ = true;
  int level_ = 0;
};

}  // namespace korvane::json
