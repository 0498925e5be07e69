/*
 * Builds two settings presets by overriding one field each, so time-out, redirect and body limits
 * keep their defaults.
 */
#include "net/http_client_settings.h"

namespace korvane::net {

HttpClientSettings service_client_settings() {
  HttpClientSettings settings;
  settings.user_agent = "Korvane-DPS-Meter/2.0.44";
  return settings;
}

HttpClientSettings web_fetch_client_settings() {
  HttpClientSettings settings;
  settings.plain_http = PlainHttp::Anywhere;
  return settings;
}

}  // namespace korvane::net
