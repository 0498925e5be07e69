/*
 * Picks the game's window out of those the desktop object lists, tells whether the game is in
 * front, and describes similar windows as quoted text lines. A window is recognised by its title
 * prefix, then by its executable's file name, then as a desktop that holds the game. The lookalike
 * list is looser and takes "aion" anywhere in the title or file name, in any letter case. The
 * decoders go through UTF-16 because their length limits count UTF-16 units.
 */
#include "platform/window_detector.h"

#include <fmt/format.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "base/unicode_text.h"

namespace korvane::platform {
namespace {

constexpr std::string_view kGameTitlePrefix = "AION2";
constexpr std::string_view kGameExeName = "aion2.exe";
constexpr std::string_view kLookalikeNeedle = "aion";
constexpr std::size_t kMaxLookalikes = 8;

bool has_game_title(std::string_view title) {
  // Case matters here and only the start counts: "AION2 | x" matches, "aion2" does not.
  return title.starts_with(kGameTitlePrefix);
}

char ascii_lower(char c) {
  // Changes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters stay as
  // they are.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool mentions_aion(std::string_view text) {
  return base::to_lower_unicode(text).find(kLookalikeNeedle) != std::string::npos;
}

// Double quotes around the text; quote and backslash escaped, control characters as escapes.
// The text is valid UTF-8, so a C1 control is always the two bytes C2 80..C2 9F.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default: {
        // Zero at the end of the text, so a final C2 byte is copied and nothing is read past the
        // end.
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
          out += fmt::format("\\u{{{:x}}}", next);
          ++i;
        } else {
          out += text[i];
        }
      }
    }
  }
  out += '"';
}

icu::UnicodeString utf16_of(std::string_view bytes) {
  // Cuts at the first NUL; without one, find gives npos and substr keeps everything.
  bytes = bytes.substr(0, bytes.find('\0'));
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
}

std::string utf8_of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

// Accepts both Windows and Unix separators, and a path ending in one gives an empty name. The
// result points into the argument, which must outlive it.
std::string_view exe_file_name(std::string_view path) {
  std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool is_game_exe(std::string_view path) {
  return equals_ignoring_ascii_case(exe_file_name(path), kGameExeName);
}

std::string decode_window_title(std::string_view bytes) {
  icu::UnicodeString text = utf16_of(bytes);
  const int32_t keep = kTitleCapacityUnits - 1;
  if (text.length() > keep) {
    text.truncate(keep);
    // The cut may split a surrogate pair; the lead unit left alone is replaced by U+FFFD so that
    // the UTF-8 result stays valid.
    if (U16_IS_LEAD(text.charAt(keep - 1))) text.setCharAt(keep - 1, 0xFFFD);
  }
  return utf8_of(text);
}

std::optional<std::string> decode_image_path(std::string_view bytes) {
  icu::UnicodeString text = utf16_of(bytes);
  // Too long a path is refused rather than cut, since a cut would lose the file name at its end.
  if (text.length() > static_cast<int32_t>(kImagePathCapacityUnits - 1)) return std::nullopt;
  return utf8_of(text);
}

std::optional<WindowHandle> find_game_window_handle(DesktopWindows& desktop) {
  std::vector<WindowHandle> windows = desktop.list_windows();
  // Each sign gets a full pass of its own, so a title match late in the list beats an executable
  // match earlier. Visibility is not asked for here, unlike in the two passes below.
  for (WindowHandle window : windows) {
    if (has_game_title(desktop.window_title(window))) return window;
  }
  for (WindowHandle window : windows) {
    if (!desktop.is_window_visible(window)) continue;
    if (desktop.window_title(window).empty()) continue;
    std::optional<std::string> exe = desktop.window_exe_path(window);
    if (exe && is_game_exe(*exe)) return window;
  }
  // A game inside a Wine virtual desktop has no window of its own on the desktop.
  for (WindowHandle window : windows) {
    if (desktop.is_window_visible(window) && desktop.is_desktop_of_game(window)) return window;
  }
  return std::nullopt;
}

std::optional<std::string> find_game_window(DesktopWindows& desktop) {
  std::optional<WindowHandle> window = find_game_window_handle(desktop);
  if (!window) return std::nullopt;
  // Need not start with the title prefix, as the window may have been found by one of the other
  // signs.
  return desktop.window_title(*window);
}

bool is_game_foreground(DesktopWindows& desktop) {
  std::optional<WindowHandle> window = desktop.foreground_window();
  if (!window) return false;
  if (has_game_title(desktop.window_title(*window))) return true;
  std::optional<std::string> exe = desktop.window_exe_path(*window);
  if (exe && is_game_exe(*exe)) return true;
  // Same three signs in the same order as the search, but for one window and without its
  // visibility and empty-title checks.
  return desktop.is_desktop_of_game(*window);
}

std::vector<std::string> list_game_lookalikes(DesktopWindows& desktop) {
  std::vector<std::string> lines;
  for (WindowHandle window : desktop.list_windows()) {
    if (lines.size() >= kMaxLookalikes) break;
    std::string title = desktop.window_title(window);
    // An unknown path becomes empty, leaving the title to decide. The string needs a name of its
    // own because file_name below points into it.
    std::string exe = desktop.window_exe_path(window).value_or("");
    std::string_view file_name = exe_file_name(exe);
    if (!mentions_aion(title) && !mentions_aion(file_name)) continue;
    std::string line = "title=";
    append_quoted(line, title);
    line += " exe=";
    append_quoted(line, file_name);
    line += " visible=";
    line += desktop.is_window_visible(window) ? "true" : "false";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace korvane::platform
