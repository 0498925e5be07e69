/*
 * Opens a web address or a local path with the desktop's default application through GIO. A target
 * that begins with a URI scheme is passed on as it is; any other is taken as a path and turned
 * into a file URI first. The result tells whether the launch succeeded.
 */
#include <gio/gio.h>

#include <string>

#include "platform/url_launcher.h"

namespace korvane::platform {
namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
bool has_uri_scheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = target[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // "https:" passes, while "/tmp/a:b" fails at its first character and so counts as a path.
    if (!alpha && !(i > 0 && other)) return false;
  }
  return true;
}

}  // namespace

bool open_with_system_handler(std::string_view target) {
  // A zero byte inside would cut the target short at c_str.
  if (target.empty() || target.find('\0') != std::string_view::npos) return false;
  std::string uri;
  if (has_uri_scheme(target)) {
    uri = std::string(target);
  } else {
    // A local path: its file URI, which escapes whatever the path holds.
    GFile* file = g_file_new_for_path(std::string(target).c_str());
    char* file_uri = g_file_get_uri(file);
    uri = file_uri ? file_uri : "";
    g_free(file_uri);
    g_object_unref(file);
    if (uri.empty()) return false;
  }
  GError* error = nullptr;
  const gboolean started = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return started != FALSE;
}

}  // namespace korvane::platform
