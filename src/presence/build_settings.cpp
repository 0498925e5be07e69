// The Discord application id comes from the build (KV_DISCORD_APPLICATION_ID); there is no
// built-in one.
#include "presence/presence_loop.h"

#ifndef KV_DISCORD_APPLICATION_ID
#define KV_DISCORD_APPLICATION_ID ""
#endif

namespace korvane::presence {

std::string built_in_discord_application_id() {
  return KV_DISCORD_APPLICATION_ID;
}

}  // namespace korvane::presence
